#!/bin/bash
# zyk's window on a private X server (Xvfb): the frame rate it keeps and the
# CPU it takes, for each way it can draw. frames/s is the frames presented
# over the time from the present one second in to the last; late, the frames that
# came more than one frame after their retrace was due.
#
#   bench/window_pacing.sh [--zyk PATH] [--seconds N]
#
# huge-window is the first way at 20000x20000, the screen showing its middle:
# the size of the window must not change the pace.
#
# Each run: zyk with ZYK_STATS=file (zyk writes its frame count, the run's
# length, the pictures that came more than a frame late and the longest gap
# between two presented pictures; see platform/live_run/run_stats.h), CPU
# from /proc/PID/stat (utime + stime) over N seconds of wall time once the
# window shows, for zyk and for Xvfb; then Esc ends it, and Esc again its end
# screen. Needs Xvfb and xdotool.
set -u

usage() {
    cat <<'EOF'
usage: bench/window_pacing.sh [--zyk PATH] [--seconds N]
Runs zyk's window on a private X server (Xvfb) for N seconds (default: 10)
in each way it can draw and prints the frame rate it keeps, the frames that
came late and the CPU that zyk and Xvfb take. Needs Xvfb and xdotool.

  --zyk PATH   the zyk to run (default: build/zyk)
  --seconds N  how long each run is measured
  --help       this text
  --version    the version
EOF
}
. "$(dirname "$0")/../tools/lib/print_version.sh"
. "$(dirname "$0")/../tools/lib/command_line.sh"
. "$(dirname "$0")/lib/bench_options.sh"
. "$(dirname "$0")/lib/xvfb_window.sh"
version() { print_version window_pacing.sh "$(dirname "$0")/.."; }
program_name=window_pacing.sh

zyk="$(dirname "$0")/../build/zyk"
seconds=10
program="$zyk"
read_bench_options --zyk "$@"
zyk="$program"
[ -x "$zyk" ] || { echo "no zyk at $zyk (build it first)" >&2; exit 1; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "needs Xvfb and xdotool (apt-get install xvfb xdotool)" >&2; exit 1; }

begin_xvfb_bench window || exit 1

ticks=$(getconf CLK_TCK)

printf '%-16s %8s %9s %10s %6s %8s %9s %9s  %s\n' \
    drawing frames seconds "frames/s" late "gap ms" "zyk CPU" "Xvfb CPU" "how it drew" || exit 1
run() {  # label, SDL_RENDER_DRIVER, and a window size (WxH) to set, moved to show the picture's middle
    local label=$1 renderer=$2 size=${3:-} stats="$work/stats.$1"
    SDL_RENDER_DRIVER=$renderer ZYK_STATS=$stats "$zyk" </dev/null >/dev/null 2>"$work/zyk.err" &
    zyk_pid=$!
    local window
    window=$(find_zyk_window "$zyk_pid")
    [ -n "$window" ] || { echo "$label: no window" >&2; cat "$work/zyk.err" >&2; return; }
    if [ -n "$size" ]; then
        local w=${size%x*} h=${size#*x}
        xdotool windowsize --sync "$window" "$w" "$h"
        xdotool windowmove --sync -- "$window" "$(((960 - w) / 2))" "$(((540 - h) / 2))"
    fi
    local t0 z0 x0 t1 z1 x1
    t0=$(date +%s.%N); z0=$(cpu_ticks "$zyk_pid"); x0=$(cpu_ticks "$xvfb_pid")
    sleep "$seconds"
    t1=$(date +%s.%N); z1=$(cpu_ticks "$zyk_pid"); x1=$(cpu_ticks "$xvfb_pid")
    end_zyk "$window" "$zyk_pid"
    local code=$?
    zyk_pid=
    [ "$code" = 0 ] || echo "$label: zyk ended with $code" >&2
    awk -v label="$label" -v r="$(stat_value frames "$stats")" -v s="$(stat_value seconds "$stats")" -v rate="$(stat_value picture_rate "$stats")" \
        -v late="$(stat_value late_frames "$stats")" -v gap="$(stat_value longest_gap_ms "$stats")" \
        -v how="$(stat_value drawing "$stats")" -v t0="$t0" -v t1="$t1" \
        -v z="$((z1 - z0))" -v x="$((x1 - x0))" -v hz="$ticks" 'BEGIN {
            wall = t1 - t0
            printf "%-16s %8d %9.3f %10.3f %6d %8.1f %8.1f%% %8.1f%%  %s\n",
                label, r, s, rate, late, gap, 100 * z / hz / wall, 100 * x / hz / wall, how
        }' || exit 1
}
run as-chosen ""
run sdl-opengl opengl
run huge-window "" 20000x20000
echo "VGA retrace rate 70.086 Hz; CPU is per cent of one core over ${seconds} s once the window shows." || exit 1
