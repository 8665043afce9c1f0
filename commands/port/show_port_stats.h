// tarvok show port statistics: the MAC counters, link-down history,
// anomalous counters or rates of each port, and its child fec, the FEC
// counters and pre-FEC BER. Not built yet: the nodes have their final texts
// and fail when run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowPortStatisticsFecCommand {
public:
    Cobalt::Talkback talkback;
    bool json;
    std::string port;

    static constexpr Cobalt::CommandInfo info{.use = "fec", .description = "Show port FEC statistics"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPortStatisticsCommand {
public:
    Cobalt::Talkback talkback;
    bool json;
    bool rate;
    bool internal;
    bool anomalies;
    std::string port;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "Show port statistics"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};
