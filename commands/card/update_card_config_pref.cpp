#include "commands/card/update_card_config_pref.h"

#include <cstring>

#include "app/card_ipc.h"
#include "cardmsg/card_cmd_msg.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void UpdateConfigPreferenceCommand::RegisterFlags() {
    Command::AddPersistentFlag(this, &card, "card",
                               {.shorthand = "c", .usage = "Specify NIC UUIDs as comma separated list"});
    Command::AddPersistentFlag(this, &bdf, "bdf",
                               {.shorthand = "b", .usage = "Specify NIC PCIe BDFs as comma separated list"});
    Command::AddFlag(this, &workload, "workload",
                     {.usage = "Enable preference for workload/host/driver driven configuration"});
    Command::AddFlag(this, &provider, "provider", {.usage = "Enable preference for provider driven configuration"});
    Command::AddFlag(this, &yes, "yes", {.shorthand = "y", .usage = "Assume yes to config-preference mode switch"});
}

int UpdateConfigPreferenceCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void card_config_preference_update_cb(card_config_preference_update_ctxt_s& ctxt) {
    // One buffer carries the request byte out and the status word back.
    card_config_preference_update_rsp_s rsp{};
    const card_config_preference_update_req_s req{ctxt.preference};
    memcpy(&rsp, &req, sizeof(req));
    ctxt.error = card_ipc_request(ctxt.card, k_card_config_preference_update_msg, &rsp, sizeof(req));
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}
