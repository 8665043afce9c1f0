/*
 * Registers the --card/-c and --bdf/-b string flags on a command object and binds them to the
 * caller's two strings. The kind decides whether the flags are persistent, so commands below the
 * node accept them too, or belong to the node alone.
 */
#include "app/card_flags.h"

using Cobalt::detail::Command;

void register_card_flags(Cobalt::detail::CommandObject object, std::string* card, std::string* bdf,
                         card_flags_kind_e kind) {
    // Any kind other than CARD_FLAGS_PERSISTENT, including CARD_FLAGS_OWN, takes the else branch.
    if (kind == CARD_FLAGS_PERSISTENT) {
        Command::AddPersistentFlag(
            object, card, "card", {.shorthand = "c", .usage = k_card_flag_usage, .value_name = k_card_flag_value_name});
        Command::AddPersistentFlag(object, bdf, "bdf",
                                   {.shorthand = "b", .usage = k_bdf_flag_usage, .value_name = k_bdf_flag_value_name});
    } else {
        Command::AddFlag(object, card, "card",
                         {.shorthand = "c", .usage = k_card_flag_usage, .value_name = k_card_flag_value_name});
        Command::AddFlag(object, bdf, "bdf",
                         {.shorthand = "b", .usage = k_bdf_flag_usage, .value_name = k_bdf_flag_value_name});
    }
}
