// tarvok show qos packet-buffer: the group of the packet-buffer views, which
// take --card and --bdf of show qos. queue-map asks the card's QoS service per
// port; the others read the chip's packet-buffer registers per card and refuse
// --port: xoff, buffer-config, accounting-group, shared-pool, headroom-map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"
#include "commands/qos/qos_run.h"

// "0x" and the value's bits in upper-case hexadecimal without leading zeros:
// the XOFF values in JSON.
std::string qos_hex_str(uint64_t value);

class ShowPacketBufferCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "packet-buffer", .description = "Show QoS packet-buffer"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class ShowPacketBufferQueuemapCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "queue-map", .description = "Show QoS packet-buffer queue-map"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPacketBufferXoffCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "xoff",
                                              .description = "Show QoS packet-buffer flow-control (xoff)"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPacketBufferConfigCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string pb_port;
    std::vector<uint8_t> pb_ports;  // parsed from pb_port

    static constexpr Cobalt::CommandInfo info{.use = "buffer-config",
                                              .description = "Show QoS packet-buffer buffer-config"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPacketBufferAccountingGroupCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string group;
    std::vector<uint8_t> groups;  // parsed from group

    static constexpr Cobalt::CommandInfo info{.use = "accounting-group",
                                              .description = "Show QoS packet-buffer accounting-group"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPacketBufferSharedPoolCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string pool;
    std::vector<uint8_t> pools;  // parsed from pool

    static constexpr Cobalt::CommandInfo info{.use = "shared-pool",
                                              .description = "Show QoS packet-buffer shared-pool"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPacketBufferHeadroomMapCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string pb_iq;
    std::string pb_port;
    std::vector<uint8_t> pb_iqs;    // parsed from pb_iq
    std::vector<uint8_t> pb_ports;  // parsed from pb_port

    static constexpr Cobalt::CommandInfo info{.use = "headroom-map",
                                              .description = "Show QoS packet-buffer headroom-map"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
