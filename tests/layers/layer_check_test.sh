#!/bin/sh
# layer_check_test.sh LAYER_CHECK: the layer check on small trees. A tree
# whose includes only go down passes, whichever way they are written (from
# the source root, beside the file, from an include directory a CMake file
# adds, from the build's generated interrupt table); each upward (or
# sideways) include fails the check with the including file named, and so
# do an include found nowhere and an include directory of no layer.
set -u
check=$1
. "$(dirname "$0")/check_util.sh"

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
put app/tree/tree.h '#pragma once'
# The chip support headers, "asicpd_ostrel/..." from their own include
# directory; the generated interrupt table, its leaf list shared with the
# emulator; a header beside the file that includes it.
asicpd=sdk/rtos-shared/src/lib/asicpd/ostrel
put $asicpd/CMakeLists.txt \
    '# its headers are included as "asicpd_ostrel/..."' \
    'target_include_directories(tarvok_access PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)'
put $asicpd/include/asicpd_ostrel/asicpd.h '#include "asicpd_ostrel/ostrel_tm.h"' '#include "base/sys_util.h"'
put $asicpd/include/asicpd_ostrel/ostrel_tm.h '#pragma once'
put tools/intr_tree_gen/CMakeLists.txt \
    'set(INTR_TREE_GEN_DIR ${CMAKE_BINARY_DIR}/generated/asicerror CACHE INTERNAL "")' \
    'add_custom_command(OUTPUT ${INTR_TREE_GEN_DIR}/intr_tree_data.h ${INTR_TREE_GEN_DIR}/intr_leaves.inc)'
put $asicpd/asicerror/CMakeLists.txt 'target_include_directories(tarvok_access PRIVATE ${INTR_TREE_GEN_DIR})'
put $asicpd/asicerror/intr_tree.cpp '#include "intr_tree_data.h"' '#include "asicpd_ostrel/asicpd.h"'
put emu/CMakeLists.txt 'target_include_directories(cardemu PRIVATE ${INTR_TREE_GEN_DIR})'
put emu/handlers/intr.cpp '#include "intr_leaves.inc"' '#include "cardmsg/card_msg.h"'
put commands/pipeline/debug_update_pkt_drop.cpp '#include "asicpd_ostrel/asicpd.h"' '#include "pkt_drop.h"'
put commands/pipeline/pkt_drop.h '#include "app/runtime/card_select.h"'
put api/jvx_qos_pb.cpp '#include "asicpd_ostrel/asicpd.h"'

if ! out=$("$check" "$tmp" 2>&1); then
    echo "a tree whose includes go down fails the check:"
    echo "$out"
    fails=1
fi

# expect_caught FILE INCLUDE: that include in that file fails the check, which
# names the file.
expect_caught() {
    printf '#include "%s"\n' "$2" >>"$tmp/$1"
    expect_named "$1 including $2" "^layer-check: $1:[0-9]* includes $2:"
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

# The other forms: through an include directory, the generated table,
# beside the file, relative.
expect_caught base/sys_util.h asicpd_ostrel/asicpd.h
expect_caught cardmsg/card_msg.h asicpd_ostrel/ostrel_tm.h
expect_caught collector/task.cpp asicpd_ostrel/asicpd.h
expect_caught emu/handlers/card.cpp asicpd_ostrel/ostrel_tm.h
expect_caught emu/handlers/card.cpp intr_tree_data.h
expect_caught collector/task.cpp intr_leaves.inc
expect_caught commands/pipeline/pkt_drop.h ../../app/tree/tree.h
expect_caught api/jvx_qos_pb.cpp ../app/runtime/card_select.h
put app/runtime/card_select.h '#pragma once'
put commands/pipeline/card_select.h '#pragma once'
expect_caught api/jvx_card.cpp ../commands/pipeline/card_select.h

# An include found under no include directory fails the check, named.
expect_caught commands/card/show_card.cpp ostrel_tm.h
expect_caught commands/card/show_card.cpp asicpd_ostrel/none.h

# So does an include directory a CMake file adds that the check cannot place.
expect_cmake() {
    put "$1" "$2"
    expect_named "$1 with $2" "^layer-check: $1:1: include directory"
    rm -f "$tmp/$1"
}
expect_cmake api/CMakeLists.txt 'target_include_directories(tarvok_api PRIVATE ${VENDOR_DIR})'
expect_cmake api/CMakeLists.txt 'target_include_directories(tarvok_api PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/../vendor)'

# A source file in a folder that no layer names fails the check, named.
put app/helper.cpp '#pragma once'
expect_named "app/helper.cpp, in a folder of no layer" "^layer-check: app/helper.cpp: in a folder of no layer"

exit $fails
