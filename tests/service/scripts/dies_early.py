# A service that fails before it announces anything.
import sys

from scripted_service import record_start, say

record_start()
say("Starting")
sys.exit(1)
