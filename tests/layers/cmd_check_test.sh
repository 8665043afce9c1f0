#!/bin/sh
# cmd_check_test.sh CMD_CHECK: the command check on small trees. Commands that
# declare their workers to the runner and exchange catalogue records pass;
# each thing only the runtime may do fails the check with the file named.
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

put commands/card/show_card.cpp \
    '#include "app/card_run.h"' \
    '// Not card_workers_run, std::thread or nic_ipc_open: the runner starts the workers.' \
    '/* card_workers_async( sizeof */' \
    'void show_card_cb(ctxt_s& c) {' \
    '    multiplane_bmp_get_rsp_s rsp{};' \
    '    c.error = card_ipc_request(c.card, k_multiplane_bmp_get_msg, multiplane_bmp_get_req_s{}, &rsp);' \
    '    std::this_thread::sleep_for(std::chrono::seconds(1));' \
    '}' \
    'int ShowCardCommand::Run(const std::vector<std::string>&) {' \
    '    return card_view_run<ctxt_s>(this, {.work = {.cb = show_card_cb}});' \
    '}'
# Beside commands/, the runtime does all of it.
put app/card_workers.cpp 'std::thread t; card_workers_run<c>(cards, work); nic_ipc_open(&h, bdf);'

if ! out=$("$check" "$tmp" 2>&1); then
    echo "commands that keep to the runner fail the check:"
    echo "$out"
    fails=1
fi

# expect_caught FILE WHAT LINE...: those lines added to the file (made when
# missing) fail the check, which names the file and WHAT.
expect_caught() {
    file=$1
    what=$2
    shift 2
    mkdir -p "$(dirname "$tmp/$file")"
    touch "$tmp/$file"
    cp "$tmp/$file" "$tmp/$file.clean"
    printf '%s\n' "$@" >>"$tmp/$file"
    if out=$("$check" "$tmp" 2>&1); then
        echo "not caught: $file with $*"
        fails=1
    elif ! printf '%s\n' "$out" | grep -q "^cmd-check: $file:[0-9]*: $what"; then
        echo "$file with $*: the check does not name the file and $what:"
        echo "$out"
        fails=1
    fi
    if [ -s "$tmp/$file.clean" ]; then mv "$tmp/$file.clean" "$tmp/$file"; else rm -f "$tmp/$file" "$tmp/$file.clean"; fi
}

expect_caught commands/card/show_card.cpp card_workers_run 'auto ctxts = card_workers_run<ctxt_s>(cards, work);'
expect_caught commands/card/show_card.cpp card_workers_async 'card_workers_async<ctxt_s> workers(cards, work);'
expect_caught commands/card/show_card.cpp 'std::thread' 'std::thread worker([] {});'
expect_caught commands/port/update_port.h 'std::async' 'auto f = std::async(std::launch::async, cb);'
expect_caught commands/qos/pb_stats.cpp pthread_create 'pthread_create(&t, nullptr, main_of, arg);'
expect_caught commands/card/recover_card.cpp nic_ipc_open 'if (nic_ipc_open(&ipc, bdf.c_str()) < 0) return true;'
expect_caught commands/qos/qos_run.h nic_ipc_scan_scope 'nic_ipc_scan_scope scan;'
expect_caught commands/card/recover_card.cpp '#include "nic_ipc/' '#include "nic_ipc/nic_ipc_pci.h"'
expect_caught commands/card/show_card_flash.cpp card_ipc_request \
    'ctxt.error = card_ipc_request(ctxt.card, msg, &rsp, sizeof(req));'
expect_caught commands/port/show_port_eeprom.cpp card_ipc_exchange \
    'std::string err = card_ipc_exchange(ch, ctxt.card, k_msg,' '    &rsp,' '    sizeof(req));'
expect_caught commands/port/update_port.cpp card_msg_exchange \
    'card_msg_exchange(&ch, msg, &req, sizeof(req), &rsp, sizeof(rsp));'

exit $fails
