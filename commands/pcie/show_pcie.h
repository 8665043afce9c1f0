// tarvok show pcie: the card's PCIe side. A group node: its --card and --bdf
// serve every view below it (ats, ats entries).
#pragma once

#include <memory>
#include <string>

#include "cli/cobalt.h"

class ShowPcieCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;

    static constexpr Cobalt::CommandInfo info{.use = "pcie", .description = "Show pcie information"};

    void RegisterFlags();
};
