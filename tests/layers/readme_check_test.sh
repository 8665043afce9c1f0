#!/bin/sh
# readme_check_test.sh README_CHECK: the README check on small READMEs. A
# line that ends with another status than the README shows fails the check,
# which names its line, whether the line runs in a sandbox shell, on the host
# or in a by-hand session; the set-up block is not run, and a README whose
# lines all do as shown passes. A failed bundle line is shown with the
# collectors' logs and the output of the task that failed.
set -u
check=$1
. "$(dirname "$0")/check_util.sh"

put README.md '# T' '' 'Set-up:' '' '    make no-such-target' '' 'Views:' '' \
    '    tarvok -V' '    n=$(cardemu ctl cards | wc -l); [ "$n" = 2 ]' '    tarvok no-such-verb    # refused (exit status 255)' '' \
    'By hand:' '' '    emu/sandbox --cards 0 -- bash' "    echo one \\" '      two' '    exit'
if ! out=$("$check" "$tmp" 2>&1); then
    echo "a README that does as it shows fails the check:"
    echo "$out"
    fails=1
fi

put README.md '# T' '' '    true' "    sh -c 'exit 3'" '    true'
expect_named "a failing line in a sandbox shell" "README.md line 3 .*line 4: exit status 3, the README gives 0"

put README.md '# T' '' '    true' '' 'Then:' '' '    tarvok -V    # (exit status 255)'
expect_named "a line that succeeds where the README shows a failure" "line 7: exit status 0, the README gives 255"

put README.md '# T' '' '    emu/sandbox --cards 0 -- sh -c "exit 4"'
expect_named "a failing host line" "line 3: exit status 4, the README gives 0"

put README.md '# T' '' '    emu/sandbox --cards 0 -- bash' '    true' '    false' '    exit'
expect_named "a failing line of a by-hand session" "the session of line 3, line 5: exit status 1"

conf='{ "tasks": [ { "cmd": "echo task-said-this; exit 7", "name": "said" } ], "cores": [], "logs": [] }'
put README.md '# T' '' '    mkdir /tmp/c' \
    "    echo '$conf' >/tmp/c/trovek_base.json" \
    "    echo '{ \"tasks\": [], \"cores\": [], \"logs\": [] }' >/tmp/c/trovek_pipeline.json" \
    '    CONFIG_PATH=/tmp/c tarvok show trovek -b 0000:08:00.0 -o /tmp/b'
expect_named "a failed bundle, its collector's log" \
    "cmd: echo task-said-this; exit 7; status: TASK_STATUS_EXECUTION_FAILED"
expect_named "a failed bundle, the output of its failed task" "^task-said-this$"

exit $fails
