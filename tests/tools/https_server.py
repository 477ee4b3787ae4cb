#!/usr/bin/env python3
"""A small HTTPS server for tests, with a throw-away certificate authority.

    https_server.py --dir DIR [--mode 200|404|stall|close] [--record FILE]

Makes, in DIR, a fresh CA ("ca.pem") and a certificate for 127.0.0.1 signed by it (openssl command line),
listens on 127.0.0.1 on a free port and writes that port to DIR/port once it is ready to accept. Each request is
read whole and appended to FILE (default: standard output) as one JSON line
{"method", "path", "headers": {lower-case name: value}, "body": text}; then, by mode:
  200    answer 200 with a short JSON body
  404    answer 404
  stall  answer nothing and keep the connection open until the client gives up
  close  close the connection without answering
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


def make_handler(mode, recorder, stop):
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
            status = 200 if mode == "200" else 404
            reply = b'{"status":1}' if status == 200 else b"not found"
            self.send_response(status)
            self.send_header("Content-Type", "application/json" if status == 200 else "text/plain")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        do_POST = handle_any
        do_GET = handle_any

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--mode", choices=["200", "404", "stall", "close"], default="200")
    parser.add_argument("--record")
    args = parser.parse_args()

    make_certificates(args.dir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(args.dir, "server.pem"), os.path.join(args.dir, "server.key"))

    stop = threading.Event()
    server = Server(("127.0.0.1", 0), make_handler(args.mode, Recorder(args.record), stop))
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
