#!/bin/bash
# How evenly zyk's window moves at each --refresh, on a private X server
# (Xvfb). For each picture the window presented, how many of the intro's
# frames it moved on from the one before: the intro's frames a second,
# pictures a second, the advance most pictures have, and the judder (the
# share of pictures whose advance differs from that one), all from ZYK_STATS
# (platform/live_run/run_stats.h), from one second into the run to its end.
#
#   bench/window_smoothness.sh [--zyk PATH] [--seconds N] [--runs N]
#
# Xvfb has no refresh of its own: SDL reports none, so there `display` keeps
# the VGA's rate, and every frame is presented as it comes. The last column
# is therefore a model, not a measurement: the judder that a 60 Hz screen
# would show, sampling a steady run at the frame rate measured (at 70.086
# frames a second, one refresh in six moves on two frames). Needs Xvfb and
# xdotool.
set -u

usage() {
    cat <<'EOF_USAGE'
usage: bench/window_smoothness.sh [--zyk PATH] [--seconds N] [--runs N]
Runs zyk's window on a private X server (Xvfb) at each --refresh (the
default, vga, display, 60, 72), N runs each, and prints the intro's frames
a second, pictures a second and the judder (min / median / max), with the
judder a 60 Hz screen would show at that frame rate. Needs Xvfb and xdotool.

  --zyk PATH   the zyk to run (default: build/zyk)
  --seconds N  how long each run is measured (default: 5)
  --runs N     runs of each (default: 3)
  --help       this text
  --version    the version
EOF_USAGE
}
. "$(dirname "$0")/../tools/lib/print_version.sh"
. "$(dirname "$0")/../tools/lib/command_line.sh"
. "$(dirname "$0")/lib/bench_options.sh"
. "$(dirname "$0")/lib/xvfb_window.sh"
version() { print_version window_smoothness.sh "$(dirname "$0")/.."; }
program_name=window_smoothness.sh

zyk="$(dirname "$0")/../build/zyk"
seconds=5
runs=3
program="$zyk"
read_bench_options --zyk "$@"
zyk="$program"
[ -x "$zyk" ] || { echo "no zyk at $zyk (build it first)" >&2; exit 1; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "needs Xvfb and xdotool (apt-get install xvfb xdotool)" >&2; exit 1; }

begin_xvfb_bench smoothness || exit 1

# One run: zyk with the arguments given; appends "frame_rate picture_rate
# advance judder refresh" to $work/figures.LABEL and keeps its stderr.
measure() {
    local label=$1 stats="$work/stats"
    shift
    timed_zyk_run "$label" "$stats" "$@" || return 1
    echo "$(stat_value frame_rate "$stats") $(stat_value picture_rate "$stats") $(stat_value advance "$stats")" \
        "$(stat_value judder "$stats") $(stat_value refresh "$stats")" >>"$work/figures.$label"
}

printf '%-15s %-8s %-26s %-26s %-8s %-20s %s\n' "--refresh" "paced at" "frames/s min/med/max" \
    "pictures/s min/med/max" "advance" "judder min/med/max" "60 Hz screen (model)" || exit 1
report() {  # label: min / median / max of each figure over the runs
    sort -n "$work/figures.$1" | awk -v label="$1" -v s="$seconds" '
        { f[NR] = $1; p[NR] = $2; a[$3]++; j[NR] = $4; r = $5 }
        function mmm(v, n,   i, k, t, w) {  # min / median / max of v[1..n]
            for (i = 1; i <= n; i++) w[i] = v[i]
            for (i = 2; i <= n; i++) for (k = i; k > 1 && w[k - 1] > w[k]; k--) { t = w[k]; w[k] = w[k - 1]; w[k - 1] = t }
            return sprintf("%s / %s / %s", w[1], (n % 2 ? w[(n + 1) / 2] : (w[n / 2] + w[n / 2 + 1]) / 2), w[n])
        }
        END {
            advance = ""
            for (k in a) advance = advance (advance == "" ? "" : ",") k
            # A 60 Hz screen showing, at each refresh, the newest frame of a
            # steady run at the median rate: the share of refreshes that
            # move on by another number of frames than most do.
            for (i = 1; i <= NR; i++) w[i] = f[i]
            for (i = 2; i <= NR; i++) for (k = i; k > 1 && w[k - 1] > w[k]; k--) { t = w[k]; w[k] = w[k - 1]; w[k - 1] = t }
            rate = NR % 2 ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2
            ticks = int(60 * s)
            for (t = 0; t < ticks; t++) { d = int((t + 1) * rate / 60) - int(t * rate / 60); c[d]++ }
            most = 0
            for (d in c) if (c[d] > most) most = c[d]
            printf "%-15s %-8s %-26s %-26s %-8s %-20s %.4f\n", label, r, mmm(f, NR), mmm(p, NR), advance, mmm(j, NR),
                (ticks - most) / ticks
        }' || exit 1
}

for choice in default vga display 60 72; do
    args=()
    [ "$choice" = default ] || args=(--refresh "$choice")
    for _ in $(seq "$runs"); do measure "$choice" "${args[@]}" || exit 1; done
    report "$choice"
done
echo "$runs runs of ${seconds} s each; figures from one second in." || exit 1
said=$(sort -u "$work/err.display")
echo "Xvfb's screen rate as SDL reports it: ${said:-known (display followed it)}" || exit 1
