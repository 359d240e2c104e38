#!/bin/sh
# The performance screen live (2-second samples, moving aurora) against
# Stacer's dashboard, side by side under one Xvfb display: the CPU share of
# each over the same 60 s (pidstat), then the frame times of the screen. The
# screen runs twice: over the moving aurora, and on a still window.
#   bench/perf-screen-bench.sh [BUILD_DIR]
set -eu
build=${1:-build}
bench="$build/bench/perf_screen_bench"
[ -x "$bench" ] || { echo "missing $bench (make bench first)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- sh -c '
  bench=$1; out=$2
  QT_QPA_PLATFORM=xcb "$bench" 75 > "$out/screen.txt" 2>/dev/null &
  screen=$!
  QT_QPA_PLATFORM=xcb "$bench" 75 plain > "$out/plain.txt" 2>/dev/null &
  plain=$!
  stacer > /dev/null 2>&1 &
  stacer=$!
  sleep 10
  pidstat -u -h -p "$screen,$plain,$stacer" 60 1 > "$out/pidstat.txt" || true
  wait "$screen" || true
  wait "$plain" || true
  kill "$stacer" 2>/dev/null || true
  wait "$stacer" 2>/dev/null || true
' sh "$bench" "$out"
echo "== CPU share over 60 s (pidstat, %CPU of one core)"
cat "$out/pidstat.txt"
echo "== performance screen over the aurora (first pid), GUI thread"
cat "$out/screen.txt"
echo "== performance screen on a still window (second pid), GUI thread"
cat "$out/plain.txt"
