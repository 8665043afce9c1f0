/*
 * Removes one named operational set, or all of them, by rewriting the sets file inside the
 * writers' lock; the flag rules demand exactly one of --name and --all.
 */
#include "commands/card/clear_card_oper_set.h"

#include <algorithm>
#include <cstdio>

#include "app/oper_set.h"

using Cobalt::detail::Command;

namespace {

// Together these rules accept exactly one of the two flags: neither fails the first rule, both
// fail the second.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::OneRequired("name", "all", "ERROR - One of \"--name\" or \"--all\" must be specified\n"),
    Cobalt::Exclusive("name", "all",
                      "ERROR - \"--name\" and \"--all\" flags are mutually exclusive, both cannot be specified\n"),
};

}  // namespace

void ClearCardOperSetCommand::RegisterFlags() {
    Command::AddFlag(
        this, &name, "name",
        {.shorthand = "n", .usage = "Specify card operational set name", .value_name = "Card operational set name"});
    Command::AddFlag(this, &all, "all", {.shorthand = "a", .usage = "Clear all operational sets"});
    Command::AddFlagRules(this, k_rules);
}

int ClearCardOperSetCommand::Run(const std::vector<std::string>& args) {
    // Read, edit and write all happen inside the lock, so no other writer can change the file
    // between them.
    return card_oper_set_locked([&](const std::string&) {
        card_oper_set_cfg_s cfg;
        if (!all) {
            // With --all every set goes; the old file need not be read.
            if (parse_card_oper_set_json(&cfg) != 0) return -1;
            auto set = std::find_if(cfg.sets.begin(), cfg.sets.end(), [&](const auto& s) { return s.name == name; });
            if (set == cfg.sets.end()) {
                fprintf(stderr, "ERROR - Operational set %s doesn't exist\n", name.c_str());
                return -1;
            }
            cfg.sets.erase(set);
        }
        // With --all, cfg is still empty here, so writing it leaves no sets.
        if (generate_card_oper_set_json(&cfg) != 0) {
            fputs("ERROR - Failed to update operational set\n", stderr);
            return -1;
        }
        return 0;
    });
}
