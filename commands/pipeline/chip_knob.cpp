/*
 * Runs one chip knob on a card's worker, and binds the flags every knob shares; each knob file
 * supplies only its chip function, rules and texts.
 */
#include "commands/pipeline/chip_knob.h"

#include <cstdio>

#include "app/runtime/card_sdk.h"
#include "base/card_prefix.h"

void chip_knob_cb(chip_knob_ctxt_s& ctxt) {
    printf("Update on NIC: %s %s\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
    // The card must be mapped before the knob touches its registers; on failure the error text is
    // whatever card_sdk_init wrote.
    if (card_sdk_init(ctxt.card, ctxt.error) != 0) {
        ctxt.status = -1;
        return;
    }
    // A non-zero knob return replaces the error with the card-prefixed failure text that names the
    // node.
    if (ctxt.knob(ctxt) != 0) {
        ctxt.error = nic_msg_format(ctxt.card, std::string("ERROR - Failed to update ") + ctxt.name + "\n");
        ctxt.status = -1;
        return;
    }
    ctxt.status = 0;
}

void register_knob_switch_flags(Cobalt::detail::CommandObject object, bool* enable, bool* disable,
                                std::string_view enable_usage, std::string_view disable_usage) {
    Cobalt::detail::Command::AddFlag(object, enable, "enable", {.usage = enable_usage});
    Cobalt::detail::Command::AddFlag(object, disable, "disable", {.usage = disable_usage});
}

void register_knob_value_flag(Cobalt::detail::CommandObject object, uint32_t* value, std::string_view name,
                              std::string_view usage, std::string_view value_name) {
    // Unset::kDefault leaves the field at its default of 0 when the flag is absent.
    Cobalt::detail::Command::AddFlag(object, value, name,
                                     {.usage = usage, .value_name = value_name, .unset = Cobalt::Unset::kDefault});
}
