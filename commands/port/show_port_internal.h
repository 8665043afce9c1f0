// tarvok show port internal: the internal port views, mac (each port's MAC
// configuration and status, text only) and the serdes views.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card_cmd.h"
#include "app/port_cmd.h"
#include "cardmsg/jvx_port_msg.h"
#include "cli/cobalt.h"

class ShowPortMacCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "mac", .description = "Show port mac information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// Every answered port's PORT_MAC_INFO reply as it came (status 0 or 11).
struct port_mac_get_ctxt_s : port_cmd_ctxt_s {
    std::vector<port_mac_info_s> mac_info;
};

// PORT_MAC_INFO per port; the first failure ends the card.
void handle_port_mac_info_cb(port_mac_get_ctxt_s& ctxt);
// The card's blocks, one per answered port, each under the card's line.
void print_port_mac_info(const port_mac_get_ctxt_s& ctxt);

// Not runnable: a group of views.
class ShowPortInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "show port internal commands"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    std::shared_ptr<Cobalt::detail::Command> CreateAnchorChildren(std::shared_ptr<Cobalt::detail::Command> node);
};
