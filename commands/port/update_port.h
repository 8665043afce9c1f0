// tarvok update port: changes settings of the named ports (--port) or of every
// port of the selected cards (--all): admin state, auto-negotiation, loopback,
// MTU and pause. Each port is read (PORT_INFO_GET) and its whole settings
// block written back (PORT_UPDATE) with only the asked settings changed.
// Below it: breakout (hidden) and transceiver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/port_cmd.h"
#include "cardmsg/jvx_port_msg.h"
#include "cli/cobalt.h"

class UpdatePortCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool all;
    uint32_t mtu;  // 0: not given
    std::string rx_pause;
    std::string tx_pause;
    std::string auto_neg;
    std::string pause_type;
    std::string admin_state;
    std::string loopback_mode;

    static constexpr Cobalt::CommandInfo info{.use = "port", .description = "Update port information"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};

// Bits of port_update_ctxt_s::update_mask: the fields of settings that replace
// the port's own.
enum port_update_mask_e : uint16_t {
    PORT_UPDATE_ADMIN_STATE = 0x001,
    PORT_UPDATE_AUTONEG = 0x002,
    PORT_UPDATE_LOOPBACK_SHORT = 0x008,
    PORT_UPDATE_MTU = 0x010,
    PORT_UPDATE_PAUSE_TYPE = 0x020,
    PORT_UPDATE_RX_PAUSE = 0x040,
    PORT_UPDATE_TX_PAUSE = 0x080,
    PORT_UPDATE_LOOPBACK = 0x200,
};

struct port_update_ctxt_s : port_cmd_ctxt_s {
    port_settings_s settings{};  // the new values of the asked settings
    uint16_t update_mask = 0;
};

// The settings block to write back: as read, but for the fields mask names,
// taken from want.
port_settings_s port_settings_merge(const port_settings_s& read, const port_settings_s& want, uint16_t mask);

// PORT_INFO_GET and PORT_UPDATE for each port of the context (every port of
// the card when none was named). Every port is tried; status -1 and the last
// failure's text when any failed. Only status 0 succeeds; IGNORE_IPC_ERR is
// not read.
void update_port_cb(port_update_ctxt_s& ctxt);
