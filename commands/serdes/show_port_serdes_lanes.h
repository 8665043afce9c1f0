// The serdes lane views of show port internal serdes signal-detect, cdr-lock
// and hw-config: per port, each lane's signal detect or CDR lock flag, or
// each lane's transmit equaliser and settings, as the card's firmware reads
// them. The workers, the text printers (a view's .text) and the JSON
// builders (a view's .row, JSON only) of the three views.
#pragma once

#include <cstdint>
#include <vector>

#include "app/runtime/output.h"
#include "app/runtime/port_cmd.h"
#include "cardmsg/jvx_serdes_msg.h"

// One answered port of the signal-detect or CDR-lock view.
struct port_serdes_lane_flags_s {
    uint32_t ifindex = 0;     // the port asked for
    uint8_t first_lane = 0;   // the chip's number of the port's first lane
    uint8_t lane_count = 0;   // at most PORT_SERDES_MAX_LANES
    uint8_t flags[PORT_SERDES_MAX_LANES] = {};
};

struct port_serdes_signal_detect_get_ctxt_s : port_cmd_ctxt_s {
    std::vector<port_serdes_lane_flags_s> ports;  // in query order
};

struct port_serdes_cdr_lock_get_ctxt_s : port_cmd_ctxt_s {
    std::vector<port_serdes_lane_flags_s> ports;
};

// One answered port of the hw-config view: all eight lane slots of the reply.
struct port_serdes_hw_config_s {
    uint32_t ifindex = 0;
    std::vector<port_serdes_lane_hw_config_s> lanes;
};

struct port_serdes_hw_config_get_ctxt_s : port_cmd_ctxt_s {
    std::vector<port_serdes_hw_config_s> ports;
};

// One message per port (every port of the card when none was named); the
// first failure ends the card, the ports kept before it stay.
void port_serdes_signal_detect_get_cb(port_serdes_signal_detect_get_ctxt_s& ctxt);
void port_serdes_cdr_lock_get_cb(port_serdes_cdr_lock_get_ctxt_s& ctxt);
void port_serdes_hw_config_get_cb(port_serdes_hw_config_get_ctxt_s& ctxt);

// A card's text; nothing for a card without ports.
void print_port_serdes_signal_detect(const port_serdes_signal_detect_get_ctxt_s& ctxt);
void print_port_serdes_cdr_lock(const port_serdes_cdr_lock_get_ctxt_s& ctxt);
void print_port_serdes_hw_config(const port_serdes_hw_config_get_ctxt_s& ctxt);

// A card's JSON object: the card under "nic" (signal-detect, CDR-lock) or
// "id" (hw-config), then its "port" array.
void generate_port_serdes_signal_detect_json_format(out_fields_s& out, const port_serdes_signal_detect_get_ctxt_s& ctxt);
void generate_port_serdes_cdr_lock_json_format(out_fields_s& out, const port_serdes_cdr_lock_get_ctxt_s& ctxt);
void generate_port_serdes_hw_config_json_format(out_fields_s& out, const port_serdes_hw_config_get_ctxt_s& ctxt);
