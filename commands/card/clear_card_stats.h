// tarvok clear card statistics packet-buffer and its drop, summary and queue
// children: clear the cards' packet-buffer statistics (all three kinds, or
// one each), each card in a forked child of its own (commands/qos/pb_stats.h).
// They take --card and --bdf from clear card.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ClearCardStatisticsPBDropCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "drop", .description = "Clear packet-buffer drop statistics"};

    int Run(const std::vector<std::string>& args);
};

class ClearCardStatisticsPBSummaryCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "summary",
                                              .description = "Clear packet-buffer summary statistics"};

    int Run(const std::vector<std::string>& args);
};

class ClearCardStatisticsPBQueueCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "queue", .description = "Clear packet-buffer queue statistics"};

    int Run(const std::vector<std::string>& args);
};

class ClearCardStatisticsPBCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "packet-buffer", .description = "Clear packet-buffer statistics"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};
