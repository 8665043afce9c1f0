// tarvok reset qos (hidden): puts the QoS configuration of every selected
// port back to the card's defaults, one reset per port, and prints the QoS
// result table.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "api/jvx_card_handle.h"
#include "cli/cobalt.h"

class ResetQosCommand {
public:
    Cobalt::Talkback talkback;
    std::string port;
    std::string card;
    std::string bdf;
    std::vector<jvx_card_handle_s> handles;                           // filled by Run's selection
    std::unordered_map<std::string, std::vector<std::string>> ports;  // card UUID to the port UUIDs to reset

    static constexpr Cobalt::CommandInfo info{.use = "qos", .description = "Reset QoS configuration"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
