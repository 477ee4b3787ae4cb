#!/bin/sh
# Stands in for "node": a development server that stays alive but never accepts a connection.
exec sleep 600
