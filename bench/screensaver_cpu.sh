#!/bin/bash
# zyk as a screensaver in the root window of a private X server (Xvfb,
# 1920x1080): the CPU it takes and the X server's, over N seconds once the
# picture shows, in R runs, with their min / median / max. CPU from
# /proc/PID/stat (utime + stime); SIGTERM ends each run, as the daemon does.
#
#   bench/screensaver_cpu.sh [--zyk PATH] [--seconds N] [--runs R]
set -u

usage() {
    cat <<'EOF2'
usage: bench/screensaver_cpu.sh [--zyk PATH] [--seconds N] [--runs R]
Runs zyk --root on a private X server (Xvfb, 1920x1080) R times (default:
3) for N seconds each (default: 10) and prints the CPU that zyk and Xvfb
take, each run and min / median / max. Needs Xvfb.

  --zyk PATH   the zyk to run (default: build/zyk)
  --seconds N  how long each run is measured
  --runs R     how many runs
  --help       this text
  --version    the version
EOF2
}
. "$(dirname "$0")/../tools/lib/print_version.sh"
. "$(dirname "$0")/../tools/lib/command_line.sh"
. "$(dirname "$0")/lib/bench_options.sh"
. "$(dirname "$0")/lib/xvfb_window.sh"
version() { print_version screensaver_cpu.sh "$(dirname "$0")/.."; }
program_name=screensaver_cpu.sh

zyk="$(dirname "$0")/../build/zyk"
seconds=10
runs=3
program="$zyk"
read_bench_options --zyk "$@"
zyk="$program"
[ -x "$zyk" ] || { echo "no zyk at $zyk (build it first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)" >&2; exit 1; }

begin_xvfb_bench screensaver || exit 1

ticks=$(getconf CLK_TCK)

printf '%-4s %9s %9s\n' run "zyk CPU" "Xvfb CPU" || exit 1
for run in $(seq "$runs"); do
    XSCREENSAVER_WINDOW= "$zyk" --root </dev/null >/dev/null 2>"$work/zyk.err" &
    zyk_pid=$!
    sleep 1  # past the start-up, which is no part of the steady cost
    kill -0 "$zyk_pid" 2>/dev/null || { echo "zyk ended:" >&2; cat "$work/zyk.err" >&2; exit 1; }
    t0=$(date +%s.%N); z0=$(cpu_ticks "$zyk_pid"); x0=$(cpu_ticks "$xvfb_pid")
    sleep "$seconds"
    t1=$(date +%s.%N); z1=$(cpu_ticks "$zyk_pid"); x1=$(cpu_ticks "$xvfb_pid")
    kill -TERM "$zyk_pid"
    wait "$zyk_pid"
    code=$?
    zyk_pid=
    [ "$code" = 0 ] || echo "run $run: zyk ended with $code" >&2
    awk -v run="$run" -v t0="$t0" -v t1="$t1" -v z="$((z1 - z0))" -v x="$((x1 - x0))" -v hz="$ticks" 'BEGIN {
        wall = t1 - t0
        printf "%-4s %8.1f%% %8.1f%%\n", run, 100 * z / hz / wall, 100 * x / hz / wall
    }' | tee -a "$work/figures" || exit 1
done
sort_column() { awk -v c="$1" '{ sub(/%/, "", $c); print $c }' "$work/figures" | sort -g; }
summary() {  # min / median / max of a column
    sort_column "$1" | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f / %.1f / %.1f", v[1], m, v[NR] }'
}
echo "zyk CPU min / median / max: $(summary 2) %; Xvfb: $(summary 3) %" || exit 1
echo "CPU is per cent of one core over ${seconds} s of each run, zyk --root on a 1920x1080 root window." || exit 1
