// Probe verbs of the remote flash client's core: set-up, channel, exchange.
#include <cstdio>
#include <fstream>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "tests/fwupdate/fw_probe.h"

namespace {

// rfc-init [BDF]: the client's set-up for BDF (default --bdf) as the session
// set-up does it, with the probe's trace.
sdk::sdk_ret_t verb_rfc_init(fw_probe_s& p, const fw_probe_args_t& args) {
    rfc_init_params_s params{};
    snprintf(params.bdf, sizeof(params.bdf), "%s", (args.empty() ? p.bdf : args[0]).c_str());
    snprintf(params.oper_dir, sizeof(params.oper_dir), "%s", p.oper_dir.c_str());
    params.trace_level = p.trace_level;
    params.trace_cb = fw_probe_trace_cb;
    params.trace_cb_ctxt = &p;
    sdk::sdk_ret_t status = rfc_init(p.ses.rfc, &params);
    p.print("oper_dir " + p.ses.rfc.dev_oper_dir);
    return status;
}

}  // namespace

FW_PROBE_VERB("rfc-init", "[BDF]", 0, verb_rfc_init);

namespace {

// card-info [FILE]: the card information of --bdf, as a record (its members,
// one a line) or, with FILE, as the client's answer file (printed whole).
sdk::sdk_ret_t verb_card_info(fw_probe_s& p, const fw_probe_args_t& args) {
    if (!args.empty()) {
        sdk::sdk_ret_t status = rfc_card_info_get(p.ses.rfc, p.bdf.c_str(), args[0].c_str(), nullptr);
        std::ifstream in(p.ses.rfc.dev_oper_dir + args[0] + ".txt");
        for (std::string line; std::getline(in, line);) p.print("file " + line);
        return status;
    }
    rfc_card_info_s info;
    sdk::sdk_ret_t status = rfc_card_info_get(p.ses.rfc, p.bdf.c_str(), nullptr, &info);
    p.print("board_id " + info.board_id);
    p.print("asic " + info.asic);
    p.print("board_keyname " + info.board_keyname);
    p.print("life_cycle_state " + info.life_cycle_state);
    p.print("secure_life_cycle_state " + info.secure_life_cycle_state);
    p.print("board_secure_boot " + std::to_string(info.board_secure_boot));
    p.print("soc_running " + info.soc_running);
    p.print("suc_running " + info.suc_running);
    p.print("soc_startup " + info.soc_startup);
    p.print("suc_startup " + info.suc_startup);
    return status;
}

// ipc-open [BDF]: the thread's channel for BDF (default --bdf).
sdk::sdk_ret_t verb_ipc_open(fw_probe_s& p, const fw_probe_args_t& args) {
    return fwupdate_ipc_open(p.ses.rfc, (args.empty() ? p.bdf : args[0]).c_str());
}

sdk::sdk_ret_t verb_rfc_cleanup(fw_probe_s&, const fw_probe_args_t&) { return rfc_cleanup(); }

}  // namespace

FW_PROBE_VERB("card-info", "[FILE]", 0, verb_card_info);
FW_PROBE_VERB("ipc-open", "[BDF]", 0, verb_ipc_open);
FW_PROBE_VERB("rfc-cleanup", "", 0, verb_rfc_cleanup);
