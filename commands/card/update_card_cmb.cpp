/*
 * Registers the card-selection flags plus --enable and --disable for the CMB command, and supplies
 * two per-card workers: one sends an update request and records status and error, the other reads
 * the card's CMB state into its context. Run turns the flags into an enable byte and gives the
 * update worker to card_action_run, with a fill step that writes each card's request.
 */
#include "commands/card/update_card_cmb.h"

#include <cstdio>

#include "app/card_flags.h"
#include "app/card_run.h"

using Cobalt::detail::Command;

namespace {

// Together these leave exactly one of --enable and --disable accepted: neither breaks the first
// rule, both break the second.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::OneRequired("enable", "disable", "ERROR - \"--enable\" or \"--disable\" flag is mandatory\n").Help(),
    Cobalt::Exclusive("enable", "disable", "ERROR - Cannot specify both \"--enable\" and \"--disable\" \n"),
};

}  // namespace

void UpdateCardCMBCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &enable, "enable", {.usage = "Enable Controller Memory Buffer (CMB) on the NIC"});
    Command::AddFlag(this, &disable, "disable", {.usage = "Disable Controller Memory Buffer (CMB) on the NIC"});
    Command::AddFlagRules(this, k_rules);
}

void handle_card_cmb_update_cb(card_cmb_update_ctxt_s& ctxt) {
    if (jvx_card_cmb_update(&ctxt.request, &ctxt.response) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = ctxt.response.error;  // already carries the card prefix
        return;
    }
    ctxt.status = 0;
}

void handle_card_cmb_get_cb(card_cmb_get_ctxt_s& ctxt) {
    // Status starts at 0, so only a failed call changes it; on failure enabled keeps its default
    // 0.
    ctxt.status = 0;
    jvx_card_cmb_get_req_s req{ctxt.handle};
    jvx_card_cmb_get_rsp_s rsp;
    if (jvx_card_cmb_get(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(rsp.error);
        return;
    }
    ctxt.enabled = rsp.enabled;
}

int UpdateCardCMBCommand::Run(const std::vector<std::string>& args) {
    // Only --enable is read, because the rules make --disable its complement: enable false here
    // means --disable was given.
    const uint8_t on = enable ? 1 : 0;
    return card_action_run<card_cmb_update_ctxt_s>(this, {
        .work = {.cb = handle_card_cmb_update_cb,
                 .timeout_s = 10,
                 .fill = [on](auto& c) { c.request = {c.handle, on}; }},
    });
}
