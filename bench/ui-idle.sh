#!/bin/sh
# The main window's idle cost: a program's CPU share over a minute against
# Stacer's dashboard, both on the same Xvfb display, measured side by side
# in one run with pidstat.
#   bench/ui-idle.sh [-s SECONDS] [-w WARMUP] COMMAND [ARGS...]
# e.g. bench/ui-idle.sh build/zelvanclean
#      bench/ui-idle.sh -s 10 build/bench/ui_bench --window
# Prints each program's %CPU (of one core) and the ratio program ÷ Stacer.
# Needs Xvfb and pidstat (sysstat); Stacer (package stacer) when installed,
# else only the program is measured. Starts its own display and ends only
# the processes it started.
set -eu

seconds=60
warmup=8
while [ $# -gt 0 ]; do
  case "$1" in
    -s) seconds="$2"; shift 2 ;;
    -w) warmup="$2"; shift 2 ;;
    --) shift; break ;;
    -*) echo "usage: $0 [-s SECONDS] [-w WARMUP] COMMAND [ARGS...]" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-s SECONDS] [-w WARMUP] COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing (package xvfb)" >&2; exit 1; }
command -v pidstat >/dev/null || { echo "pidstat is missing (package sysstat)" >&2; exit 1; }

# A free display number.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
display=":$n"
work=$(mktemp -d)
xvfb_pid=""
program_pid=""
stacer_pid=""
cleanup() {
  for pid in $program_pid $stacer_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Room for both windows side by side.
Xvfb "$display" -screen 0 2240x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
i=0
while [ ! -e "/tmp/.X11-unix/X$n" ]; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "Xvfb did not start on $display" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done

DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@" >"$work/program.log" 2>&1 &
program_pid=$!
if command -v stacer >/dev/null; then
  # Qt programs take -geometry for their first window.
  DISPLAY="$display" QT_QPA_PLATFORM=xcb stacer -geometry 1100x720+1130+0 >"$work/stacer.log" 2>&1 &
  stacer_pid=$!
fi
sleep "$warmup"
kill -0 "$program_pid" 2>/dev/null || { echo "the program ended early:" >&2; cat "$work/program.log" >&2; exit 1; }

LC_ALL=C pidstat -p "$program_pid" "$seconds" 1 >"$work/program.stat" &
p1=$!
if [ -n "$stacer_pid" ]; then
  LC_ALL=C pidstat -p "$stacer_pid" "$seconds" 1 >"$work/stacer.stat" &
  p2=$!
  wait "$p2"
fi
wait "$p1"

# The %CPU column of pidstat's "Average:" line.
share() {
  awk '/%CPU/ { for (i = 1; i <= NF; i++) if ($i == "%CPU") col = i; next }
       /^Average:/ && col { print $col; found = 1 } END { if (!found) print "?" }' "$1"
}
ours=$(share "$work/program.stat")
echo "program: $ours % of one core over ${seconds} s ($*)"
if [ -n "$stacer_pid" ]; then
  theirs=$(share "$work/stacer.stat")
  echo "stacer:  $theirs % of one core over ${seconds} s"
  awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b + 0 > 0) printf "ratio program / stacer: %.2f\n", a / b; else print "ratio: stacer used no CPU" }'
else
  echo "stacer is not installed: no comparison"
fi
