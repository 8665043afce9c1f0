// tarvok update card: thresholds, time, profile, flash protection and other
// card settings. Not built yet: the node has its final texts and fails when
// run; of its children only the hidden config-preference node is in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cobalt.h"

class UpdateCardCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Update NIC information"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};
