# What the self-tests of the tree checks share, sourced with the check to
# run in $check: a fixture tree in $tmp, removed at the end, and $fails.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

# put FILE LINE...: writes a file of the fixture tree.
put() {
    f=$tmp/$1
    shift
    mkdir -p "$(dirname "$f")"
    printf '%s\n' "$@" >"$f"
}

# expect_named WHAT PATTERN [ARG...]: the check, run with ARGs on the tree as
# it stands, fails with a line that matches PATTERN (a grep pattern).
expect_named() {
    what=$1
    pattern=$2
    shift 2
    if out=$("$check" "$@" "$tmp" 2>&1); then
        echo "not caught: $what"
        fails=1
    elif ! printf '%s\n' "$out" | grep -q "$pattern"; then
        echo "$what: the check does not name it as $pattern:"
        echo "$out"
        fails=1
    fi
}
