# Writes the bytes of "announce.bin" to its standard output, closes it, and keeps answering the health check
# until its standard input closes. Whether the start succeeds tells whether the bytes announced readiness:
# the output has ended, so a start that ignored them fails at once.
import sys

from scripted_service import close_output, record_start, serve, wait_for_stdin_to_close

record_start()
serve()
with open("announce.bin", "rb") as source:
    sys.stdout.buffer.write(source.read())
close_output()
wait_for_stdin_to_close()
