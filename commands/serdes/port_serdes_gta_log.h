// The GTA register log of show port internal serdes gta-log: per port, two
// PHY quad sections and eight UPI2 lane sections of 32-bit register values,
// read page by page and saved as text with a summary on stdout.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/runtime/port_cmd.h"
#include "cardmsg/jvx_serdes_msg.h"

constexpr size_t PORT_SERDES_GTA_SECTIONS = PORT_SERDES_GTA_PHY_QUADS + PORT_SERDES_GTA_UPI2_LANES;
// Entries one section may bring: a card that keeps announcing more fails
// there instead of filling the host's memory.
constexpr uint64_t PORT_SERDES_GTA_SECTION_MAX = uint64_t{1} << 20;

// One port's log: sections 0 and 1 are PHY quads 0 and 1, sections 2 to 9
// UPI2 lanes 0 to 7, each in the order received.
struct port_serdes_gta_log_s {
    uint32_t ifindex = 0;
    std::array<std::vector<uint32_t>, PORT_SERDES_GTA_SECTIONS> sections;
};

struct port_serdes_gta_log_get_ctxt_s : port_cmd_ctxt_s {
    uint32_t port_count = 0;  // ports handled, once the worker finished without error
    std::vector<port_serdes_gta_log_s> ports;
};

// Sections 0 to n - 1 of the kind into result's sections from *index on,
// *index growing by one per section. 0, or -1 with the context's status -1
// and its error set.
int32_t port_serdes_gta_log_fetch(card_ipc_channel_s* ch, port_serdes_gta_log_get_ctxt_s& ctxt, uint32_t ifindex,
                                  uint8_t n, uint32_t kind, port_serdes_gta_log_s* result, uint32_t* index);

// Every named port (every port of the card when none was): PHY quads, then
// UPI2 lanes. The first failure ends the card; the port it failed on is not
// kept.
void port_serdes_gta_log_get_cb(port_serdes_gta_log_get_ctxt_s& ctxt);

// The summary on stdout and the log into out, which it closes. 0; -1 when
// the file could not be written whole, said on stderr in place of the
// success line.
int print_port_serdes_gta_log(const port_serdes_gta_log_get_ctxt_s& ctxt, FILE* out, const std::string& out_file);
