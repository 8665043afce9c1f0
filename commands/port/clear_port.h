// tarvok clear port: groups the port clear commands; --card and --bdf are
// registered once here and read by every command below. clear port
// statistics resets the MAC counters of the named ports, or of every port, of
// the selected cards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/port_cmd.h"
#include "cli/cobalt.h"

class ClearPortCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;

    static constexpr Cobalt::CommandInfo info{.use = "port", .description = "clear port information"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class ClearPortStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "Clear port statistics"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
