#!/bin/bash
# How fast zyk-capture records: a capture of S seconds of the run (default 60)
# to .mp4 (H.264), .mkv (FFV1) and .gif, each at its default scale, with the
# seconds it took, how many times faster than real time that is, the file's
# size and the CPU time of zyk-capture and ffmpeg together.
#
#   bench/capture_speed.sh [--capture PATH] [--seconds S]
set -u

capture="$(dirname "$0")/../build/zyk-capture"
seconds=60
while [ $# -gt 0 ]; do
    case "$1" in
    --capture) capture="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) echo "usage: $0 [--capture PATH] [--seconds S]" >&2; exit 2 ;;
    esac
done
[ -x "$capture" ] || { echo "no zyk-capture at $capture (build it first)" >&2; exit 1; }

work=$(mktemp -d /tmp/zyk-capture-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

printf '%-6s %-10s %10s %14s %12s %12s\n' file size seconds "x real time" bytes "CPU seconds"
for kind in mp4 mkv gif; do
    option=--video
    [ "$kind" = gif ] && option=--gif
    out="$work/run.$kind"
    # bash's time: wall clock, and the CPU of the process and its children.
    TIMEFORMAT='%R %U %S'
    timing=$( { time "$capture" "$option" "$out" --seconds "$seconds" >/dev/null 2>"$work/err"; } 2>&1)
    [ -s "$out" ] || { echo "$kind: capture failed: $(cat "$work/err")" >&2; exit 1; }
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$out" 2>/dev/null)
    awk -v k="$kind" -v sz="$size" -v s="$seconds" -v bytes="$(stat -c %s "$out")" -v timing="$timing" \
        'BEGIN { split(timing, t, " ");
            printf "%-6s %-10s %10.1f %14.1f %12d %12.1f\n", k, sz, t[1], s / t[1], bytes, t[2] + t[3] }'
    rm -f "$out"
done
