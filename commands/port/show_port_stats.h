// tarvok show port statistics: the MAC counters, link-down history,
// anomalous counters or rates of each port, and its child fec, the FEC
// counters and pre-FEC BER.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/port_cmd.h"
#include "cli/cobalt.h"

class ShowPortStatisticsFecCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "fec", .description = "Show port FEC statistics"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPortStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool rate;
    bool internal;
    bool anomalies;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "Show port statistics"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};
