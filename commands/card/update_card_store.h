// tarvok update card config-store and oper-store (hidden): take a store
// directory and refuse, since the card stores cannot be updated from here.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class UpdateCardConfigStoreCommand {
public:
    Cobalt::Talkback talkback;
    std::string dir;

    static constexpr Cobalt::CommandInfo info{.use = "config-store",
                                              .description = "Update card configuration store"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdateCardOperStoreCommand {
public:
    Cobalt::Talkback talkback;
    std::string dir;

    static constexpr Cobalt::CommandInfo info{.use = "oper-store", .description = "Update card operational store"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
