#!/bin/bash
# zyk's window on a screen that states its refresh: Xorg's dummy driver
# (harness/xorg/xorg-dummy) with cvt's 1280x1024 modes. For each mode and
# --refresh, and both ways of drawing, the pace zyk takes and what it kept:
# frames a second over the whole run (the frames over the run's seconds,
# from ZYK_STATS) and over the pictures presented from a second in, the
# share off the pace, and the judder against the screen (display_judder:
# pictures not presented the usual number of refreshes after the last). Then
# how long a change of mode, 60 to 70 Hz with xrandr while zyk runs, takes
# to reach the pace (from ZYK_PACE_LOG, on the steady clock).
#
#   bench/dummy_screen_pacing.sh [--zyk PATH] [--seconds N] [--runs N]
#
# A zyk from before ZYK_PACE_LOG and display_judder gives "-" for them.
# Needs Xorg's dummy driver, xdotool, xrandr and python3.
set -u

usage() {
    cat <<'EOF_USAGE'
usage: bench/dummy_screen_pacing.sh [--zyk PATH] [--seconds N] [--runs N]
Runs zyk's window on Xorg's dummy driver in each mode and --refresh (N runs
of N seconds each) and prints the pace taken, the frames a second kept, the
share off the pace and the judder against the screen (min / median / max),
then how long a mode change from 60 to 70 Hz takes to reach the pace.
Needs Xorg's dummy driver, xdotool, xrandr and python3.

  --zyk PATH   the zyk to run (default: build/zyk)
  --seconds N  how long each run is measured (default: 5)
  --runs N     runs of each (default: 3)
  --help       this text
  --version    the version
EOF_USAGE
}
here=$(dirname "$0")
. "$here/../tools/lib/print_version.sh"
. "$here/../tools/lib/command_line.sh"
. "$here/lib/bench_options.sh"
. "$here/lib/xvfb_window.sh"
version() { print_version dummy_screen_pacing.sh "$here/.."; }
program_name=dummy_screen_pacing.sh

