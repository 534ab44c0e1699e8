#!/bin/bash
# How fast zyk-capture records: S seconds of the run (default 30) to .mp4,
# .webm, .mkv and .gif at their default sizes, each R times (default 3) in
# turn so that they share the machine's load alike, with the wall seconds,
# the CPU seconds of zyk-capture and ffmpeg together, how many times faster
# than real time (min / median / max), the file's size, and for the lossy
# videos PSNR and SSIM against the lossless frames (the .mkv of the same run
# scaled by repeating pixels, measured by ffmpeg's own filters, in RGB).
#
#   bench/capture_speed.sh [--capture PATH] [--seconds S] [--runs R]
set -u

usage() {
    cat <<'EOF'
usage: bench/capture_speed.sh [--capture PATH] [--seconds S] [--runs R]
Records S seconds of the run (default: 30, at the clock 21:13:09.51) with
zyk-capture to .mp4, .webm, .mkv and .gif, R times each (default: 3), and
prints for each the wall and CPU seconds and how many times faster than
real time (min / median / max), the file's size and the picture's, and for
.mp4 and .webm their PSNR and SSIM against the lossless frames.

  --capture PATH  the zyk-capture to run (default: build/zyk-capture)
  --seconds S     the length of the recorded run
  --runs R        how many times each format is recorded
  --help          this text
  --version       the version
EOF
}
. "$(dirname "$0")/../tools/lib/print_version.sh"
. "$(dirname "$0")/../tools/lib/command_line.sh"
. "$(dirname "$0")/lib/bench_options.sh"
version() { print_version capture_speed.sh "$(dirname "$0")/.."; }
program_name=capture_speed.sh

capture="$(dirname "$0")/../build/zyk-capture"
seconds=30
runs=3
program="$capture"
read_bench_options --capture "$@"
capture="$program"
[ -x "$capture" ] || { echo "no zyk-capture at $capture (build it first)" >&2; exit 1; }

work=$(mktemp -d /tmp/zyk-capture-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
kinds="mp4 webm mkv gif"

# One recording: "wall user system" seconds appended to $work/KIND.times.
record() {
    local kind=$1 option=--video out="$work/run.$1" timing
    [ "$kind" = gif ] && option=--gif
    # bash's time: wall clock, and the CPU of the process and its children.
    TIMEFORMAT='%R %U %S'
    timing=$( { time "$capture" --clock 21:13:09.51 "$option" "$out" --seconds "$seconds" >/dev/null 2>"$work/err"; } 2>&1)
    [ -s "$out" ] || { echo "$kind: capture failed: $(cat "$work/err")" >&2; exit 1; }
    echo "$timing" >>"$work/$kind.times"
}

# Side by side: run k of every format before run k+1 of any.
for ((k = 1; k <= runs; k++)); do
    for kind in $kinds; do
        record "$kind"
        # The last run's files stay, for their sizes and quality.
        [ "$k" -lt "$runs" ] && rm -f "$work/run.$kind"
    done
done

# PSNR and SSIM of a lossy video against the .mkv's frames at its size,
# frame by frame in order (their containers keep times differently).
quality() {
    local size=$1 video=$2
    ffmpeg -v info -i "$video" -i "$work/run.mkv" -lavfi \
        "[0:v]settb=1/100,setpts=N,scale=in_color_matrix=bt709:in_range=tv,format=gbrp[a];
         [1:v]settb=1/100,setpts=N,scale=${size/x/:}:flags=neighbor,format=gbrp[b];
         [a]split[a1][a2];[b]split[b1][b2];[a1][b1]psnr;[a2][b2]ssim" -f null - 2>&1 |
        awk '/PSNR/ { for (i = 1; i <= NF; i++) if ($i ~ /^average:/) { sub("average:", "", $i); p = $i } }
             /SSIM/ { for (i = 1; i <= NF; i++) if ($i ~ /^All:/) { sub("All:", "", $i); s = $i } }
             END { printf "%.2f %.4f", p, s }'
}

printf '%-6s %-9s %-19s %-16s %-19s %10s %8s %7s\n' file size "wall s" "CPU s" "x real time" bytes "PSNR dB" SSIM || exit 1
for kind in $kinds; do
    out="$work/run.$kind"
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$out" 2>/dev/null)
    measured="-- --"
    if [ "$kind" = mp4 ] || [ "$kind" = webm ]; then measured=$(quality "$size" "$out"); fi
    sort -n "$work/$kind.times" | awk -v k="$kind" -v sz="$size" -v s="$seconds" -v bytes="$(stat -c %s "$out")" \
        -v q="$measured" '
        { wall[NR] = $1; cpu[NR] = $2 + $3 }
        function median(v) { return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
        END {
            n = NR
            for (i = 2; i <= n; i++)  # sorted in place; the walls came sorted
                for (j = i; j > 1 && cpu[j - 1] > cpu[j]; j--) { t = cpu[j]; cpu[j] = cpu[j - 1]; cpu[j - 1] = t }
            split(q, quality, " ")
            printf "%-6s %-9s %5.1f / %5.1f / %5.1f %4.1f / %4.1f / %4.1f %5.1f / %5.1f / %5.1f %10d %8s %7s\n",
                k, sz, wall[1], median(wall), wall[n], cpu[1], median(cpu), cpu[n],
                s / wall[n], s / median(wall), s / wall[1], bytes, quality[1], quality[2]
        }' || exit 1
done
