// tarvok reset qos (hidden): puts the QoS configuration of every selected
// port back to the card's defaults, one reset per port, and prints the QoS
// result table.
#pragma once

#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ResetQosCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "qos", .description = "Reset QoS configuration"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
