// tarvok clear pcie (hidden): clears what the card keeps of its PCIe side.
// Group nodes down to `clear pcie ats entries`; the --card and --bdf of
// `clear pcie` serve every command below it.
#pragma once

#include <memory>
#include <string>

#include "cli/cobalt.h"

class ClearPcieCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;

    static constexpr Cobalt::CommandInfo info{.use = "pcie", .description = "clear pcie configuration"};

    bool Hidden() { return true; }
    void RegisterFlags();
};

class ClearPcieATSCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{
        .use = "ats", .description = "Clear pcie Address Translation Service (ATS) configuration"};

};
