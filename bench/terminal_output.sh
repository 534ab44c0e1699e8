#!/bin/sh
# Bytes per second that zyk --terminal writes, and its frame rate: see
# terminal_output.py. Pass --zyk PATH for a build other than build/zyk.
exec python3 "$(dirname "$0")/terminal_output.py" "$@"
