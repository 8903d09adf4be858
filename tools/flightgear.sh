#!/usr/bin/env bash
# Starts FlightGear the way Tarnwell talks to it: the c172p in the air near BIKF, the HTTP
# server on 127.0.0.1 only, property listeners sending every change. Headless under Xvfb when
# there is no display. Used by the tests and by users who just want it to work.
#
#   tools/flightgear.sh install        install the Debian package (about 2 GB) when missing
#   tools/flightgear.sh start [PORT]   start in the background, wait until the flight runs
#   tools/flightgear.sh stop           end the one started here
#   tools/flightgear.sh run [PORT]     run in the foreground (with a window when there is one)
#   tools/flightgear.sh exec -- CMD    run CMD where FlightGear's network is (see TARNWELL_FG_NETNS)
#
# FG_HOME (default ~/.cache/tarnwell/fg-home) keeps FlightGear's 166 MB navigation cache
# between runs: the first start takes about 30 s, later ones about 12 s.
# TARNWELL_FG_FPS sets the frame rate cap (default 30); TARNWELL_FG_TIMEOUT the seconds
# start waits (default 180); TARNWELL_FG_AIRCRAFT the aircraft (default c172p).
# TARNWELL_FG_SKIP_MISSING=1: start exits 0 when FlightGear is not installed, writing
# "not installed" to the state folder's status (the tests then skip); otherwise it fails.
# TARNWELL_FG_LIFETIME (seconds, default none): start ends FlightGear after that long even if
# stop never comes (a test run that was killed).
# TARNWELL_FG_NETNS=auto (or a name; root only): start runs FlightGear in a network namespace of
# its own holding only loopback, so it reaches nothing and nothing reaches it but the commands
# run through exec; stop deletes it. Without root it runs in the machine's network, saying so.
set -euo pipefail

fgfs=/usr/games/fgfs
port=${2:-5400}
fps=${TARNWELL_FG_FPS:-30}
export FG_HOME=${FG_HOME:-$HOME/.cache/tarnwell/fg-home}
state=${TARNWELL_FG_STATE:-$FG_HOME/tarnwell-run}
mkdir -p "$FG_HOME" "$state"

aircraft=${TARNWELL_FG_AIRCRAFT:-c172p}
options=(--aircraft="$aircraft" --airport=BIKF --runway=28 --offset-distance=8 --altitude=3000
  --vc=100 --timeofday=noon --disable-sound --disable-terrasync
  --disable-real-weather-fetch --disable-ai-traffic --disable-fgcom --disable-random-objects
  --disable-random-vegetation --disable-random-buildings --disable-clouds --disable-clouds3d
  --fog-fastest --disable-splash-screen --max-fps="$fps"
  --httpd=127.0.0.1:"$port" --prop:/sim/http/property-websocket/update-interval-secs=0)
# The c172p's flying state (engine running); an aircraft without states stops at a dialog.
[ "$aircraft" != c172p ] || options+=(--state=auto)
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

# The network namespace: asked for by TARNWELL_FG_NETNS, named after the state folder so that
# two checkouts never share one. Its name is kept in $state/netns while it exists.
netns_wanted=${TARNWELL_FG_NETNS:-}
if [ "$netns_wanted" = auto ]; then
  netns_wanted=tarnwell-fg-$(printf '%s' "$(realpath -m "$state")" | md5sum | cut -c1-8)
