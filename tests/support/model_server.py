#!/usr/bin/env python3
"""A scripted language model server on the loopback address (see ModelServer.hpp).

It speaks the OpenAI-compatible chat API that local model servers offer:
GET /v1/models and POST /v1/chat/completions (non-streaming), under "/v1" and
under "/api/v1" (the OpenRouter paths). Plain http by default, https with
--cert and --key.

With --script, the answers come from a JSON file re-read at every request:

  {"models": ["petit-modele"],
   "models_reply": {"status": 200, "body": "raw text", "delay_ms": 0},
   "turns": [turn, ...], "epoch": 1}

"models" names the listed models (the default is one model); "models_reply"
replaces the whole answer of the model list. The n-th chat request gets the
n-th turn (the last one repeats); a new "epoch" starts again from the
first turn. A turn is an object of these members:

  "tool_calls": [{"name": "espace_disque", "arguments": "{}", "id": "c1"}]
      an assistant message that calls these tools ("arguments" is sent as
      given: a JSON text, or any other JSON value);
  "text": "answer"        an assistant message with this content;
  "echo_tool": true       the text is followed by the last tool message's
                          content found in the request;
  "message": {...}        this assistant message, as given;
  "raw": "text", "status": 500
                          exactly this body (and status) instead;
  "repeat": ["x", 2000000]
                          the body is this text repeated this many times;
  "delay_ms": 3000        wait before answering (a silent server);
  "close": true           close the connection in the middle of the body.

Without --script it plays a small model for trying the program by hand: the
first request of a question calls "espace_disque", the next one answers with
the first lines of what the tool said; a request that offers no tools gets
the first lines of its question back.

Every request appends {"method", "path", "headers", "body"} (one JSON object
a line) to --log. The port (free when --port is 0) goes to --port-file once
the server listens.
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

from https_server import serve

LOCK = threading.Lock()
COUNT = {"chat": 0, "epoch": None}
DEMO_MODEL = "zelvan-demo"


def last_tool_content(messages):
    for message in reversed(messages or []):
        if isinstance(message, dict) and message.get("role") == "tool":
            return str(message.get("content", ""))
    return None


def chat_body(model, message):
    return {"id": "chatcmpl-test", "object": "chat.completion", "created": int(time.time()), "model": model,
            "choices": [{"index": 0, "message": message,
                         "finish_reason": "tool_calls" if message.get("tool_calls") else "stop"}]}


def demo_turn(request):
    messages = request.get("messages") or []
    offered = [t.get("function", {}).get("name") for t in request.get("tools") or [] if isinstance(t, dict)]
    if "espace_disque" not in offered:
        asked = next((str(m.get("content", "")) for m in reversed(messages)
                      if isinstance(m, dict) and m.get("role") == "user"), "")
        lines = [line for line in asked.splitlines() if line.strip()][:3]
        return {"text": "D'après les faits donnés :\n" + "\n".join(lines)}
    told = last_tool_content(messages)
    if told is None:
        return {"tool_calls": [{"name": "espace_disque", "arguments": "{}", "id": "call_1"}]}
    lines = [line for line in told.splitlines() if line.strip()][:6]
    return {"text": "D'après les mesures de ton ordinateur :\n" + "\n".join(lines)}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):  # quiet
        pass

    def script(self):
        if not self.server.args.script:
            return None
        try:
            with open(self.server.args.script, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def send(self, status, data, delay_ms=0, close=False):
        if delay_ms:
            time.sleep(delay_ms / 1000.0)
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            if close:
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
                return
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length > 0 else b""
        path = self.path.split("?")[0]
        with LOCK:
            with open(self.server.args.log, "a", encoding="utf-8") as f:
                f.write(json.dumps({"method": self.command, "path": path,
                                    "headers": {k: v for k, v in self.headers.items()},
                                    "body": raw.decode("utf-8", "replace")}, ensure_ascii=False) + "\n")
        script = self.script()
        if path in ("/v1/models", "/api/v1/models"):
            return self.models(script)
        if path in ("/v1/chat/completions", "/api/v1/chat/completions") and self.command == "POST":
            return self.chat(script, raw)
        return self.send(404, b'{"error": {"message": "not found"}}')

    def models(self, script):
        script = script if script is not None else {"models": [DEMO_MODEL]}
        reply = script.get("models_reply")
        if reply is not None:
            return self.send(int(reply.get("status", 200)), reply.get("body", "").encode("utf-8"),
                             reply.get("delay_ms", 0), reply.get("close", False))
        names = script.get("models", ["petit-modele"])
        data = [{"id": name, "object": "model", "created": 1765000000 - i, "owned_by": "local",
                 "supported_parameters": ["tools"]} for i, name in enumerate(names)]
        return self.send(200, json.dumps({"object": "list", "data": data}).encode("utf-8"))

    def chat(self, script, raw):
        try:
            request = json.loads(raw.decode("utf-8"))
        except ValueError:
            request = {}
        if not isinstance(request, dict):
            request = {}
        with LOCK:
            epoch = script.get("epoch") if script is not None else None
            if epoch != COUNT["epoch"]:
                COUNT["epoch"], COUNT["chat"] = epoch, 0
            n = COUNT["chat"]
            COUNT["chat"] = n + 1
        if script is None:
            turn = demo_turn(request)
        else:
            turns = script.get("turns") or [{"text": "Réponse du modèle."}]
            if isinstance(turns, dict):
                turns = [turns]
            turn = turns[min(n, len(turns) - 1)]
        model = request.get("model", DEMO_MODEL)
        if "raw" in turn:
            data = turn["raw"].encode("utf-8")
        elif "repeat" in turn:
            text, count = turn["repeat"]
            data = text.encode("utf-8") * int(count)
        else:
            if "message" in turn:
                message = turn["message"]
            elif "tool_calls" in turn:
                message = {"role": "assistant", "content": "",
                           "tool_calls": [{"id": call.get("id", "call_%d" % i), "type": "function",
                                           "function": {"name": call.get("name", ""),
                                                        "arguments": call.get("arguments", "{}")}}
                                          for i, call in enumerate(turn["tool_calls"])]}
            else:
                text = turn.get("text", "")
                if turn.get("echo_tool"):
                    text += last_tool_content(request.get("messages")) or ""
                message = {"role": "assistant", "content": text}
            data = json.dumps(chat_body(model, message), ensure_ascii=False).encode("utf-8")
        return self.send(int(turn.get("status", 200)), data, turn.get("delay_ms", 0), turn.get("close", False))

    do_GET = answer
    do_POST = answer


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--port-file")
    p.add_argument("--script")
    p.add_argument("--log", default=os.devnull)
    p.add_argument("--cert")
    p.add_argument("--key")
    args = p.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.args = args
    if args.cert and args.key:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    if not args.port_file:
        port = server.server_address[1]
        print("Serveur de modèle d'essai sur http://127.0.0.1:%d (OLLAMA_HOST=127.0.0.1:%d)" % (port, port),
              flush=True)
    return serve(server, args.port_file)


if __name__ == "__main__":
    sys.exit(main())
