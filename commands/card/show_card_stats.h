// tarvok show card statistics: groups the cards' statistics views (the
// packet buffer's, commands/qos/show_card_pb_stats.h); not runnable itself.
#pragma once

#include <memory>

#include "cli/cobalt.h"

class ShowCardStatsCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "Show NIC/card statistics"};
};
