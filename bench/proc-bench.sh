#!/bin/sh
# Times one process sample and one whole performance sample against ps and
# top, on the machine's own processes plus EXTRA sleeping ones (500 unless
# given; 0 for the machine's own alone) started here and ended afterwards by
# their own ids.
#   bench/proc-bench.sh [BUILD_DIR] [EXTRA]
set -eu
build=${1:-build}
extra=${2:-500}
bench="$build/bench/proc_bench"
[ -x "$bench" ] || { echo "missing $bench (make bench first)" >&2; exit 1; }

pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  for p in $pids; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

i=0
while [ "$i" -lt "$extra" ]; do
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
