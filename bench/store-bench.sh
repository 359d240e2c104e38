#!/bin/sh
# The state object's junk scan against the engines called directly, with
# du of the same home for reference, then the interface thread's longest
# wait while the smart scan, the storage measure and the clutter scan run.
#   bench/store-bench.sh [BUILD_DIR] [HOME_DIR]
# HOME_DIR is built with ../shared/bench/make-home when missing.
set -eu
build=${1:-build}
home=${2:-/tmp/h-store-bench}
bench="$build/bench/store_bench"
[ -x "$bench" ] || { echo "missing $bench (make bench first)" >&2; exit 1; }
[ -d "$home" ] || "${MAKE_HOME:-/work/shared/bench/make-home}" "$home"
sysroot=$(mktemp -d)
trap 'rm -rf "$sysroot"' EXIT INT TERM
export HOME="$home" ZELVAN_SYSROOT="$sysroot"
unset QT_QPA_PLATFORM

hyperfine -N --warmup 2 --runs 10 \
  -n 'direct' "$bench direct" \
  -n 'store' "$bench store" \
  -n 'du' "du -s -B1 $home" \
  --export-markdown "${BENCH_MARKDOWN:-/dev/null}"
"$bench" compare "${ROUNDS:-15}"
"$bench" responsive
