"""Pieces of the small services that the service tests start in place of the speech service.

Each variant is copied into a test's backend folder as "server.py", beside this file, and started by the
application as the speech service would be. A variant records what it received into its working folder
("received-environ": its environment exactly as it was started, "pid": its process id), may serve a control
port, and tells the test nothing else except through its standard output and its control answers.

Control requests (any method, no token needed):
  GET  /api/status          200 {"instance": the instance id given to serve()}
  POST /test/exit/<code>    answers 200, then the process ends with that exit code
  POST /test/close-output   closes standard output; the process lives on
"""

import http.server
import json
import os
import subprocess
import sys
import threading


def record_start():
    with open("/proc/self/environ", "rb") as source:
        received = source.read()
    with open("received-environ.tmp", "wb") as out:
        out.write(received)
    os.replace("received-environ.tmp", "received-environ")
    with open("pid.tmp", "w") as out:
        out.write(str(os.getpid()))
    os.replace("pid.tmp", "pid")


def start_helper():
    """Starts a long-running helper in the service's process group, as the audio capture would be, and
    records its process id ("helper-pid"). It holds none of the service's standard streams."""
    helper = subprocess.Popen(["sleep", "600"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    with open("helper-pid.tmp", "w") as out:
        out.write(str(helper.pid))
    os.replace("helper-pid.tmp", "helper-pid")


def ready_line(port):
    return "Control server on http://127.0.0.1:%d" % port


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def close_output():
    """Ends the output pipe; /dev/null takes its place, so descriptor 1 is not handed to a socket later."""
    sys.stdout.flush()
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.close(null)


def wait_for_stdin_to_close():
    while sys.stdin.buffer.read(4096):
        pass


def serve(instance=None):
    """Listens on CONTROL_PORT in a background thread; returns the port."""
    port = int(os.environ["CONTROL_PORT"])
    if instance is None:
        instance = os.environ.get("ORLAVO_INSTANCE", "")

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self, status, value):
            data = json.dumps(value).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()

        def do_GET(self):
            if self.path == "/api/status":
                self.answer(200, {"instance": instance, "active": False})
            else:
                self.answer(404, {})

        def do_POST(self):
            if self.path.startswith("/test/exit/"):
                self.answer(200, {})
                os._exit(int(self.path.rsplit("/", 1)[1]))
            elif self.path == "/test/close-output":
                close_output()
                self.answer(200, {})
            else:
                self.answer(404, {})

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return port
