// tarvok show port fsm: the recent history of each port's link state
// machine, as the card keeps it in a ring of 16 slots: when each change
// happened, the state entered and how long the state before it lasted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/card_cmd.h"
#include "app/port_cmd.h"
#include "cardmsg/jvx_port_msg.h"
#include "cli/cobalt.h"

class ShowPortFSMCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "fsm", .description = "Show port fsm"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One answered port: its ring with status 0; all zero with status 11.
struct port_fsm_history_s {
    uint32_t status = 0;
    uint32_t ifindex = 0;  // the one asked for
    port_fsm_slot_s slots[PORT_FSM_SLOTS] = {};
};

struct port_fsm_get_ctxt_s : port_cmd_ctxt_s {
    std::vector<port_fsm_history_s> history;  // ports answered before any failure, in ifindexes order
};

// PORT_FSM_GET per port; the first failure ends the card, keeping the ports read.
void port_fsm_get_cb(port_fsm_get_ctxt_s& ctxt);

// The slot the ring's walk starts from: the first valid slot after an
// invalid one, or the first whose time is earlier than the valid slot's
// before it; else 0.
size_t port_fsm_oldest_slot(const port_fsm_slot_s (&slots)[PORT_FSM_SLOTS]);
// "2026-12-12 05:49:50.005" in local time; seconds the C library cannot
// convert as their decimal number. Nanoseconds outside a second count as 0.
std::string port_fsm_time_text(int64_t seconds, int64_t nanoseconds);
// "1.200000000" from the previous change to this one; "0.000000000" when
// this one is not later.
std::string port_fsm_duration_text(const port_fsm_slot_s& prev, const port_fsm_slot_s& cur);
