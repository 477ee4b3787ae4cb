# A service that starts a helper in its process group and answers the health check, but never announces
# its port.
from scripted_service import record_start, say, serve, start_helper, wait_for_stdin_to_close

record_start()
start_helper()
serve()
say("Loading speech models")
wait_for_stdin_to_close()
