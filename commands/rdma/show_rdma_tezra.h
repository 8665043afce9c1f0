// tarvok show rdma tezra, with its statistics and status, all hidden: the
// cards' side of the queue pairs a collective-library telemetry file names.
// The telemetry names host devices, and the host devices their cards, so
// every card is looked at: show rdma's --card and --bdf only draw a warning.
// On tezra itself -c is its own --channel, so --card is written out there.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowRDMATEZRACommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string channel;      // --channel: channel ids, comma-separated
    std::string eth_device;   // --eth-device: Ethernet devices, comma-separated
    std::string input_json;   // --input-json: the telemetry file
    std::string roce_device;  // --roce-device: RoCE devices, comma-separated

    static constexpr Cobalt::CommandInfo info{.use = "tezra", .description = "Show RDMA TEZRA information"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowRDMATEZRAStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string eth_device;
    std::string input_json;
    std::string roce_device;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "Show RDMA TEZRA statistics"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowRDMATEZRAStatusCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string eth_device;
    std::string input_json;
    std::string roce_device;

    static constexpr Cobalt::CommandInfo info{.use = "status", .description = "Show RDMA TEZRA status"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
