#!/usr/bin/env bash
# Smoke test of the real program under Xvfb: starts it with a fresh data
# folder, waits for its main window, takes a screenshot, closes the window
# through its File menu ("E&xit") and checks that the program exited with 0
# and wrote its settings file. Start-up is timed over several runs (launch
# until the main window is mapped, as xev sees it) and the median is printed,
# not asserted.
#
#   smoke_startup.sh PROGRAM OUTPUT_FOLDER
#
# Exit 77 (skipped) when xvfb-run, xdotool, xauth or ImageMagick's import is
# missing. Needs the Debian packages xvfb, xauth, xdotool and imagemagick;
# the timing uses xev (x11-utils) when it is there.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  for tool in xvfb-run xauth xdotool import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
  done
  [ $# -eq 2 ] || { echo "usage: $0 PROGRAM OUTPUT_FOLDER" >&2; exit 2; }
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$1" "$2"
fi

program=$2
out=$3
runs=${OVN_SMOKE_RUNS:-5}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM  # the real X display, not offscreen

times=()
for run in $(seq 1 "$runs"); do
  rm -rf "$XDG_DATA_HOME"
  # xev reports the MapNotify of the main window the moment it is shown;
  # xdotool search --sync then finds the window (it polls every 0.5 s, too
  # coarse for the timing).
  : >"$work/xev.log"
  xev_pid=
  if command -v xev >/dev/null 2>&1; then
    stdbuf -oL xev -root -event substructure >"$work/xev.log" 2>/dev/null &
    xev_pid=$!
    sleep 0.2
  fi
  start=$(date +%s%N)
  "$program" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  end=
  if [ -n "$xev_pid" ]; then
    for _ in $(seq 1 4000); do
      if grep -q MapNotify "$work/xev.log"; then end=$(date +%s%N); break; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.005
    done
    kill "$xev_pid" 2>/dev/null || true
    wait "$xev_pid" 2>/dev/null || true
  fi
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Ovantrellium' | head -n 1) || true
  [ -n "$end" ] || end=$(date +%s%N)
  if [ -z "$window" ]; then
    echo "run $run: no main window within 20 s" >&2
    cat "$work/stderr" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  times+=($(( (end - start) / 1000000 )))

  # The about box stands over the main window at every start and goes at
  # the first movement of the mouse over it (while it stands, the window
  # takes no keys, so the File menu below would not close the program).
  about=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" --name '^About Ovantrellium' | head -n 1) || true
  if [ "$run" -eq 1 ]; then
    sleep 1  # let the first paint settle before the screenshot
    import -window root "$out/startup_about.png"
    [ -n "$about" ] || { echo "no about box at start-up" >&2; exit 1; }
  fi
  if [ -n "$about" ]; then
    eval "$(xdotool getwindowgeometry --shell "$about")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) sleep 0.1 mousemove_relative 5 5
    for _ in $(seq 1 50); do
      xdotool search --onlyvisible --pid "$pid" --name '^About Ovantrellium' >/dev/null 2>&1 || break
      sleep 0.1
    done
  fi
  if [ "$run" -eq 1 ]; then
    sleep 0.5
    import -window root "$out/startup.png"
    title=$(xdotool getwindowname "$window")
    echo "window title: $title"
    [ "$title" = "Ovantrellium 23.9.01" ] || { echo "unexpected title" >&2; exit 1; }
  fi

  # File menu, then "E&xit", as a person does without a mouse.
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --window "$window" alt+f
  sleep 0.3
  # The program may be gone before the key is released: not an error.
  xdotool key --window "$window" x 2>/dev/null || true
  rc=0
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "run $run: the program did not close" >&2
    kill "$pid"
    exit 1
  fi
  wait "$pid" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "run $run: exit status $rc" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  ini=$XDG_DATA_HOME/Ovantrellium/Ovantrellium.ini
  [ -f "$ini" ] || { echo "run $run: $ini was not written" >&2; exit 1; }
done

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( ${#sorted[@]} / 2 ))]}
echo "start-up to a shown main window, ms: ${times[*]} (median $median)"
echo "screenshot: $out/startup.png"
