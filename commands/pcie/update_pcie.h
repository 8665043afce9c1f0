// tarvok update pcie: changes the card's PCIe side. The node itself sets the
// ATS setting (--ats enable|disable), which the card applies at its next
// reset; below it are up-monitor and the internal group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class UpdatePcieCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string ats;  // --ats: "enable" or "disable"

    static constexpr Cobalt::CommandInfo info{.use = "pcie", .description = "Update pcie configuration"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// tarvok update pcie internal: a group node for the PCIe internals.
class UpdatePcieInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Update PCIe internal information"};
};
