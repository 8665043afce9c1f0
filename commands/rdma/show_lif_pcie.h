// tarvok show lif pcie (hidden): the PCIe relaxed-ordering setting of the
// cards' LIFs. Cards and LIFs come from show lif's --card, --bdf and --lif.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowLifPcieCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pcie", .description = "Show LIF PCIE information"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
