#include "commands/card/show_card_config_pref.h"

#include "app/card_ipc.h"
#include "app/card_report.h"
#include "app/card_select.h"
#include "app/card_workers.h"
#include "app/output.h"
#include "commands/card/card_cmd_msg.h"

using Cobalt::detail::Command;

namespace {

constexpr card_ipc_msg_s k_config_preference_get_msg{JVX_EP_CARD_CONFIG, CARD_CONFIG_PREFERENCE_GET_OPCODE,
                                                     "CARD_CONFIG_PREFERNCE_GET", "get card config preference"};

}  // namespace

void ShowConfigPreferenceCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show card configuration preference mode in json format"});
}

const char* card_config_preference_str(uint8_t preference) {
    switch (preference) {
        case CARD_CONFIG_PREFERENCE_WORKLOAD: return "workload";
        case CARD_CONFIG_PREFERENCE_PROVIDER: return "provider";
        default: return "none";
    }
}

void card_config_preference_get_cb(card_config_preference_get_ctxt_s& ctxt) {
    card_config_preference_get_rsp_s rsp{};  // the request's one byte, 0, is its head
    ctxt.error = card_ipc_request(ctxt.card, k_config_preference_get_msg, &rsp,
                                  sizeof(card_config_preference_get_req_s));
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    if (ctxt.status == 0) ctxt.preference = rsp.preference;
}

int ShowConfigPreferenceCommand::Run(const std::vector<std::string>& args) {
    if (card_select_from_flags(this) != 0) return -1;
    auto ctxts = card_workers_run<card_config_preference_get_ctxt_s>(
        cards, {.cb = card_config_preference_get_cb, .timeout_s = 10});

    card_report_s rep = card_error_pass(ctxts, {.blank_first = true, .blank_after_errors = true});
    json_doc_s doc;
    table_s table{.frame = 80, .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Config preference mode", -24}}};
    card_output_pass(ctxts, [&](const card_config_preference_get_ctxt_s& c) {
        const char* mode = card_config_preference_str(c.preference);
        if (json) {
            json_obj_s* obj = json_nic_add(&doc);
            json_put(obj, "id", c.card.uuid);
            json_put(obj, "config_preference", mode);
        } else {
            table_row(table, {c.card.uuid, c.card.bdf, mode});
        }
    });
    json_doc_print(doc);
    return card_report_result(rep, &failed_cards);
}
