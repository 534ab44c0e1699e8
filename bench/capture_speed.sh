#!/bin/bash
# How fast zyk-capture records: a capture of S seconds of the run (default 60)
# to .mp4 (H.264), .mkv (FFV1) and .gif, each at its default scale, with the
# seconds it took, how many times faster than real time that is, the file's
# size and the CPU time of zyk-capture and ffmpeg together.
#
#   bench/capture_speed.sh [--capture PATH] [--seconds S]
set -u

usage() {
    cat <<'EOF'
usage: bench/capture_speed.sh [--capture PATH] [--seconds S]
Records S seconds of the run (default: 60) with zyk-capture to .mp4, .mkv
and .gif and prints for each the seconds it took, how many times faster
than real time that is, the file's size and the CPU time it took.

  --capture PATH  the zyk-capture to run (default: build/zyk-capture)
  --seconds S     the length of the recorded run
  --help          this text
  --version       the version
EOF
}
. "$(dirname "$0")/../tools/lib/print_version.sh"
version() { print_version capture_speed.sh "$(dirname "$0")/.."; }
usage_error() { echo "capture_speed.sh: $1" >&2; usage >&2; exit 2; }

capture="$(dirname "$0")/../build/zyk-capture"
seconds=60
while [ $# -gt 0 ]; do
    case "$1" in
    --help | -h) usage || exit 1; exit 0 ;;
    --version) version || exit 1; exit 0 ;;
    --capture) [ $# -ge 2 ] || usage_error "--capture takes a path"; capture="$2"; shift 2 ;;
    --seconds)
        [ $# -ge 2 ] && [[ $2 =~ ^[0-9]+(\.[0-9]+)?$ ]] || usage_error "--seconds takes a number of seconds"
        seconds="$2"; shift 2 ;;
    *) usage_error "unknown argument '$1'" ;;
    esac
done
[ -x "$capture" ] || { echo "no zyk-capture at $capture (build it first)" >&2; exit 1; }

work=$(mktemp -d /tmp/zyk-capture-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

printf '%-6s %-10s %10s %14s %12s %12s\n' file size seconds "x real time" bytes "CPU seconds" || exit 1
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
            printf "%-6s %-10s %10.1f %14.1f %12d %12.1f\n", k, sz, t[1], s / t[1], bytes, t[2] + t[3] }' || exit 1
    rm -f "$out"
done
