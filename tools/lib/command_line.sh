# Sourced by the project's bash scripts: usage errors worded as every
# program of ours words them, and numbers read as every program of ours
# reads them (platform/command_line/strict_numbers.h), decimal digits only and in
# range, and each option given once.

# usage_error MESSAGE: what is wrong, on one line, and where the usage is,
# on standard error; exit code 2. $program_name names the script.
usage_error() {
    printf "%s: %s\nTry '%s --help'.\n" "$program_name" "$1" "$program_name" >&2
    exit 2
}

# unknown ARGUMENT: the usage error for an argument the script does not
# take, an option when it starts with a dash.
unknown() {
    case $1 in
    -?*) usage_error "unknown option '$1'" ;;
    *) usage_error "unknown argument '$1'" ;;
    esac
}

# is_seconds TEXT MOST: digits with at most one point between digits, more
# than 0 and no more than MOST.
is_seconds() {
    local LC_ALL=C
    [[ $1 =~ ^[0-9]{1,9}(\.[0-9]{1,6})?$ ]] && [[ ! $1 =~ ^0+(\.0+)?$ ]] &&
        awk -v s="$1" -v most="$2" 'BEGIN { exit !(s + 0 <= most + 0) }'
}

# is_whole TEXT LOW HIGH: digits only, from LOW to HIGH.
is_whole() {
    local LC_ALL=C
    [[ $1 =~ ^[0-9]{1,9}$ ]] && [ "$((10#$1))" -ge "$2" ] && [ "$((10#$1))" -le "$3" ]
}

# first_time OPTION: true the first time the script is given OPTION.
options_seen=" "
first_time() {
    [[ $options_seen != *" $1 "* ]] || return 1
    options_seen="$options_seen$1 "
}
