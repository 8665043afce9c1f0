// tarvok show port internal: the internal port views, mac (each port's MAC
// configuration and status) and the serdes views. Not built yet: mac has its
// final texts and fails when run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowPortMacCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;
    std::string port;

    static constexpr Cobalt::CommandInfo info{.use = "mac", .description = "Show port mac information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// Not runnable: a group of views.
class ShowPortInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "show port internal commands"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    std::shared_ptr<Cobalt::detail::Command> CreateAnchorChildren(std::shared_ptr<Cobalt::detail::Command> node);
};
