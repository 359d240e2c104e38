#!/bin/sh
# The filter of the OpenRouter model list (tool-capable models, newest first,
# four vendors, thirty at most) over a generated list of 8,000 models, against
# jq applying the same filter, side by side in one hyperfine run.
# Usage: bench/models-bench.sh BUILD_DIR
# BASELINE=/path/to/an/earlier/models_bench adds that build to the same run.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

python3 "$here/make-models.py" "$work/models.json" 8000
filter='if type == "object" and (.data | type) == "array" and all(.data[]; type == "object") then
  [.data[] | select((.supported_parameters | type) == "array"
                    and all(.supported_parameters[]; type == "string")
                    and any(.supported_parameters[]; . == "tools"))]
  | sort_by(-(if (.created | type) == "number" then .created else 0 end))
  | [.[] | select((.id | type) == "string"
                  and (.id | startswith("anthropic/") or startswith("openai/")
                       or startswith("google/") or startswith("mistralai/"))) | .id]
  | .[:30] | .[] else empty end'

"$build/bench/models_bench" "$work/models.json" > "$work/ours.txt"
jq -r "$filter" "$work/models.json" > "$work/jq.txt"
if ! cmp -s "$work/ours.txt" "$work/jq.txt"; then
  echo "models_bench and jq disagree" >&2
  diff "$work/ours.txt" "$work/jq.txt" >&2 || true
  exit 1
fi
echo "both keep $(wc -l < "$work/ours.txt") models"
set -- -n zelvan "'$build/bench/models_bench' '$work/models.json'" -n jq "jq -r '$filter' '$work/models.json'"
if [ -n "${BASELINE:-}" ]; then set -- "$@" -n baseline "'$BASELINE' '$work/models.json'"; fi
hyperfine --warmup 2 --runs "${RUNS:-10}" "$@"
