#!/bin/sh
# Times one process sample and one whole performance sample against ps and
# top, on the machine's own processes plus 500 sleeping ones started here
# and ended afterwards by their own ids.
#   bench/proc-bench.sh [BUILD_DIR]
set -eu
build=${1:-build}
bench="$build/bench/proc_bench"
[ -x "$bench" ] || { echo "missing $bench (make bench first)" >&2; exit 1; }

pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  for p in $pids; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

i=0
while [ "$i" -lt 500 ]; do
  sleep 600 &
  pids="$pids $!"
  i=$((i + 1))
done
echo "processes: $(ls -d /proc/[0-9]* | wc -l)"

hyperfine -N --warmup 3 --min-runs 30 \
  -n 'ps' 'ps -e -o pid=,uid=,rss=,time=,comm=' \
  -n 'sample' "$bench sample" \
  -n 'perf' "$bench perf" \
  -n 'top' 'top -bn1' \
  --export-markdown "${BENCH_MARKDOWN:-/dev/null}"
