// Probe verbs of the remote flash client's core: set-up, channel, exchange.
#include <cstdio>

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
    sdk::sdk_ret_t status = rfc_init(&params);
    p.print("oper_dir " + g_dev_oper_dir);
    return status;
}

}  // namespace

FW_PROBE_VERB("rfc-init", "[BDF]", 0, verb_rfc_init);
