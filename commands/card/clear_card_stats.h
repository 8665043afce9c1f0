// tarvok clear card statistics packet-buffer and its drop, summary and queue
// children: clear the cards' packet-buffer statistics (all three kinds, or
// one each), each card in a forked child of its own (commands/qos/pb_stats.h).
// They take --card and --bdf from clear card.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ClearCardStatisticsPBDropCommand {
public:
    Cobalt::Talkback talkback;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "drop", .description = "Clear packet-buffer drop statistics"};

    int Run(const std::vector<std::string>& args);
};

class ClearCardStatisticsPBSummaryCommand {
public:
    Cobalt::Talkback talkback;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "summary",
                                              .description = "Clear packet-buffer summary statistics"};

    int Run(const std::vector<std::string>& args);
};

class ClearCardStatisticsPBQueueCommand {
public:
    Cobalt::Talkback talkback;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "queue", .description = "Clear packet-buffer queue statistics"};

    int Run(const std::vector<std::string>& args);
};

class ClearCardStatisticsPBCommand {
public:
    Cobalt::Talkback talkback;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "packet-buffer", .description = "Clear packet-buffer statistics"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};
