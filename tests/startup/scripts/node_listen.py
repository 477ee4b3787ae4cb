#!/usr/bin/env python3
# Stands in for "node": records how it was started in "node-call.json" of its working folder, then
# listens on 127.0.0.1 at the port after "--port" and closes every connection it accepts.
import json
import os
import socket
import sys

arguments = sys.argv[1:]
port = int(arguments[arguments.index("--port") + 1])
record = {"argv": arguments, "cwd": os.getcwd(), "stdin": os.readlink("/proc/self/fd/0")}
with open("node-call.json.tmp", "w") as out:
    json.dump(record, out)
os.rename("node-call.json.tmp", "node-call.json")

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(16)
while True:
    connection, _ = server.accept()
    connection.close()
