/*
 * Registers a per-card command's selection flags (--card, --bdf, an optional --json) and its LIF
 * flags (--lif, --lif-hw-id) on a command node, binding each to a caller-owned member.
 * register_card_flags checks the members against the options before adding anything, then picks
 * usage texts and persistent or own registration.
 */
#include "app/runtime/card_flags.h"

#include <stdexcept>

using Cobalt::detail::Command;

void register_card_flags(Cobalt::detail::CommandObject object, std::string* card, std::string* bdf, bool* json,
                         const card_flags_opts_s& opts) {
    // A command class without the members is a mistake of its own code: the
    // tree is built at start-up, so this never reaches a user.
    if ((opts.kind != CARD_FLAGS_INHERITED && (!card || !bdf)) || (opts.json && !json)) {
        throw std::logic_error("register_card_flags: the command class lacks a selection member");
    }
    if (opts.kind != CARD_FLAGS_INHERITED) {
        const Cobalt::detail::FlagOptions<std::string> card_opts{
            .shorthand = "c",
            .usage = opts.nic_card ? "Specify NIC/card UUIDs as comma separated list" : k_card_flag_usage,
            .value_name = opts.arg_value_names ? "ARG" : k_card_flag_value_name};
        const Cobalt::detail::FlagOptions<std::string> bdf_opts{
            .shorthand = "b",
            .usage = opts.nic_card ? "Specify NIC/card PCIe BDFs as comma separated list" : k_bdf_flag_usage,
            .value_name = opts.arg_value_names ? "ARG" : k_bdf_flag_value_name};
        // CARD_FLAGS_OWN takes the else branch, so only the node itself accepts the flags.
        if (opts.kind == CARD_FLAGS_PERSISTENT) {
            Command::AddPersistentFlag(object, card, "card", card_opts);
            Command::AddPersistentFlag(object, bdf, "bdf", bdf_opts);
        } else {
            Command::AddFlag(object, card, "card", card_opts);
            Command::AddFlag(object, bdf, "bdf", bdf_opts);
        }
    }
    // The usage text doubles as the switch, so a null text means no --json.
    if (opts.json) Command::AddFlag(object, json, "json", {.shorthand = "j", .usage = opts.json});
}

void register_lif_flags(Cobalt::detail::CommandObject object, std::string* lif, uint32_t* lif_hw_id) {
    Command::AddFlag(object, lif, "lif", {.usage = "Specify lif UUID", .value_name = "lif-uuid"});
    register_lif_hw_id_flag(object, lif_hw_id);
}

void register_lif_hw_id_flag(Cobalt::detail::CommandObject object, uint32_t* lif_hw_id) {
    // The default k_lif_hw_id_any stands for "every LIF" when the flag is left out.
    Command::AddFlag(
        object, lif_hw_id, "lif-hw-id",
        {.usage = "Specify hardware id of the lif",
         .value_name = "lif-hw-id",
         .default_value = k_lif_hw_id_any,
         .unset = Cobalt::Unset::kDefault});
}
