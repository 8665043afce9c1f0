// tarvok show firmware: the firmware images of the cards. The node is
// complete; the inventory is not built yet, so running it fails.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ShowFirmwareCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool all;
    bool detail;
    bool running;
    std::vector<std::string> failed;  // names the selection could not resolve

    static constexpr Cobalt::CommandInfo info{.use = "firmware", .description = "Show firmware"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
