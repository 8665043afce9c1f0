// tarvok show card device: the host network devices of the cards' LIFs (the
// host RDMA device inventory of each card) as a table, in detail or as JSON.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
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
