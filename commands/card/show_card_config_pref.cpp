/*
 * Shows each card's configuration preference mode. The callback sends one IPC request per card,
 * the row turns the reply's code into text, and card_view_run lays the rows out as an 80-wide
 * table or as JSON. The card flags are inherited from the parent command.
 */
#include "commands/card/show_card_config_pref.h"

#include "app/card_flags.h"
#include "app/card_ipc.h"
#include "app/card_run.h"
#include "cardmsg/card_cmd_msg.h"

void ShowConfigPreferenceCommand::RegisterFlags() {
    register_card_flags(
        this, {.kind = CARD_FLAGS_INHERITED, .json = "Show card configuration preference mode in json format"});
}

const char* card_config_preference_str(uint8_t preference) {
    switch (preference) {
        case CARD_CONFIG_PREFERENCE_WORKLOAD: return "workload";
        case CARD_CONFIG_PREFERENCE_PROVIDER: return "provider";
        default: return "none";
    }
}

void card_config_preference_get_cb(card_config_preference_get_ctxt_s& ctxt) {
    card_config_preference_get_rsp_s rsp{};
    // The returned text is empty on success and otherwise holds the failure.
    ctxt.error = card_ipc_request(ctxt.card, k_card_config_preference_get_msg, card_config_preference_get_req_s{}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    // On failure, preference stays 0.
    if (ctxt.status == 0) ctxt.preference = rsp.preference;
}

void card_config_preference_row(out_fields_s& out, const card_config_preference_get_ctxt_s& c) {
    out_field(out, "NIC", "id", c.card.uuid);
    // The PCIe BDF has no JSON key, so it appears in the table only.
    out_field(out, "PCIe BDF", nullptr, c.card.bdf);
    out_field(out, "Config preference mode", "config_preference", card_config_preference_str(c.preference));
}

int ShowConfigPreferenceCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<card_config_preference_get_ctxt_s>(this, {
        .work = {.cb = card_config_preference_get_cb, .timeout_s = 10},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .table = {.frame = 80, .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Config preference mode", -24}}},
        .row = card_config_preference_row,
    });
}
