// tarvok show port internal serdes eye: the signal-to-noise ratio of each
// serdes lane's receive eye, per port; text or JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "app/runtime/output.h"
#include "app/runtime/port_cmd.h"
#include "cardmsg/jvx_serdes_msg.h"
#include "cli/cobalt.h"

class ShowPortSerdesEyeCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "eye", .description = "Show port serdes eye information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One answered port: its lane records as the card sent them, lane 0 first.
struct port_serdes_eye_info_s {
    uint32_t ifindex = 0;
    std::vector<serdes_eye_lane_s> lanes;  // at most PORT_SERDES_MAX_LANES
};

struct port_serdes_eye_info_ctxt_s : port_cmd_ctxt_s {
    std::vector<port_serdes_eye_info_s> ports;  // in query order
};

// SERDES_EYE_INFO_GET per port (every port of the card when none was named);
// the first failure ends the card, the ports kept before it stay.
void port_serdes_eye_info_cb(port_serdes_eye_info_ctxt_s& ctxt);

// A card's text (a view's .text); nothing for a card without ports, and
// nothing for a port without lanes.
void print_serdes_eye_info(const port_serdes_eye_info_ctxt_s& ctxt);
// A card's JSON object (a view's .row, JSON only): "id", then "port".
void print_serdes_eye_info_json_format(out_fields_s& out, const port_serdes_eye_info_ctxt_s& ctxt);
