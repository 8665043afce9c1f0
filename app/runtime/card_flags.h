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
// (register_lif_flags, below), and checks the id with lif_hw_id_check.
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
// flag was not given.
inline constexpr uint32_t k_lif_hw_id_any = 0xFFFF;

// --lif (a LIF UUID) and then --lif-hw-id, both own flags without shorthand,
// bound to lif and lif_hw_id; --lif-hw-id defaults to k_lif_hw_id_any.
void register_lif_flags(Cobalt::detail::CommandObject object, std::string* lif, uint32_t* lif_hw_id);
// --lif-hw-id alone, for a node whose --lif is persistent or absent.
void register_lif_hw_id_flag(Cobalt::detail::CommandObject object, uint32_t* lif_hw_id);

// The usual form: the command class's members lif and lif_hw_id.
template <class X>
void register_lif_flags(X* object) {
    register_lif_flags(object, &object->lif, &object->lif_hw_id);
}

// A --lif-hw-id above 16 bits would be cut to them on its way to the card,
// where 131071 becomes 0xFFFF and reaches every LIF instead of one: it is
// refused with "ERROR - Invalid value specified for \"--lif-hw-id\", max
// allowed is 65535" on stderr, -1. 0 for any value up to 65535 (65535
// itself meaning, as the default, that none was named). A Run reading
// --lif-hw-id calls it after its own flag checks, before any card lookup.
int32_t lif_hw_id_check(uint32_t lif_hw_id);

// --lif, --lif-hw-id and the card flags together, as most LIF views take
// them: a hardware id needs a card, a LIF UUID goes alone. 0, or -1 with the
// text on stderr. The id's range is lif_hw_id_check's.
int32_t lif_flags_check(const std::string& lif, uint32_t lif_hw_id, const std::string& card, const std::string& bdf);
