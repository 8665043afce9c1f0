#include "commands/rdma/show_rdma_tezra.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

namespace {

// The flags the three views share, in their order.
template <class X>
void register_tezra_flags(X* object) {
    Command::AddFlag(object, &object->input_json, "input-json",
                     {.shorthand = "i",
                      .usage = "Specify full path to the TEZRA telemetry json",
                      .value_name = "tezra-telemetry-path"});
    Command::AddFlag(object, &object->eth_device, "eth-device",
                     {.shorthand = "e",
                      .usage = "Specify eth devices as a comma separated list",
                      .value_name = "eth-device1, eth-device2, ..."});
    Command::AddFlag(object, &object->roce_device, "roce-device",
                     {.shorthand = "r",
                      .usage = "Specify roce devices as a comma separated list",
                      .value_name = "roce1, roce2, ..."});
}

}  // namespace

void ShowRDMATEZRACommand::RegisterFlags() {
    register_tezra_flags(this);
    Command::AddFlag(this, &channel, "channel",
                     {.shorthand = "c",
                      .usage = "Specify channel ids as a comma separated list",
                      .value_name = "channel-id1, channel-id2, ..."});
}

int ShowRDMATEZRACommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowRDMATEZRAStatisticsCommand::RegisterFlags() { register_tezra_flags(this); }

int ShowRDMATEZRAStatisticsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowRDMATEZRAStatusCommand::RegisterFlags() { register_tezra_flags(this); }

int ShowRDMATEZRAStatusCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