fi
netns=$(cat "$state/netns" 2>/dev/null || true)
inside() {  # runs "$@" in FlightGear's namespace, if it has one
  if [ -n "$netns" ] && [ -e "/run/netns/$netns" ]; then
    nsenter --net="/run/netns/$netns" -- "$@"
  else
    "$@"
  fi
}
# Whether this process already lives in the namespace (a test restarting FlightGear).
in_netns() { [ -n "$netns" ] && [ "$(ip netns identify $$ 2>/dev/null)" = "$netns" ]; }
make_netns() {
  netns=""
  rm -f "$state/netns"
  [ -n "$netns_wanted" ] || return 0
  if [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null && command -v nsenter >/dev/null \
      && { [ -e "/run/netns/$netns_wanted" ] || ip netns add "$netns_wanted" 2>/dev/null; } \
      && ip -n "$netns_wanted" link set lo up 2>/dev/null; then
    netns=$netns_wanted
    echo "$netns" > "$state/netns"
  else
    echo "FlightGear runs in this machine's own network: no private network namespace" \
         "(that needs root and iproute2)" >&2
  fi
}

answer() { inside curl -s -m 2 "http://127.0.0.1:$port/json$1" 2>/dev/null || true; }

case ${1:-} in
  install)
    # iproute2 makes the tests' network namespace.
    if [ -x "$fgfs" ] && command -v ip >/dev/null; then exit 0; fi
    [ -x "$fgfs" ] || echo "Installing FlightGear (about 2 GB, a few minutes)..."
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
        --no-install-recommends flightgear xvfb curl iproute2; }; then
      echo "!!!! FlightGear could not be installed: the tests that fly it will be SKIPPED !!!!" >&2
    fi
    exit 0 ;;
  start)
    if [ ! -x "$fgfs" ]; then
      echo "not installed" > "$state/status"
      # The test fixture records the absence and lets each test skip, loudly.
      [ "${TARNWELL_FG_SKIP_MISSING:-}" = 1 ] && exit 0
      echo "FlightGear is not installed ($fgfs is missing): run 'tools/flightgear.sh install'" \
        "or 'sudo apt-get install flightgear'" >&2
      exit 1
    fi
    "$0" stop >/dev/null 2>&1 || true
    environment
    rm -f "$FG_HOME/fgfs_lock.pid" "$state/status" "$state/display"
    make_netns
    # One session (process group) for FlightGear, its X server and its watchdog, so that stop
    # ends them all. Without a display, an X server of its own on a display number it picks
    # itself (-displayfd). FlightGear's dialogs are Qt 5 ones: they must not inherit a test's
    # offscreen platform.
    in_ns=()
    [ -z "$netns" ] || in_ns=(nsenter --net="/run/netns/$netns" --)
    setsid "${in_ns[@]}" bash -c '
      state=$1 lifetime=$2 netns=$3; shift 3
      if [ "$lifetime" -gt 0 ]; then
        ( sleep "$lifetime"; trap "" TERM
          echo "FlightGear ran past its $lifetime s limit: ended"
          echo "timed out" > "$state/status"
          if [ -n "$netns" ]; then ip netns delete "$netns"; rm -f "$state/netns"; fi
          kill -TERM 0; sleep 5; kill -KILL 0 ) &
      fi
      if [ -z "${DISPLAY:-}" ]; then
        Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$state/display" \
          >"$state/xvfb.log" 2>&1 &
        for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
        export DISPLAY=:$(cat "$state/display")
      fi
      exec env -u QT_QPA_PLATFORM "$@"' _ "$state" "${TARNWELL_FG_LIFETIME:-0}" "$netns" \
      "$fgfs" "${options[@]}" "${headless[@]}" > "$state/fgfs.log" 2>&1 &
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
    if [ -f "$state/pid" ]; then
      pid=$(cat "$state/pid")
      # Xvfb, fgfs and the watchdog share the session started above: end the whole group.
      kill -TERM -- "-$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.2; done
      kill -KILL -- "-$pid" 2>/dev/null || true
    fi
    rm -f "$state/pid" "$FG_HOME/fgfs_lock.pid"
    # A test that restarts FlightGear from inside the namespace keeps it for the next start.
    if [ -n "$netns" ] && ! in_netns; then
      ip netns delete "$netns" 2>/dev/null || true
      rm -f "$state/netns"
    fi ;;
  exec)
    shift; [ "${1:-}" != "--" ] || shift
    if [ -n "$netns" ] && [ -e "/run/netns/$netns" ]; then
      exec nsenter --net="/run/netns/$netns" -- "$@"
    fi
    exec "$@" ;;
  run)
    environment
    exec "$fgfs" "${options[@]}" ;;
  *)
    sed -n '2,22p' "$0"; exit 2 ;;
esac
