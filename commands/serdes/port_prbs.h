// The PRBS test of a port's serdes lanes: show port prbs (per lane the CDR
// lock, the PRBS lock, the error count and the bit error rate) and debug
// update port prbs generate, check and ber-timer, which start the generator
// and the checker on a pattern and set the BER timer. The per-card workers,
// the view's text printer (a view's .text) and its JSON builder (.row).
#pragma once

#include <cstdint>
#include <vector>

#include "app/runtime/output.h"
#include "app/runtime/port_cmd.h"
#include "cardmsg/jvx_serdes_msg.h"

// One answered port.
struct port_prbs_info_s {
    uint32_t ifindex = 0;     // as asked (0 when no port was named)
    uint32_t status = 0;      // the reply's status word: 0, or 11 (answered, nothing to show)
    uint32_t lane_count = 0;  // status view: 1 to 8; the updates: 0
    port_prbs_stats_s stats{};
};

// The context of the four commands; the pattern is for generate and check,
// the timer for ber-timer.
struct port_prbs_cmd_ctxt_s : port_cmd_ctxt_s {
    uint8_t pattern = PORT_PRBS_PATTERN_PRBS31;
    uint32_t ber_timer = 3;
    std::vector<port_prbs_info_s> ports;  // in query order
};

// The BER timer every checker enable carries.
constexpr uint32_t PORT_PRBS_CHECKER_BER_TIMER = 3;

// One message per named port, or one for ifindex 0 when none was named (the
// card's port list is not asked for). The first failure ends the card.
// Only the status worker reads the card's port UUID prefix.
void handle_port_prbs_status_cb(port_prbs_cmd_ctxt_s& ctxt);
void debug_update_port_prbs_generator_enable_cb(port_prbs_cmd_ctxt_s& ctxt);
void debug_update_port_prbs_checker_enable_cb(port_prbs_cmd_ctxt_s& ctxt);
void debug_update_port_prbs_ber_timer_update_cb(port_prbs_cmd_ctxt_s& ctxt);

// A card's PRBS state; a port whose reply said 11 is not shown.
void print_port_prbs(const port_prbs_cmd_ctxt_s& ctxt);
// A card's JSON object: the card under "nic", then one "port_prbs_stats"
// array of the lanes of every port shown, each lane naming its port.
void generate_port_prbs_json_output(out_fields_s& out, const port_prbs_cmd_ctxt_s& ctxt);
