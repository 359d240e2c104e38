#!/bin/sh
# Files::size of a benchmark home against du -s -B1 in one run, warm (the
# page cache filled by a warm-up) and, as root, cold (sync and the page
# cache, dentries and inodes dropped before each run).
#   bench/size-bench.sh [BUILD_DIR] [HOME_DIR] [SCALE]
# HOME_DIR is built with ../shared/bench/make-home at SCALE (1) when missing.
# The machine's load is printed first: figures taken under load are noisy.
set -eu
build=${1:-build}
home=${2:-/tmp/h-size-bench}
scale=${3:-1}
bench="$build/bench/size_bench"
[ -x "$bench" ] || { echo "missing $bench (make bench first)" >&2; exit 1; }
[ -d "$home" ] || "${MAKE_HOME:-/work/shared/bench/make-home}" --scale "$scale" "$home"

uptime
"$bench" "$home" 1 --slow  # the same total as the reference measure, or it stops here
hyperfine -N --warmup 2 --runs "${RUNS:-15}" \
  -n 'size' "$bench $home" \
  -n 'du' "du -s -B1 $home" \
  --export-markdown "${BENCH_MARKDOWN:-/dev/null}"
if [ "$(id -u)" = 0 ]; then
  hyperfine --runs "${COLD_RUNS:-5}" --prepare 'sync; echo 3 > /proc/sys/vm/drop_caches' \
    -n 'size cold' "$bench $home" \
    -n 'du cold' "du -s -B1 $home" \
    --export-markdown "${BENCH_COLD_MARKDOWN:-/dev/null}"
else
  echo "cold runs skipped: emptying the page cache needs root"
fi
uptime
