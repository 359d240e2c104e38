#!/usr/bin/env python3
"""Loopback HTTPS server for the tests (see HttpsServer.hpp, which starts it).

It listens on 127.0.0.1 on a free port, speaks TLS with the certificate and
key it is given (made by the test from an authority of its own), writes the
port to --port-file once it listens, and answers from a routes file (JSON)
that it re-reads at every request, so a test can change the answers while the
server runs:

  {"/feed.xml": {"status": 200, "body": "text", "delay_ms": 300,
                 "headers": {"Location": "https://..."},
                 "body_file": "/path/to/bytes", "repeat": ["a", 17000000]}}

"body" is UTF-8 text; "body_file" sends a file's bytes; "repeat" sends one
text repeated N times; "sequence" lists the bodies of the successive
requests of that path (the last one repeats); "chunked" answers with
Transfer-Encoding: chunked, and "cut_short" then closes the connection
before the last chunk. A path without a route answers 404. Every accepted
connection appends {"event": "connect"} and every request appends
{"event": "request", "method", "path", "headers", "body"} (one JSON object a
line) to --log. GET and POST are both answered from the routes; a POST body
is read (Content-Length) and logged.
"""
import argparse
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time

LOCK = threading.Lock()
COUNTS = {}


def log(path, record):
    line = json.dumps(record, ensure_ascii=False) + "\n"
    with LOCK:
        with open(path, "a", encoding="utf-8") as f:
            f.write(line)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):  # quiet
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body_in = self.rfile.read(length) if length > 0 else b""
        path = self.path
        log(self.server.args.log, {
            "event": "request", "method": self.command, "path": path,
            "headers": {k: v for k, v in self.headers.items()},
            "body": body_in.decode("utf-8", "replace"),
        })
        try:
            with open(self.server.args.routes, encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(path) or routes.get(path.split("?")[0])
        if route is None:
            route = {"status": 404, "body": "not found"}
        delay = route.get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                data = f.read()
        elif "sequence" in route:
            with LOCK:
                n = COUNTS.get(path, 0)
                COUNTS[path] = n + 1
            bodies = route["sequence"]
            data = bodies[min(n, len(bodies) - 1)].encode("utf-8")
        elif "repeat" in route:
            text, count = route["repeat"]
            data = text.encode("utf-8") * int(count)
        else:
            data = route.get("body", "").encode("utf-8")
        self.send_response(int(route.get("status", 200)))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        chunked = route.get("chunked", False)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            if chunked:
                half = len(data) // 2
                for piece in (data[:half], data[half:]):
                    if piece:
                        self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                    if route.get("cut_short"):
                        break
                if route.get("cut_short"):
                    self.wfile.flush()
                    self.close_connection = True
                    return
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    do_GET = answer
    do_POST = answer


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 512
    allow_reuse_address = True

    def get_request(self):
        sock, addr = super().get_request()
        log(self.args.log, {"event": "connect"})
        return sock, addr


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--routes", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--port-file", required=True)
    args = p.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.args = args
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake runs in the request's own thread, so a client that never
    # completes it cannot hold up the others.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    return serve(server, args.port_file)


def serve(server, port_file=None):
    """Writes the server's port to port_file (atomically) when given, then serves."""
    if port_file:
        tmp = port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(server.server_address[1]))
        os.rename(tmp, port_file)
    try:
        server.serve_forever(poll_interval=0.05)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
