#!/usr/bin/env bash
# The FlightGear benchmark in one command: for each frame rate cap (30 and 60 fps) start a
# FlightGear of its own on a port of its own, run bench/flightgear_bench against it, stop it.
# Prints the machine's load before each run; the bench's output goes to stdout and to
# BUILD/bench-results/flightgear_bench-FPS.txt.
#
#   tools/flightgear-bench.sh [BUILD] [RUNS]     (default build/release, 1 run per rate)
#
# TARNWELL_FG_BENCH_PORT (default 5511), TARNWELL_FG_BENCH_SECONDS (20, the 100-property part),
# TARNWELL_FG_BENCH_CHANGES (200, the change-to-reply part), TARNWELL_FG_BENCH_RATES ("30 60").
# The FlightGear home is a folder of its own (its navigation cache copied from the tests' home
# when there is one), so that this FlightGear and the tests' never share a lock or a pid file.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
runs=${2:-1}
port=${TARNWELL_FG_BENCH_PORT:-5511}
bench="$build/bench/flightgear_bench"
[ -x "$bench" ] || { echo "no $bench: build the flightgear_bench target first" >&2; exit 2; }
[ -x /usr/games/fgfs ] || { echo "FlightGear is not installed: tools/flightgear.sh install" >&2; exit 2; }

export FG_HOME=${TARNWELL_FG_BENCH_HOME:-$HOME/.cache/tarnwell/fg-bench-home}
export TARNWELL_FG_STATE=$FG_HOME/tarnwell-run
mkdir -p "$FG_HOME" "$build/bench-results"
tests_home=$HOME/.cache/tarnwell/fg-home
if [ ! -f "$FG_HOME/navdata_2020_3.cache" ] && [ -f "$tests_home/navdata_2020_3.cache" ]; then
  cp "$tests_home/navdata_2020_3.cache" "$FG_HOME/"
fi

trap '"$here/flightgear.sh" stop' EXIT
for fps in ${TARNWELL_FG_BENCH_RATES:-30 60}; do
  TARNWELL_FG_FPS=$fps "$here/flightgear.sh" start "$port"
  # Let FlightGear's start-up work (scenery, Nasal modules) settle before timing it.
  sleep 10
  out="$build/bench-results/flightgear_bench-$fps.txt"
  : > "$out"
  for run in $(seq "$runs"); do
    echo "== $fps fps cap, run $run; load: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out"
    "$bench" "$port" "${TARNWELL_FG_BENCH_SECONDS:-20}" "${TARNWELL_FG_BENCH_CHANGES:-200}" \
      2> >(grep -v XDG_RUNTIME_DIR >&2) | tee -a "$out"
  done
  "$here/flightgear.sh" stop
done
