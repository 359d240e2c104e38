#!/usr/bin/env bash
# Full signature validation against `openssl dgst -sha256` of the same files,
# and the trust scan, on the benchmark home's applications plus a generated
# bundle of about 1 GiB. Everything is made under /tmp and removed after.
#   bench/sign-bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
base=$(mktemp -d /tmp/zc-signbench.XXXXXX)
trap 'rm -rf "$base"' EXIT
/work/shared/bench/make-home "$base/home" >/dev/null
mkdir -p "$base/root"
"$build/bench/sign_bench" prepare "$base/root" "$base/home"
echo "files: $(find "$base/home/Applications" -type f | wc -l), bytes: $(du -sb "$base/home/Applications" | cut -f1)"
hyperfine --warmup 1 --runs 5 \
  -n zelvan-full-validation "$build/bench/sign_bench verify $base/root $base/home" \
  -n openssl-xargs "find $base/home/Applications -type f -print0 | xargs -0 -P $(nproc) openssl dgst -sha256 >/dev/null" \
  -n openssl-xargs-n16 "find $base/home/Applications -type f -print0 | xargs -0 -n 16 -P $(nproc) openssl dgst -sha256 >/dev/null"
"$build/bench/sign_bench" scan "$base/root" "$base/home"
rm -rf "$base/home/Applications/Big.app"
"$build/bench/sign_bench" scan "$base/root" "$base/home"
