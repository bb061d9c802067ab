# SPDX-License-Identifier: MIT
# Sourced by the checks that compare the tool's --help with its documentation.
#
# normalized: an entry's head as both sides are compared, one per line on
# standard input: its first word as written, the rest (operands, an option's
# argument) in capitals; "-f, --file PATH" becomes "-f" and "--file PATH". Sorted,
# each once, empty lines dropped.
normalized() {
    sed -E 's/^(-[^-]), /\1\n/' | awk 'NF { head = $1; $1 = ""; print head toupper($0) }' | sort -u
}

# help_heads TOOL DIR: the heads of the "Commands:" and "Options" sections of
# TOOL --help, normalized, into DIR/help-commands and DIR/help-options. An
# entry's head starts two spaces in (an option without a short name six, lined up
# after "-x, ") and ends at the two spaces before its help; its further lines are
# indented to the help column. Fails when --help does.
help_heads() {
    local tool=$1 dir=$2 section
    if ! "$tool" --help >"$dir/help"; then
        echo "FAIL: $tool --help failed" >&2
        return 1
    fi
    for section in Commands: Options; do
        awk -v section="$section" '
            index($0, section) == 1 { inside = 1; next }
            inside && $0 == "" { exit }
            inside && /^(  |      )[^ ]/ { sub(/^ +/, ""); sub(/  .*/, ""); print }
        ' "$dir/help" | normalized >"$dir/help-$([[ $section == Commands: ]] && echo commands || echo options)"
    done
}
