#include "commands/qos/show_qos_pb.h"

#include "app/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ShowPacketBufferCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowPacketBufferQueuemapCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferXoffCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferConfigCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferAccountingGroupCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferSharedPoolCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferHeadroomMapCommand>{}());
}

namespace {

constexpr const char* k_pb_port_usage = "Specify packet-buffer port values as comma separated list and/or ranges";

}  // namespace

void ShowPacketBufferQueuemapCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer queue-map in json format"});
}

void ShowPacketBufferXoffCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer xoff in json format"});
}

void ShowPacketBufferConfigCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer buffer-config in json format"});
    Command::AddFlag(this, &pb_port, "pb-port", {.usage = k_pb_port_usage, .value_name = "pb-port1, pb-port2, ..."});
}

void ShowPacketBufferAccountingGroupCommand::RegisterFlags() {
    Command::AddFlag(this, &group, "group",
                     {.shorthand = "g",
                      .usage = "Specify group id values as comma separated list and/or ranges",
                      .value_name = "group-id1, group-id2, ..."});
    register_card_flags(
        this, {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer accounting-group in json format"});
}

void ShowPacketBufferSharedPoolCommand::RegisterFlags() {
    Command::AddFlag(this, &pool, "pool",
                     {.usage = "Specify pool id values as comma separated list and/or ranges",
                      .value_name = "pool-id1, pool-id2, ..."});
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer shared-pool in json format"});
}

void ShowPacketBufferHeadroomMapCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer headroom-map in json format"});
    Command::AddFlag(this, &pb_port, "pb-port", {.usage = k_pb_port_usage, .value_name = "pb-port1, pb-port2, ..."});
    Command::AddFlag(this, &pb_iq, "pb-iq",
                     {.usage = "Specify packet-buffer input queue values as comma separated list and/or ranges",
                      .value_name = "pb-queue1, pb-queue2, ..."});
}

int ShowPacketBufferQueuemapCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPacketBufferXoffCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPacketBufferConfigCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPacketBufferAccountingGroupCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
int ShowPacketBufferSharedPoolCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPacketBufferHeadroomMapCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
