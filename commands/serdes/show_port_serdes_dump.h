// tarvok show port internal serdes pma-debug and ffe: raw per-lane state the
// card's firmware reads from a port's serdes, the PMA debug state (resets,
// calibration, LC PLL and DCO, TX and RX ILO, TX configuration) and the
// receive FFE taps and DAC settings. Text only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "app/runtime/port_cmd.h"
#include "cardmsg/jvx_serdes_msg.h"
#include "cli/cobalt.h"

class ShowPortSerdesPMADebugCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t lane = PORT_SERDES_ALL_LANES;  // --lane; all lanes until given

    static constexpr Cobalt::CommandInfo info{.use = "pma-debug", .description = "Show port serdes PMA debug information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPortSerdesFFECmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t lane = PORT_SERDES_ALL_LANES;

    static constexpr Cobalt::CommandInfo info{.use = "ffe", .description = "Show port serdes FFE information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// --lane/-l (0xFFFFFFFF, every lane, until given), bound to lane; with
// unset kDefault, given as every lane it counts as not given.
void register_port_lane_flag(Cobalt::detail::CommandObject object, uint32_t* lane,
                             Cobalt::Unset unset = Cobalt::Unset::kNone);

// --port/-p and --lane/-l (0xFFFFFFFF, every lane, until given), bound to
// the object's port and lane.
void register_port_serdes_flags(Cobalt::detail::CommandObject object, std::string* port, uint32_t* lane,
                                Cobalt::Unset unset = Cobalt::Unset::kNone);
template <class X>
void register_port_serdes_flags(X* object) {
    register_port_serdes_flags(object, &object->port, &object->lane);
}

// One answered port: slot i holds the reply for lane i; with one lane asked
// only its slot is filled.
struct port_serdes_pma_debug_s {
    uint32_t ifindex = 0;
    std::array<port_serdes_pma_dump_rsp_s, PORT_SERDES_MAX_LANES> lanes{};
};

struct port_serdes_ffe_s {
    uint32_t ifindex = 0;
    std::array<port_serdes_ffe_dump_rsp_s, PORT_SERDES_MAX_LANES> lanes{};
};

struct port_serdes_pma_debug_get_ctxt_s : port_cmd_ctxt_s {
    uint32_t lane = PORT_SERDES_ALL_LANES;  // 0 to 7, or every lane
    std::vector<port_serdes_pma_debug_s> ports;
};

struct port_serdes_ffe_get_ctxt_s : port_cmd_ctxt_s {
    uint32_t lane = PORT_SERDES_ALL_LANES;
    std::vector<port_serdes_ffe_s> ports;
};

// Per port (every port of the card when none was named) one exchange for the
// context's lane, or eight for lanes 0 to 7. The first failure ends the card
// and the port it failed on is not kept. A lane above 7 has no slot: the card
// fails before anything is sent.
void port_serdes_pma_debug_get_cb(port_serdes_pma_debug_get_ctxt_s& ctxt);
void port_serdes_ffe_get_cb(port_serdes_ffe_get_ctxt_s& ctxt);

// A card's report (a view's .text), laid out from its ports; nothing for a
// card without ports.
void print_port_serdes_pma_debug(const port_serdes_pma_debug_get_ctxt_s& ctxt);
void print_port_serdes_ffe(const port_serdes_ffe_get_ctxt_s& ctxt);

// A field of a dump reply as the report shows it: its label, the reply offset
// of its word, the group heading it opens (null: none), and whether the word
// is signed.
struct port_serdes_dump_field_s {
    const char* heading;
    const char* label;
    uint16_t offset;
    bool is_signed;
};
// The fields in the order they are printed.
std::span<const port_serdes_dump_field_s> port_serdes_pma_fields();
std::span<const port_serdes_dump_field_s> port_serdes_ffe_fields();
