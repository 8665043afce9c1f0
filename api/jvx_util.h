// Small routines the API operations share: a command runner, UUID and LIF
// UUID texts, breakout-mode names, and the set-up of direct register access.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"

enum jvx_port_breakout_mode_e : uint32_t {
    JVX_PORT_BREAKOUT_MODE_NONE = 0,
    JVX_PORT_BREAKOUT_MODE_2X200G = 1,
    JVX_PORT_BREAKOUT_MODE_4X100G = 2,
    JVX_PORT_BREAKOUT_MODE_2X400G_4 = 3,
    JVX_PORT_BREAKOUT_MODE_4X200G_2 = 4,
    JVX_PORT_BREAKOUT_MODE_8X100G_1 = 5,
    JVX_PORT_BREAKOUT_MODE_1X800G_4 = 6,
    JVX_PORT_BREAKOUT_MODE_2X400G_2 = 7,
    JVX_PORT_BREAKOUT_MODE_4X200G_1 = 8,
    JVX_PORT_BREAKOUT_MODE_1X400G_4 = 9,
    JVX_PORT_BREAKOUT_MODE_4X100G_1 = 10,
};

// Runs a fixed or validated command line through the shell; output without
// its last newline. The exit code, the raw wait status after a signal, or -1
// when the command cannot be started.
int jvx_execute_command(const std::string& command, std::string& output);

std::string jvx_uuid_to_str(const uint8_t* bytes);
std::string jvx_lif_uuid_from_id(uint16_t lif_id, const uint8_t* card_id);
// 0x70000000 | LIF id: the first four bytes of the LIF UUID, little-endian.
uint32_t jvx_lif_id_from_uuid(const std::string& lif_uuid);

uint32_t jvx_port_breakout_mode(jvx_port_breakout_mode_e mode);
jvx_port_breakout_mode_e jvx_port_breakout_mode(const std::string& name);
// The name of a mode, "" for none or unknown.
const char* jvx_port_breakout_mode_name(jvx_port_breakout_mode_e mode);

std::string jvx_current_time_get();

// Direct register access to the handle's card from the calling thread (the
// operations that read chip registers): checks the handle (its status and the
// per-card "Invalid card handle" text), silences the card-side traces, maps
// the card's resource function and sets up the dispatch layer. 0, or 255 with
// error set to the per-card text.
jvx_status_e jvx_card_sdk_init(jvx_card_handle_s* handle, std::string& error);
