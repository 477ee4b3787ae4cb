# A service left over from another launch: it announces the port but reports another instance id.
from scripted_service import ready_line, record_start, say, serve, wait_for_stdin_to_close

record_start()
say(ready_line(serve(instance="00000000-0000-4000-8000-000000000000")))
wait_for_stdin_to_close()
