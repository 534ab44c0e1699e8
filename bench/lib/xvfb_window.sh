# Sourced by the window benchmarks: a private X server (Xvfb) and zyk's
# window on it, and the figures of a ZYK_STATS file.
#
# start_xvfb WORK      starts Xvfb at 1920x1080, exports DISPLAY, sets xvfb_pid
# find_zyk_window PID  prints the id of zyk's visible window, or nothing when
#                      zyk PID ended first or a minute passed
# stat_value KEY FILE  prints the value of KEY in a ZYK_STATS file
# begin_xvfb_bench NAME  makes a private folder $work and starts Xvfb in it;
#                      at exit both go, with the zyk of $zyk_pid
# cpu_ticks PID        prints utime + stime of a process, in clock ticks
# end_zyk WINDOW PID   ends the run with Esc, then zyk on its end screen with
#                      Esc again, as a person does; waits, and returns its code
# timed_zyk_run LABEL STATS [ARG...]  runs $zyk with ARGs for $seconds, its
#                      ZYK_STATS in STATS and its stderr in $work/err.LABEL,
#                      and ends it with end_zyk; false, saying why, when no
#                      window came or zyk did not end with 0

start_xvfb() {
    # Xvfb picks a free display and writes its number once it accepts clients.
    exec 3>"$1/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$1/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    use_display "$1/display" "$1/xvfb.log" Xvfb
}

# use_display FILE LOG NAME: waits (30 s at most) until the X server NAME
# has written its display number to FILE, and points DISPLAY at it; false,
# with the server's LOG, when it never did.
use_display() {
    for _ in $(seq 600); do
        [ -s "$1" ] && break
        sleep 0.05
    done
    [ -s "$1" ] || { echo "$3 did not start:" >&2; cat "$2" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$1")"
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

find_zyk_window() {
    local window=
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name '^ZYK$' 2>/dev/null | head -n1)
        [ -n "$window" ] && break
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    printf '%s' "$window"
}

stat_value() { awk -v k="$1" '$1 == k { $1 = ""; sub(/^ /, ""); print }' "$2"; }

begin_xvfb_bench() {
    work=$(mktemp -d "/tmp/zyk-$1-bench-XXXXXX")
    xvfb_pid=
    zyk_pid=
    trap end_xvfb_bench EXIT
    start_xvfb "$work"
}

end_xvfb_bench() {
    [ -n "$zyk_pid" ] && kill "$zyk_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}

end_zyk() {
    xdotool windowfocus --sync "$1" key Escape
    # A press while the run is still ending is the run's; one after it ends
    # the end screen.
    for _ in $(seq 100); do
        # Ended: gone, or a zombie waiting for the wait below.
        grep -qs '^State:[[:space:]]*[^Z]' "/proc/$2/status" || break
        sleep 0.1
        xdotool windowfocus --sync "$1" key Escape 2>/dev/null
    done
    wait "$2"
}

cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

timed_zyk_run() {
    local label=$1 stats=$2
    shift 2
    rm -f "$stats"
    ZYK_STATS=$stats "$zyk" "$@" </dev/null >/dev/null 2>"$work/err.$label" &
    zyk_pid=$!
    local window
    window=$(find_zyk_window "$zyk_pid")
    [ -n "$window" ] || { echo "$label: no window" >&2; cat "$work/err.$label" >&2; return 1; }
    sleep "$seconds"
    end_zyk "$window" "$zyk_pid"
    local code=$?
    zyk_pid=
    [ "$code" = 0 ] || { echo "$label: zyk ended with $code" >&2; return 1; }
}
