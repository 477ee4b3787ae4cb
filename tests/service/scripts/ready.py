# A service that announces its port, answers the health check and runs until its standard input closes.
import sys

from scripted_service import ready_line, record_start, say, serve, wait_for_stdin_to_close

record_start()
sys.stderr.write("ready.py: a line on standard error\n")
sys.stderr.flush()
say(ready_line(serve()))
wait_for_stdin_to_close()
