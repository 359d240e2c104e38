#!/bin/sh
# One question to the on-device engine against the scripted model server
# (its built-in play: one tool call, then the answer), on a benchmark home,
# beside curl sending the same requests to the same server.
# Usage: bench/ask-bench.sh BUILD_DIR HOME [rounds]
set -eu
build=$(cd "${1:-build}" && pwd)
home=$(cd "$2" && pwd)
rounds=${3:-21}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
python3 "$here/../tests/support/model_server.py" --port-file "$work/port" --log "$work/log" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT INT TERM
while [ ! -s "$work/port" ]; do sleep 0.05; done
OLLAMA_HOST="127.0.0.1:$(cat "$work/port")" HOME="$home" "$build/bench/ask_bench" "$work/log" "$rounds"
