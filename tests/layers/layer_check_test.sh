#!/bin/sh
# layer_check_test.sh LAYER_CHECK: the layer check on small trees. A tree
# whose includes only go down passes; each upward (or sideways) include fails
# the check with the including file named.
set -u
check=$1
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

# A tree in which every include goes down, with the emulator on wire records.
put base/sys_util.h '#pragma once'
put sdk/include/sdk/bdf.h '#pragma once'
put nic_ipc/nic_ipc.h '#include "base/sys_util.h"' '#include "sdk/include/sdk/bdf.h"'
put cardmsg/card_msg.h '#include "base/sys_util.h"'
put cardmsg/jvx_device_msg.h '#include "cardmsg/card_msg.h"'
put nic_ipc/card_channel.h '#include "cardmsg/card_msg.h"' '#include "nic_ipc/nic_ipc.h"'
put sdk/lib/pal/pal.h '#include "nic_ipc/card_channel.h"' '#include "cardmsg/jvx_device_msg.h"'
put api/jvx_card.cpp '#include "cardmsg/jvx_device_msg.h"' '#include "nic_ipc/nic_ipc.h"' '#include <vector>'
put app/runtime/card_select.cpp '#include "api/jvx_card.h"' '#include "cli/cobalt.h"'
put commands/card/show_card.cpp '#include "app/runtime/card_select.h"' '#include "commands/card/show_card.h"'
put app/tree/show.cpp '#include "commands/card/show_card.h"' '#include "app/tree/tree.h"'
put app/tree/main.cpp '#include "app/tree/root.h"' '#include "app/runtime/runtime.h"'
put emu/handlers/card.cpp '#include "cardmsg/jvx_device_msg.h"' '#include "sdk/platform/ipcdrv/src/protocol.h"'
put collector/task.cpp '#include "collector/task.h"' '#include "sdk/include/sdk/bdf.h"'
put tests/anything.cpp '#include "app/tree/root.h"'

if ! out=$("$check" "$tmp" 2>&1); then
    echo "a tree whose includes go down fails the check:"
    echo "$out"
    fails=1
fi

# expect_caught FILE INCLUDE: that include in that file fails the check, which
# names the file.
expect_caught() {
    printf '#include "%s"\n' "$2" >>"$tmp/$1"
    if out=$("$check" "$tmp" 2>&1); then
        echo "not caught: $1 including $2"
        fails=1
    elif ! printf '%s\n' "$out" | grep -q "^layer-check: $1:[0-9]* includes $2:"; then
        echo "$1 including $2: the check does not name the file:"
        echo "$out"
        fails=1
    fi
    # Back to the clean line set.
    sed -i '$d' "$tmp/$1"
}

expect_caught api/jvx_card.cpp app/runtime/card.h
expect_caught nic_ipc/nic_ipc.h api/jvx_common.h
expect_caught base/sys_util.h nic_ipc/nic_ipc.h
expect_caught app/runtime/card_select.cpp commands/firmware/fw_version_query.h
expect_caught commands/card/show_card.cpp app/tree/root.h
expect_caught emu/handlers/card.cpp api/jvx_common.h
expect_caught emu/handlers/card.cpp nic_ipc/nic_ipc.h
expect_caught collector/task.cpp nic_ipc/nic_ipc.h
expect_caught collector/task.cpp app/runtime/runtime.h
expect_caught sdk/include/sdk/bdf.h sdk/lib/pal/pal.h
expect_caught cardmsg/jvx_device_msg.h nic_ipc/card_channel.h
expect_caught cardmsg/card_msg.h api/jvx_common.h
expect_caught emu/handlers/card.cpp nic_ipc/card_channel.h
expect_caught app/runtime/card_select.cpp app/tree/tree.h
expect_caught commands/card/show_card.cpp commands/../app/tree/tree.h

# A source file in a folder that no layer names fails the check, named.
put app/helper.cpp '#pragma once'
if out=$("$check" "$tmp" 2>&1); then
    echo "not caught: app/helper.cpp, in a folder of no layer"
    fails=1
elif ! printf '%s\n' "$out" | grep -q "^layer-check: app/helper.cpp: in a folder of no layer"; then
    echo "app/helper.cpp in a folder of no layer: the check does not name the file:"
    echo "$out"
    fails=1
fi

exit $fails
