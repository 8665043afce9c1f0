/*
 * Makes the selected cards the full member list of a named operational set. Run lowercases the
 * card and bdf selections and clears both when either is all, then selects the cards. Inside
 * card_oper_set_locked it reads the set file and refuses if any selected card is listed in a
 * different set. Otherwise it creates the named set if absent, replaces its members and writes the
 * file back.
 */
#include "commands/card/update_card_oper_set.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/card_flags.h"
#include "app/card_select.h"
#include "app/oper_set.h"

using Cobalt::detail::Command;

namespace {

constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Required("name", "ERROR - \"--name\" is mandatory\n"),
    Cobalt::Exclusive("card", "bdf", "ERROR - Cannot specify both \"--card\" and \"--bdf\"\n"),
    Cobalt::OneRequired("card", "bdf", "ERROR - Either \"--card\" or \"--bdf\" is mandatory\n"),
};

// Each byte goes through unsigned char so std::tolower never gets a negative value; ALL and All
// then match the all check.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The set the card already belongs to other than the one named; null if none.
const card_oper_set_s* oper_set_other_holding(const card_oper_set_cfg_s& cfg, const std::string& name,
                                              const card_s& card) {
    // A match on either uuid or bdf is enough. The named set is skipped, so updating a set with
    // its current members is not refused.
    for (const auto& set : cfg.sets) {
        if (set.name == name) continue;
        for (const auto& member : set.cards) {
            if (member.uuid == card.uuid || member.bdf == card.bdf) return &set;
        }
    }
    return nullptr;
}

}  // namespace

void UpdateCardOperSetCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN, .nic_card = true});
    Command::AddFlag(
        this, &name, "name",
        {.shorthand = "n", .usage = "Specify card operational set name", .value_name = "Card operational set name"});
    Command::AddFlagRules(this, k_rules);
}

int UpdateCardOperSetCommand::Run(const std::vector<std::string>& args) {
    std::string uuids = lower(card), bdfs = lower(bdf);
    // all in either flag, in any case, clears both strings before selection.
    if (uuids == "all" || bdfs == "all") uuids.clear(), bdfs.clear();
    // Cards outside the set VELNOR_OPERATIONAL_SET names may join another one.
    if (card_select(uuids, bdfs, &cards, &failed_cards, CARD_SELECT_NO_OPER_SET) != 0) return -1;

    int rc = card_oper_set_locked([&](const std::string& lock_err) {
        card_oper_set_cfg_s cfg;
        if (parse_card_oper_set_json(&cfg) != 0) return -1;
        for (const auto& c : cards) {
            // The first conflicting card stops the whole update, so no set changes when any
            // selected card belongs elsewhere.
            if (const card_oper_set_s* other = oper_set_other_holding(cfg, name, c)) {
                fprintf(stderr, "ERROR - Card %s (%s) is already part of operational set \"%s\"\n", c.uuid.c_str(),
                        c.bdf.c_str(), other->name.c_str());
                return -1;
            }
        }
        auto set = std::find_if(cfg.sets.begin(), cfg.sets.end(), [&](const auto& s) { return s.name == name; });
        // A new set is appended at the end; an existing one keeps its place.
        if (set == cfg.sets.end()) set = cfg.sets.insert(cfg.sets.end(), card_oper_set_s{name, {}});
        // Members are replaced, not merged: cards left out of this selection drop out of the set.
        set->cards.clear();
        for (const auto& c : cards) set->cards.push_back({c.bdf, c.uuid});
        if (generate_card_oper_set_json(&cfg) != 0) {
            // The message carries lock_err, the text card_oper_set_locked passes in.
            fprintf(stderr, "ERROR - Failed to update operational set, err : %s\n", lock_err.c_str());
            return -1;
        }
        return 0;
    });
    if (rc == 0) printf("Operational set \"%s\" updated successfully\n", name.c_str());
    return rc;
}
