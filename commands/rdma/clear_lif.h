// tarvok clear lif: a group whose --card, --bdf and --lif serve the command
// below it, clear lif statistics.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ClearLifCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;  // --card: card UUIDs
    std::string bdf;   // --bdf: card PCIe BDFs
    std::string lif;   // --lif: LIF UUIDs

    static constexpr Cobalt::CommandInfo info{.use = "lif", .description = "clear lif information"};

    void RegisterFlags();
};

// tarvok clear lif statistics: resets the counters of the LIFs --lif names,
// or of every LIF of the cards --card or --bdf name (or of all cards).
class ClearLifStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "Clear lif statistics"};

    int Run(const std::vector<std::string>& args);
};
