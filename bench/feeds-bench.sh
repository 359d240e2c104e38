#!/bin/sh
# UpdateScanner::sparkle() over 64 fake applications whose feeds a loopback
# HTTPS server answers after 300 ms each, against curl --parallel of the same
# addresses, side by side in one hyperfine run.
# Usage: bench/feeds-bench.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT INT TERM

cd "$work"
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > ext
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem \
  -days 1 -subj "/CN=Bench Authority" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr \
  -subj "/CN=127.0.0.1" 2>/dev/null
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 1 \
  -extfile ext 2>/dev/null

feed='<item><sparkle:shortVersionString>2.0</sparkle:shortVersionString><sparkle:version>200</sparkle:version></item>'
python3 - "$feed" > routes.json <<'PY'
import json, sys
print(json.dumps({"/feed%d.xml" % i: {"status": 200, "body": sys.argv[1], "delay_ms": 300} for i in range(64)}))
PY
python3 "$here/../tests/support/https_server.py" --cert server.pem --key server.key --routes routes.json \
  --log /dev/null --port-file port 2>/dev/null &
server_pid=$!
while [ ! -s port ]; do sleep 0.05; done
port=$(cat port)

: > curl.cfg
i=0
while [ $i -lt 64 ]; do
  app="root/Applications/App$i.app/Contents"
  mkdir -p "$app"
  cat > "$app/Info.plist" <<PL
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>org.example.app$i</string>
<key>CFBundleShortVersionString</key><string>1.0</string>
<key>CFBundleVersion</key><string>100</string>
<key>SUFeedURL</key><string>https://127.0.0.1:$port/feed$i.xml</string>
</dict></plist>
PL
  printf 'url = "https://127.0.0.1:%s/feed%s.xml"\noutput = "/dev/null"\n' "$port" "$i" >> curl.cfg
  i=$((i + 1))
done

bench=$build/bench/feeds_bench
echo "updates found: $(ZELVAN_SYSROOT="$work/root" "$bench" "$work/ca.pem")"
hyperfine -N -w 2 -r 15 \
  "env ZELVAN_SYSROOT=$work/root $bench $work/ca.pem" \
  "curl -s --parallel --parallel-max 64 --cacert $work/ca.pem -H 'User-Agent: Zelvan Clean' -K $work/curl.cfg"
