# A service that announces its port and answers the health check, but keeps running after its standard input
# closes: asking it to stop does nothing.
import time

from scripted_service import ready_line, record_start, say, serve, wait_for_stdin_to_close

record_start()
say(ready_line(serve()))
wait_for_stdin_to_close()
while True:
    time.sleep(60)
