// tarvok update lif pcie (hidden): PCIe relaxed ordering of the cards' LIFs,
// for reads, writes or both. Cards and LIFs come from update lif's --card,
// --bdf and --lif. Every update carries both directions: one whose flags are
// not "enable" is turned off.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class UpdateLifPcieCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string relaxed_ordering;        // --relaxed-ordering: "enable" or "disable", reads and writes
    std::string read_relaxed_ordering;   // --read-relaxed-ordering
    std::string write_relaxed_ordering;  // --write-relaxed-ordering

    static constexpr Cobalt::CommandInfo info{.use = "pcie", .description = "Update LIF PCIE information"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
