// tarvok clear card: clears state kept on the cards (core dumps, interrupts,
// flash areas, packet-buffer statistics) and the operational sets. The node
// and clear card statistics only group their children; --card and --bdf are
// registered once here and read by every command below.
#pragma once

#include <memory>
#include <string>

#include "cli/cobalt.h"

class ClearCardCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "clear card information"};

    void RegisterFlags();
};

class ClearCardStatisticsCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "Clear card statistics"};
};
