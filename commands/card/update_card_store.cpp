#include "commands/card/update_card_store.h"

#include <cstdio>

using Cobalt::detail::Command;

namespace {

int store_update_run(Cobalt::Talkback node, const std::string& dir) {
    if (dir.empty()) {
        fputs("ERROR - Failed to specify required flag \"--dir\"\n", stderr);
        node->Help();
        return -1;
    }
    fputs("ERROR - Not implemented\n\n", stderr);
    return -1;
}

}  // namespace

void UpdateCardConfigStoreCommand::RegisterFlags() {
    Command::AddFlag(
        this, &dir, "dir",
        {.shorthand = "d", .usage = "Specify configuration store directory", .value_name = "directory-path"});
}

int UpdateCardConfigStoreCommand::Run(const std::vector<std::string>& args) { return store_update_run(talkback, dir); }

void UpdateCardOperStoreCommand::RegisterFlags() {
    Command::AddFlag(
        this, &dir, "dir",
        {.shorthand = "d", .usage = "Specify operational store directory", .value_name = "directory-path"});
}

int UpdateCardOperStoreCommand::Run(const std::vector<std::string>& args) { return store_update_run(talkback, dir); }
