# The head of every end-to-end script, sourced first; brings the desktop helpers too.
#   program PATH USAGE       the path, when it names an executable; else the script fails
#   editor_from PATH USAGE   sets $editor to the layout editor's path; without one
#                            the script is skipped
#   begin_test NAME VAR...   the scratch folder $work (NAME in its name); at exit the
#                            processes whose PIDs the variables hold are ended in that order,
#                            after undo_at_exit when the script defines it, and the folder
#                            goes (it is kept, and named, when ORVANTA_E2E_KEEP is set)

# shellcheck source=lib/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

program() {
    [[ -n $1 ]] || { echo "usage: $2" >&2; exit 1; }
    [[ -x $1 ]] || { echo "FAIL: $1 is not an executable" >&2; exit 1; }
    echo "$1"
}

editor_from() {
    if [[ -z $1 ]]; then
        echo "SKIP: no OrvantaLayout given"
        exit 0
    fi
    editor=$(program "$1" "$2")
}

begin_test() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    shift
    ended_at_exit=("$@")
    local name
    for name in "$@"; do
        printf -v "$name" '%s' ""
    done
    trap end_test EXIT
    trap 'exit 1' INT TERM
}

end_test() {
    declare -F undo_at_exit >/dev/null && undo_at_exit
    local name pids=()
    for name in "${ended_at_exit[@]}"; do
        pids+=("${!name}")
    done
    end_processes "${pids[@]}"
    if [[ -n ${ORVANTA_E2E_KEEP:-} ]]; then
        echo "kept $work"
    else
        rm -rf "$work"
    fi
}
