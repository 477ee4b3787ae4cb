# A service that answers the health check but never announces its port.
from scripted_service import record_start, say, serve, wait_for_stdin_to_close

record_start()
serve()
say("Loading speech models")
wait_for_stdin_to_close()
