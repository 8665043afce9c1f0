// The flags of a per-card command's selection: --card and --bdf, which name
// the cards it works on, and a view's --json. One call registers them on the
// members of the same names, which a per-card command has from its base
// (card_cmd_s, app/runtime/card_cmd.h):
//
//   class ShowMultiplaneStatusCommand : public card_cmd_s {
//   public:
//       Cobalt::Talkback talkback;
//       void RegisterFlags() {
//           register_card_flags(this, {.arg_value_names = true, .json = "Display output in JSON format"});
//       }
//   };
//
// A view below `show card` reads the --card and --bdf of that node:
// register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "..."}).
//
// A command about one LIF of a card names it with --lif or --lif-hw-id
// (register_lif_flags, below), checks them with the LIF rules below and
// selects with CARD_SELECT_LIF (app/runtime/card_cmd.h).
#pragma once

#include <cstdint>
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
    CARD_FLAGS_INHERITED,   // none: the node reads those of a node above it
};

struct card_flags_opts_s {
    card_flags_kind_e kind = CARD_FLAGS_PERSISTENT;
    bool nic_card = false;         // the usage texts say "NIC/card UUIDs" and "NIC/card PCIe BDFs"
    bool arg_value_names = false;  // value names "ARG" in place of "card-uuid1, card-uuid2, ..."
    const char* json = nullptr;    // usage text of --json/-j; null: no --json
};

// --card/-c, then --bdf/-b, both strings with an empty default, bound to card
// and bdf (both may be null for CARD_FLAGS_INHERITED); then --json/-j bound
// to json when opts.json is given.
void register_card_flags(Cobalt::detail::CommandObject object, std::string* card, std::string* bdf, bool* json,
                         const card_flags_opts_s& opts);

// The usual form: the command class's members card, bdf and json.
template <class X>
void register_card_flags(X* object, const card_flags_opts_s& opts = {}) {
    std::string* card = nullptr;
    std::string* bdf = nullptr;
    bool* json = nullptr;
    if constexpr (requires {
                      object->card;
                      object->bdf;
                  }) {
        card = &object->card;
        bdf = &object->bdf;
    }
    if constexpr (requires { object->json; }) json = &object->json;
    register_card_flags(object, card, bdf, json, opts);
}

// A LIF's hardware id as the card's LIF messages carry it: 16 bits, with
// 0xFFFF addressing every LIF of the card. --lif-hw-id holds it when the
// flag was not given, and given so it counts as not given.
inline constexpr uint32_t k_lif_hw_id_any = 0xFFFF;

// --lif (a LIF UUID) and then --lif-hw-id, both own flags without shorthand,
// bound to lif and lif_hw_id; --lif-hw-id defaults to k_lif_hw_id_any.
void register_lif_flags(Cobalt::detail::CommandObject object, std::string* lif, uint32_t* lif_hw_id);
// --lif-hw-id alone, for a node whose --lif is persistent or absent.
void register_lif_hw_id_flag(Cobalt::detail::CommandObject object, uint32_t* lif_hw_id);

// The usual form: the command class's members lif (card_cmd_s's) and lif_hw_id.
template <class X>
void register_lif_flags(X* object) {
    register_lif_flags(object, &object->lif, &object->lif_hw_id);
}

// --- the LIF rules ---
//
// A LIF is named by its UUID alone (its card follows from it), or by its
// hardware id on the cards --card or --bdf name. The rules are checked before
// the selection, in the order of k_lif_rules unless a command's own checks
// come between them; their texts differ between the commands only in their
// line ends.

inline constexpr std::string_view k_lif_one_id_text = "ERROR - Specify only one of lif uuid or h/w id\n";
inline constexpr std::string_view k_lif_no_cards_text = "ERROR - Specify only either lif or card uuid/BDF, not both\n";
inline constexpr std::string_view k_lif_card_needed_text = "ERROR - Card uuid/BDF is mandatory with lif h/w id\n";
inline constexpr std::string_view k_card_flags[] = {"card", "bdf"};

// --lif with --lif-hw-id.
constexpr Cobalt::FlagRule lif_one_id_rule(std::string_view text = k_lif_one_id_text) {
    return Cobalt::Exclusive("lif", "lif-hw-id", text);
}
// --lif with --card or --bdf.
constexpr Cobalt::FlagRule lif_no_cards_rule(std::string_view text = k_lif_no_cards_text) {
    return Cobalt::Refused(k_card_flags, text).When("lif");
}
// --lif-hw-id without --card and --bdf.
inline constexpr Cobalt::FlagRule k_lif_card_needed_rule =
    Cobalt::OneRequired("card", "bdf", k_lif_card_needed_text).When("lif-hw-id");
// A --lif-hw-id above 16 bits would be cut to them on its way to the card,
// where 131071 becomes 0xFFFF and reaches every LIF instead of one.
inline constexpr Cobalt::FlagRule k_lif_hw_id_range_rule = Cobalt::Range(
    "lif-hw-id", 0, k_lif_hw_id_any, "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is {max}\n");

// The LIF rules in their usual order, with their usual texts: the
// selection's, then the id's range. A command whose texts or order differ
// joins the rules above with its own (Cobalt::Rules).
inline constexpr auto k_lif_select_rules =
    Cobalt::Rules(lif_one_id_rule(), lif_no_cards_rule(), k_lif_card_needed_rule);
inline constexpr auto k_lif_rules = Cobalt::Rules(k_lif_select_rules, k_lif_hw_id_range_rule);
