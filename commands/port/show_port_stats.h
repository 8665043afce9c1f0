// tarvok show port statistics: the MAC counters, link-down history,
// anomalous counters or rates of each port, and its child fec, the FEC
// counters and pre-FEC BER.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/port_cmd.h"
#include "cli/cobalt.h"

class ShowPortStatisticsFecCommand {
public:
    Cobalt::Talkback talkback;
    bool json;
    std::string port;
    std::vector<card_s> cards;
    port_card_map_t card_ports;
    std::vector<std::string> failed_cards;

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
    std::vector<card_s> cards;
    std::string port;
    port_card_map_t card_ports;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "Show port statistics"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};
