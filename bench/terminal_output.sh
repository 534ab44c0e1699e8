#!/bin/sh
# Bytes per second that zyk --terminal writes, and its frame rate: see
# terminal_output.py. Pass --zyk PATH for a build other than build/zyk.
# It answers --help and --version by the name it was started as.
ZYK_PROGRAM_NAME=terminal_output.sh exec python3 "$(dirname "$0")/terminal_output.py" "$@"
