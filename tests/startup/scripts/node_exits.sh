#!/bin/sh
# Stands in for "node": a development server that ends at once, before it ever listens.
exit 3
