#!/usr/bin/env bash
# Starts FlightGear the way Tarnwell talks to it: the c172p in the air near BIKF, the HTTP
# server on 127.0.0.1 only, property listeners sending every change. Headless under Xvfb when
# there is no display. Used by the tests and by users who just want it to work.
#
#   tools/flightgear.sh install        install the Debian package (about 2 GB) when missing
#   tools/flightgear.sh start [PORT]   start in the background, wait until the flight runs
#   tools/flightgear.sh stop           end the one started here
#   tools/flightgear.sh run [PORT]     run in the foreground (with a window when there is one)
#
# FG_HOME (default ~/.cache/tarnwell/fg-home) keeps FlightGear's 166 MB navigation cache
# between runs: the first start takes about 30 s, later ones about 12 s.
# TARNWELL_FG_FPS sets the frame rate cap (default 30); TARNWELL_FG_TIMEOUT the seconds
# start waits (default 180).
set -euo pipefail

fgfs=/usr/games/fgfs
port=${2:-5400}
fps=${TARNWELL_FG_FPS:-30}
export FG_HOME=${FG_HOME:-$HOME/.cache/tarnwell/fg-home}
state=${TARNWELL_FG_STATE:-$FG_HOME/tarnwell-run}
mkdir -p "$FG_HOME" "$state"

options=(--aircraft=c172p --airport=BIKF --runway=28 --offset-distance=8 --altitude=3000
  --vc=100 --state=auto --timeofday=noon --disable-sound --disable-terrasync
  --disable-real-weather-fetch --disable-ai-traffic --disable-fgcom --disable-random-objects
  --disable-random-vegetation --disable-random-buildings --disable-clouds --disable-clouds3d
  --fog-fastest --disable-splash-screen --max-fps="$fps"
  --httpd=127.0.0.1:"$port" --prop:/sim/http/property-websocket/update-interval-secs=0)
# Nothing to look at headless: drawing less leaves the cores to the flight model.
headless=(--geometry=320x240 --prop:/sim/rendering/draw-mask/terrain=0
  --prop:/sim/rendering/draw-mask/models=0 --prop:/sim/rendering/draw-mask/aircraft=0
  --prop:/sim/rendering/draw-mask/clouds=0)

environment() {
  # FlightGear aborts on D-Bus warnings and wants a private runtime folder.
  export DBUS_FATAL_WARNINGS=0
  export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$state/xdg}
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

answer() { curl -s -m 2 "http://127.0.0.1:$port/json$1" 2>/dev/null || true; }

case ${1:-} in
  install)
    if [ -x "$fgfs" ]; then exit 0; fi
    echo "Installing FlightGear (about 2 GB, a few minutes)..."
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
        --no-install-recommends flightgear xvfb curl; }; then
      echo "!!!! FlightGear could not be installed: the tests that fly it will be SKIPPED !!!!" >&2
    fi
    exit 0 ;;
  start)
    if [ ! -x "$fgfs" ]; then echo "not installed" > "$state/status"; exit 0; fi
    "$0" stop >/dev/null 2>&1 || true
    environment
    rm -f "$FG_HOME/fgfs_lock.pid" "$state/status"
    if [ -n "${DISPLAY:-}" ]; then
      setsid "$fgfs" "${options[@]}" "${headless[@]}" > "$state/fgfs.log" 2>&1 &
    else
      # An X server of our own on a display number it picks itself (-displayfd), in the same
      # process group as FlightGear so that stop ends both. FlightGear's dialogs are Qt 5
      # ones: they must not inherit a test's offscreen platform.
      rm -f "$state/display"
      setsid bash -c '
        Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
        for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
        export DISPLAY=:$(cat "$1/display")
        shift
        exec env -u QT_QPA_PLATFORM "$@"' _ "$state" "$fgfs" "${options[@]}" "${headless[@]}" \
        > "$state/fgfs.log" 2>&1 &
    fi
    echo $! > "$state/pid"
    deadline=$(( $(date +%s) + ${TARNWELL_FG_TIMEOUT:-180} ))
    # The port accepts before FlightGear answers; the flight runs once the FDM is initialized.
    until answer /sim/fdm-initialized | grep -q '"value":true'; do
      if ! kill -0 "$(cat "$state/pid")" 2>/dev/null; then
        echo "FlightGear ended while starting; see $state/fgfs.log" >&2; exit 1
      fi
      # FlightGear waits forever on a fatal error dialog: give up at once.
      if grep -q "Unable to open display" "$state/fgfs.log" 2>/dev/null; then
        echo "FlightGear found no display; see $state/fgfs.log" >&2; "$0" stop; exit 1
      fi
      if [ "$(date +%s)" -ge "$deadline" ]; then
        echo "FlightGear did not start in time; see $state/fgfs.log" >&2; "$0" stop; exit 1
      fi
      sleep 1
    done
    echo "running" > "$state/status"
    echo "FlightGear runs on 127.0.0.1:$port (pid $(cat "$state/pid"))" ;;
  stop)
    [ -f "$state/pid" ] || exit 0
    pid=$(cat "$state/pid")
    # xvfb-run and fgfs share the session started above: end the whole group.
    kill -TERM -- "-$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.2; done
    kill -KILL -- "-$pid" 2>/dev/null || true
    rm -f "$state/pid" "$FG_HOME/fgfs_lock.pid" ;;
  run)
    environment
    exec "$fgfs" "${options[@]}" ;;
  *)
    sed -n '2,15p' "$0"; exit 2 ;;
esac
