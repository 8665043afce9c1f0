// tarvok clear card: clears core dumps, interrupts, flash and statistics of the
// cards. A placeholder until its tree is built: the node has its final texts
// and card flags and fails when run; of its children only interrupts is there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cobalt.h"

class ClearCardCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "clear card information"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};
