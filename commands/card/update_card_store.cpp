/*
 * Registers a required --dir flag for the hidden config-store and oper-store commands. Both Run
 * methods ignore the directory and the arguments, print a not-implemented error to stderr and
 * return -1.
 */
#include "commands/card/update_card_store.h"

#include <cstdio>

using Cobalt::detail::Command;

namespace {

// Shared by both commands, so a missing --dir gives the same message for each.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Required("dir", "ERROR - Failed to specify required flag \"--dir\"\n").Help(),
};

int store_update_run() {
    fputs("ERROR - Not implemented\n\n", stderr);
    return -1;
}

}  // namespace

void UpdateCardConfigStoreCommand::RegisterFlags() {
    Command::AddFlag(
        this, &dir, "dir",
        {.shorthand = "d", .usage = "Specify configuration store directory", .value_name = "directory-path"});
    Command::AddFlagRules(this, k_rules);
}

// Returns -1 without reading dir or args.
int UpdateCardConfigStoreCommand::Run(const std::vector<std::string>& args) { return store_update_run(); }

void UpdateCardOperStoreCommand::RegisterFlags() {
    Command::AddFlag(
        this, &dir, "dir",
        {.shorthand = "d", .usage = "Specify operational store directory", .value_name = "directory-path"});
    Command::AddFlagRules(this, k_rules);
}

int UpdateCardOperStoreCommand::Run(const std::vector<std::string>& args) { return store_update_run(); }