zyk="$here/../build/zyk"
seconds=5
runs=3
program="$zyk"
read_bench_options --zyk "$@"
zyk="$program"
[ -x "$zyk" ] || { echo "no zyk at $zyk (build it first)" >&2; exit 1; }
for tool in Xorg xdotool xrandr python3; do
    command -v "$tool" >/dev/null ||
        { echo "needs $tool (tools/install-packages installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/zyk-dummy-screen-bench-XXXXXX)
xorg_pid=
zyk_pid=
end_bench() {
    [ -n "$zyk_pid" ] && kill "$zyk_pid" 2>/dev/null
    [ -n "$xorg_pid" ] && kill "$xorg_pid" 2>/dev/null
    rm -rf "$work"
}
trap end_bench EXIT

# One server with every mode; each case sets its own.
exec 3>"$work/display"
"$here/../harness/xorg/xorg-dummy" "$work" 3 60 70 72 75 120 140 144 240 >"$work/xorg.out" 2>&1 &
xorg_pid=$!
exec 3>&-
use_display "$work/display" "$work/xorg.out" Xorg || exit 1

set_mode() { xrandr --output DUMMY0 --mode "1280x1024_$1.00"; }
now() { python3 -c 'import time; print("%.6f" % time.clock_gettime(time.CLOCK_MONOTONIC))'; }
# A fraction "N/D" (or hertz) as hertz to three decimals; "-" stays.
hz() { awk -v f="$1" 'BEGIN { if (f == "" || f == "-") { print "-"; exit } n = split(f, p, "/");
    printf "%.3f\n", n == 2 ? p[1] / p[2] : p[1] }'; }

# One run: appends "frames/s presented/s pace display display_judder judder
# drawing" to $work/figures.LABEL.
measure() {
    local label=$1 renderer=$2 stats="$work/stats"
    shift 2
    SDL_RENDER_DRIVER=$renderer timed_zyk_run "$label" "$stats" "$@" || return 1
    local pace display
    pace=$(stat_value refresh_exact "$stats")
    [ -n "$pace" ] || pace=$(stat_value refresh "$stats")
    display=$(stat_value display_refresh "$stats")
    awk -v f="$(stat_value frames "$stats")" -v s="$(stat_value seconds "$stats")" \
        -v p="$(stat_value frame_rate "$stats")" -v pace="$(hz "$pace")" -v display="$(hz "${display:--}")" \
        -v dj="$(stat_value display_judder "$stats")" -v j="$(stat_value judder "$stats")" \
        -v how="$(stat_value drawing "$stats" | cut -d' ' -f1-2)" \
        'BEGIN { printf "%.4f %.4f %s %s %s %s %s\n", f / s, p, pace, display, dj == "" ? "-" : dj, j, how }' \
        >>"$work/figures.$label"
}

printf '%-6s %-9s %-8s %-8s %-27s %-8s %-10s %-21s %-7s %s\n' mode --refresh drawing "paced at" \
    "frames/s min/med/max" "off pace" "presented" "screen judder" judder "screen stated" || exit 1
report() {  # label mode refresh: min / median / max over the runs
    sort -n "$work/figures.$1" | awk -v label="$1" -v mode="$2" -v refresh="$3" '
        { f[NR] = $1; p[NR] = $2; pace = $3; display = $4; dj[NR] = $5; j[NR] = $6; how = $7 " " $8 }
        function sorted(v, n,   i, k, t) {
            for (i = 2; i <= n; i++) { t = v[i]; for (k = i - 1; k >= 1 && v[k] > t; k--) v[k + 1] = v[k]; v[k + 1] = t }
        }
        END {
            n = NR
            sorted(f, n); sorted(p, n); sorted(j, n)
            if (dj[1] != "-") sorted(dj, n)
            m = int((n + 1) / 2)
            off = pace > 0 ? 100 * (f[m] / pace - 1) : 0
            draw = how ~ /^window surface/ ? "surface" : "opengl"
            printf "%-6s %-9s %-8s %-8s %8.4f/%8.4f/%8.4f %+7.3f%% %-10.4f %-21s %-7s %s\n", mode, refresh, draw, pace,
                f[1], f[m], f[n], off, p[m], dj[1] == "-" ? "-" : sprintf("%.4f/%.4f/%.4f", dj[1], dj[m], dj[n]),
                sprintf("%.4f", j[m]), display
        }' || exit 1
}

case_run() {  # mode refresh renderer: every run of one case, then its line
    local mode=$1 refresh=$2 renderer=$3 label="$1.$2.$3"
    local arguments=()
    [ "$refresh" = default ] || arguments=(--refresh "$refresh")
    set_mode "$mode" || exit 1
    local r
    for r in $(seq "$runs"); do measure "$label" "$renderer" "${arguments[@]}" || exit 1; done
    report "$label" "$mode" "$refresh"
}

case_run 60 display "" || exit 1
case_run 60 default "" || exit 1
case_run 60 60 "" || exit 1
case_run 70 default "" || exit 1
case_run 72 default "" || exit 1
case_run 72 default opengl || exit 1
case_run 75 default "" || exit 1
case_run 75 display "" || exit 1
case_run 120 default "" || exit 1
case_run 120 display "" || exit 1
case_run 140 default "" || exit 1
case_run 144 default "" || exit 1
case_run 144 default opengl || exit 1
case_run 240 display "" || exit 1

# A change of mode: zyk at its default on the 60 Hz mode, then xrandr to
# 70 Hz; the time from xrandr's start to zyk's new pace.
echo
printf '%-28s %-30s %s\n' "60 -> 70 Hz, default" "pace taken after, min/med/max" "pace at the end" || exit 1
for r in $(seq "$runs"); do
    set_mode 60 || exit 1
    rm -f "$work/pace" "$work/stats"
    ZYK_PACE_LOG="$work/pace" ZYK_STATS="$work/stats" "$zyk" </dev/null >/dev/null 2>"$work/err.change" &
    zyk_pid=$!
    window=$(find_zyk_window "$zyk_pid")
    [ -n "$window" ] || { echo "mode change: no window" >&2; cat "$work/err.change" >&2; exit 1; }
    sleep 1
    before=$(now)
    set_mode 70 || exit 1
    for _ in $(seq 100); do
        [ -s "$work/pace" ] && [ "$(wc -l <"$work/pace")" -ge 2 ] && break
        sleep 0.05
    done
    end_zyk "$window" "$zyk_pid"
    zyk_pid=
    taken=$(awk 'NR == 2 { print $1 }' "$work/pace" 2>/dev/null)
    if [ -n "$taken" ]; then
        awk -v a="$before" -v b="$taken" 'BEGIN { printf "%.1f\n", 1000 * (b - a) }' >>"$work/change.ms"
    else
        echo "-" >>"$work/change.ms"
    fi
    stat_value refresh "$work/stats" >>"$work/change.pace"
done
sort -n "$work/change.ms" | awk -v last="$(tail -n1 "$work/change.pace")" '
    { v[NR] = $1 }
    END { m = int((NR + 1) / 2)
          printf "%-28s %-30s %s Hz\n", "", v[1] == "-" ? "not taken" : v[1] " / " v[m] " / " v[NR] " ms", last }' ||
    exit 1
echo "Frames/s: the run's frames over its seconds; presented: over the pictures from a second in." || exit 1
