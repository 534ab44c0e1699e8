# Sourced by the benchmarks that run one program for N seconds, R times.
#
# read_bench_options OPTION "$@" reads --help, --version, OPTION PATH (the
# program to run, into $program), --seconds N (into $seconds) and, where
# $runs is set beforehand, --runs R (into $runs), each once. The script
# defines usage, version and $program_name, and sources
# tools/lib/command_line.sh, first.
read_bench_options() {
    local option=$1
    shift
    while [ $# -gt 0 ]; do
        case "$1" in
        --help | -h) usage || exit 1; exit 0 ;;
        --version) version || exit 1; exit 0 ;;
        --*) first_time "$1" || usage_error "$1 given twice" ;;&
        "$option") [ $# -ge 2 ] || usage_error "$option takes a path"; program="$2"; shift 2 ;;
        --seconds)
            [ $# -ge 2 ] && is_seconds "$2" 3600 || usage_error "--seconds takes a number of seconds up to 3600"
            seconds="$2"; shift 2 ;;
        --runs)
            [ -n "${runs:-}" ] || unknown "$1"
            [ $# -ge 2 ] && is_whole "$2" 1 99 || usage_error "--runs takes 1 to 99"
            runs="$2"; shift 2 ;;
        *) unknown "$1" ;;
        esac
    done
}
