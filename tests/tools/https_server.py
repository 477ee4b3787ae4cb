#!/usr/bin/env python3
"""A small HTTPS server for tests, with a throw-away certificate authority.

    https_server.py --dir DIR [--mode 200|404|stall|close|files] [--record FILE]

Makes, in DIR, a fresh CA ("ca.pem") and a certificate for 127.0.0.1 signed by it (openssl command line),
listens on 127.0.0.1 on a free port and writes that port to DIR/port once it is ready to accept. Each request is
read whole and appended to FILE (default: standard output) as one JSON line
{"method", "path", "headers": {lower-case name: value}, "body": text}; then, by mode:
  200    answer 200 with a short JSON body
  404    answer 404
  stall  answer nothing and keep the connection open until the client gives up
  close  close the connection without answering
  files  answer GET /NAME from DIR/www: the file NAME with its Content-Length (with "?pieces=A,B,..." written in
         pieces of those sizes, each piece after the first once a file NAME.next-1, NAME.next-2, ... exists or
         60 s have passed); else NAME.redirect, a 302 to the URL it holds; else NAME.chunked, the file's bytes
         chunked without a Content-Length; else NAME.claim, a Content-Length of the number it holds and then
         endless bytes; else NAME.answer, the status on its first line and the header lines after it, then
         endless bytes; else 404
Ends on SIGTERM or SIGINT.
"""

import argparse
import http.server
import json
import os
import signal
import socketserver
import ssl
import subprocess
import sys
import threading
import time


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
            "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Throw-away test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-out", "server.pem", "-extfile", "server.ext")


class Recorder:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.out = open(path, "a", encoding="utf-8") if path else sys.stdout

    def write(self, record):
        line = json.dumps(record, ensure_ascii=True, separators=(",", ":"))
        with self.lock:
            self.out.write(line + "\n")
            self.out.flush()


def make_handler(mode, recorder, stop, args_dir=""):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            recorder.write({
                "method": self.command,
                "path": self.path,
                "headers": {name.lower(): value for name, value in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
            })
            if mode == "stall":
                stop.wait(120)
                self.close_connection = True
                return
            if mode == "close":
                self.close_connection = True
                return
            if mode == "files":
                self.serve_file()
                return
            status = 200 if mode == "200" else 404
            reply = b'{"status":1}' if status == 200 else b"not found"
            self.send_response(status)
            self.send_header("Content-Type", "application/json" if status == 200 else "text/plain")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def serve_file(self):
            path, _, query = self.path.partition("?")
            base = os.path.join(args_dir, "www", os.path.basename(path))
            if os.path.isfile(base):
                with open(base, "rb") as f:
                    data = f.read()
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.write_pieces(base, data, query)
            elif os.path.isfile(base + ".redirect"):
                with open(base + ".redirect") as f:
                    location = f.read().strip()
                self.send_response(302)
                self.send_header("Location", location)
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif os.path.isfile(base + ".chunked"):
                with open(base + ".chunked", "rb") as f:
                    data = f.read()
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for start in range(0, len(data), 4096):
                    piece = data[start:start + 4096]
                    self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                self.wfile.write(b"0\r\n\r\n")
            elif os.path.isfile(base + ".answer"):
                with open(base + ".answer") as f:
                    lines = f.read().splitlines()
                self.send_response(int(lines[0]))
                for line in lines[1:]:
                    name, _, value = line.partition(":")
                    self.send_header(name.strip(), value.strip())
                self.end_headers()
                self.close_connection = True
                self.write_endless()
            elif os.path.isfile(base + ".claim"):
                with open(base + ".claim") as f:
                    claimed = f.read().strip()
                self.send_response(200)
                self.send_header("Content-Length", claimed)
                self.end_headers()
                self.close_connection = True
                self.write_endless()
            else:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()

        def write_pieces(self, base, data, query):
            sizes = [int(size) for key, _, value in [query.partition("=")] if key == "pieces"
                     for size in value.split(",")]
            if not sizes:
                self.wfile.write(data)
                return
            start = 0
            for index, size in enumerate(sizes):
                if index > 0:
                    gate = "%s.next-%d" % (base, index)
                    deadline = time.monotonic() + 60
                    while not os.path.exists(gate) and time.monotonic() < deadline and not stop.is_set():
                        stop.wait(0.02)
                self.wfile.write(data[start:start + size])
                self.wfile.flush()
                start += size

        def write_endless(self):
            try:
                while not stop.is_set():
                    self.wfile.write(b"\0" * 65536)
            except OSError:
                pass

        do_POST = handle_any
        do_GET = handle_any

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--mode", choices=["200", "404", "stall", "close", "files"], default="200")
    parser.add_argument("--record")
    args = parser.parse_args()

    make_certificates(args.dir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(args.dir, "server.pem"), os.path.join(args.dir, "server.key"))

    stop = threading.Event()
    server = Server(("127.0.0.1", 0), make_handler(args.mode, Recorder(args.record), stop, args.dir))
    server.socket = context.wrap_socket(server.socket, server_side=True)

    def finish(*_):
        stop.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGINT, finish)

    port_file = os.path.join(args.dir, "port")
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever(poll_interval=0.05)
    server.server_close()


if __name__ == "__main__":
    main()
