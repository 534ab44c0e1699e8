# Sourced by the project's scripts for their --version: the one version
# number, in project() in CMakeLists.txt at the tree's root.
#
# print_version NAME ROOT prints "NAME 1.0.0", or says why not and returns 1.
print_version() {
    local number
    number=$(sed -n 's/^project(zyk VERSION \([0-9.]*\).*/\1/p' "$2/CMakeLists.txt") && [ -n "$number" ] ||
        { echo "$1: no version in $2/CMakeLists.txt" >&2; return 1; }
    printf '%s %s\n' "$1" "$number"
}
