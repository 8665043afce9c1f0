// The --card and --bdf flags that name the cards a command works on.
#pragma once

#include <string>
#include <string_view>

#include "cli/cobalt.h"

inline constexpr std::string_view k_card_flag_usage = "Specify NIC UUIDs as comma separated list";
inline constexpr std::string_view k_card_flag_value_name = "card-uuid1, card-uuid2, ...";
inline constexpr std::string_view k_bdf_flag_usage = "Specify NIC PCIe BDFs as comma separated list";
inline constexpr std::string_view k_bdf_flag_value_name = "card-bdf1, card-bdf2, ...";

enum card_flags_kind_e {
    CARD_FLAGS_PERSISTENT,  // accepted by the node and every command below it
    CARD_FLAGS_OWN,         // accepted by the node alone
};

// Registers --card/-c, then --bdf/-b, both strings with an empty default,
// bound to card and bdf.
void register_card_flags(Cobalt::detail::CommandObject object, std::string* card, std::string* bdf,
                         card_flags_kind_e kind = CARD_FLAGS_PERSISTENT);

// The usual form, for a command class whose members card and bdf follow its
// talkback: persistent --card and --bdf.
template <class X>
void register_card_flags(X* object) {
    register_card_flags(object, &object->card, &object->bdf);
}
