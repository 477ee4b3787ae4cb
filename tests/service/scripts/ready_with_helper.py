# A service that starts a helper in its process group, announces its port and runs until its standard input
# closes; the helper would go on if nobody ended the group.
from scripted_service import ready_line, record_start, say, serve, start_helper, wait_for_stdin_to_close

record_start()
start_helper()
say(ready_line(serve()))
wait_for_stdin_to_close()
