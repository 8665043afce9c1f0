// tarvok debug update pcie (hidden): loads the card's PCIe tables from the
// host. Group nodes down to `debug update pcie ats entries`; the --card and
// --bdf of `debug update pcie` serve every command below it.
#pragma once

#include <memory>
#include <string>

#include "cli/cobalt.h"

class DebugUpdatePcieCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;

    static constexpr Cobalt::CommandInfo info{.use = "pcie", .description = "Update pcie information"};

    bool Hidden() { return true; }
    void RegisterFlags();
};

class DebugUpdatePcieATSCmd {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{
        .use = "ats", .description = "Update pcie Address Translation Service (ATS) entries"};

    bool Hidden() { return true; }
};
