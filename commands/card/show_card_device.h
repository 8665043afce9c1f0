// tarvok show card device: the host network devices of the cards. Not built
// yet: the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ShowCardDeviceCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool detail;

    static constexpr Cobalt::CommandInfo info{.use = "device", .description = "Show NIC/card device information"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
