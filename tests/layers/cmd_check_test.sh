#!/bin/sh
# cmd_check_test.sh CMD_CHECK: the command check on small trees. Commands that
# declare their workers to the runner, exchange catalogue records, bind their
# flags, declare their refusals in rule tables and print through the emitter
# pass; each thing only the runtime may do, and each way around the kit,
# fails the check with the file named.
set -u
check=$1
. "$(dirname "$0")/check_util.sh"

put commands/card/show_card.cpp \
    '#include "app/runtime/card_run.h"' \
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
# The kit's way: refusals in a rule table (a named text that only tables use
# among them), FlagGiven, the emitter, a text row writer of its own; the
# words the check looks for in comments and in texts that are no refusals.
put commands/port/update_port.cpp \
    'constexpr char k_port_mandatory[] = "ERROR - \"--port\" is mandatory\n";' \
    'constexpr Cobalt::FlagRule k_rules[] = {' \
    '    Cobalt::Required("port", k_port_mandatory).Help(),' \
    '    Cobalt::Exclusive("enable", "disable", "ERROR - Cannot specify both --enable and --disable\n"),' \
    '    Cobalt::Exclusive("port", "all", "ERROR - Specify only one of \"--port\" or \"--all\", not both\n"),' \
    '    Cobalt::Exclusive(k_views, "ERROR - \"--brief\" and \"--json\" are mutually exclusive\n"),' \
    '};' \
    '// Not FlagValue(this, "port"), json_put_str or a k_port_not_given sentinel: "mandatory" is the table'"'"'s.' \
    'struct row_s {' \
    '    void put_u(uint32_t v, size_t width) { n += snprintf(b + n, width, "%u", v); }' \
    '};' \
    'int UpdatePortCommand::Run(const std::vector<std::string>&) {' \
    '    if (Cobalt::detail::FlagGiven(this, "mtu")) puts("thread_local json_nic_add( FlagBool(");' \
    '    out_field(fields, "MTU", "mtu", mtu);' \
    '    return 0;' \
    '}'
# Beside commands/, the runtime does all of it.
put app/runtime/card_workers.cpp 'std::thread t; card_workers_run<c>(cards, work); nic_ipc_open(&h, bdf);' \
    'thread_local int t; json_put_str(o, "k", v); FlagValue(this, "card"); fputs("ERROR - x is mandatory\n", stderr);'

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
    expect_named "$file with $*" "^cmd-check: $file:[0-9]*: $what"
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

expect_caught commands/card/show_card.cpp FlagValue '    card = Cobalt::detail::FlagValue(this, "card");'
expect_caught commands/card/show_card.cpp FlagBool '    const bool all = Cobalt::detail::FlagBool(this, "all");'
expect_caught commands/rdma/show_lif.h k_id_not_given 'constexpr uint32_t k_id_not_given = UINT32_MAX;'
expect_caught commands/dcqcn/dcqcn_view.cpp DCQCN_NOT_GIVEN '    if (profile_id == DCQCN_NOT_GIVEN) return 0;'
expect_caught commands/card/show_card.cpp '"mandatory"' '    fputs("ERROR - \"--port\" is mandatory\n", stderr);'
expect_caught commands/pipeline/debug_update_pipeline.cpp '"Specify only"' \
    '        if (enable && disable) return "ERROR - Specify only either enable or disable\n";'
expect_caught commands/port/show_port.cpp '"not both"' \
    '    fputs("ERROR - Specify either lif or card, " "not both\n", stderr);'
expect_caught commands/port/show_port.cpp '"mutually exclusive"' \
    'std::string why = "ERROR - --error-type and --error-id are mutually exclusive\n";'
# A named text a table uses counts once a use lies outside the tables.
expect_caught commands/port/update_port.cpp '"Cannot specify both"' \
    'constexpr char k_both[] = "ERROR - Cannot specify both \"--port\" and \"--all\"\n";' \
    'constexpr Cobalt::FlagRule k_more[] = {Cobalt::Exclusive("port", "all", k_both)};' \
    'void refuse() { fputs(k_both, stderr); }'
# A single rule (joined into a table later) holds its text; the same words
# written beside it do not.
expect_caught commands/port/update_port.cpp '"mandatory"' \
    'const Cobalt::FlagRule k_lone = Cobalt::Required("mtu", "ERROR - \"--mtu\" is mandatory\n");' \
    'void refuse() { fputs("ERROR - \"--mtu\" is mandatory\n", stderr); }'
expect_caught commands/rdma/rdma_ring_view.cpp json_put_obj '    json_obj_s* conf = json_put_obj(lif, "configuration");'
expect_caught commands/firmware/fw_view.cpp json_nic_add '    json_obj_s* nic = json_nic_add(&doc);'
expect_caught commands/rdma/rdma_ring_view.cpp put_num \
    'void put_num(json_obj_s* obj, std::string_view key, uint64_t v) {' '    json_put_str(obj, key, std::to_string(v));' '}'
expect_caught commands/rdma/rdma_ring_view.cpp put_flag \
    'auto put_flag = [&](json_obj_s* obj, const char* key, bool v) {' '    return v;' '};'
expect_caught commands/rdma/rdma_ring_view.cpp ptree_put_record \
    'void ptree_put_record(const record_s& rec, json_obj_s* node) {' '}'
expect_caught commands/firmware/fw_state.h thread_local 'inline thread_local std::string g_session_bdf;'

# --strict lists what the tree check tolerates; on a clean tree it passes too.
if ! out=$("$check" --strict "$tmp" 2>&1); then
    echo "--strict fails a clean tree:"
    echo "$out"
    fails=1
fi

exit $fails
