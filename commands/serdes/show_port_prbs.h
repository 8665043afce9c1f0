// tarvok show port prbs: the PRBS generator and checker state of each port.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPortPRBSCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "prbs", .description = "show port PRBS"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
