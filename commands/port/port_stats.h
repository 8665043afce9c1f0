// A port's MAC counters and traffic rates, read per card by
// port_statistics_get_cb, their names and printers; the reset of a card's
// counters (clear_port_statistics_cb); a port's FEC counters and pre-FEC BER.
// show port statistics, clear port statistics and the pipeline anomaly scan
// run these workers, each on a context of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/runtime/port_cmd.h"
#include "cardmsg/jvx_port_msg.h"

// One port's counters in the reply's layout; ifindex is the port asked for.
// With status 11 every counter is zero.
using port_stats_s = port_metrics_get_rsp_s;
// One port's rates (the card's, per second); zero with status 11.
using port_rate_stats_s = port_rate_metrics_get_rsp_s;

struct port_stats_get_ctxt_s : port_cmd_ctxt_s {
    bool rate = false;                         // read the rates instead of the counters
    std::vector<port_stats_s> stats;           // per port answered with 0 or 11, in ifindexes order
    std::vector<port_rate_stats_s> rate_stats;  // the same, for rates
};

// PORT_METRICS_GET per port (or, with rate set, handle_port_rate_statistics).
// A failing port ends the card with status -1; the records before it stay.
void port_statistics_get_cb(port_stats_get_ctxt_s& ctxt);
// PORT_RATE_METRICS_GET per port.
void handle_port_rate_statistics(port_stats_get_ctxt_s& ctxt);

// PORT_METRICS_RESET: of each port in ifindexes, or of every port (ifindex 0)
// when it is empty. Every port is tried; status -1 and the last failure's text
// when any failed. Only status 0 succeeds; IGNORE_IPC_ERR is not read.
void clear_port_statistics_cb(port_cmd_ctxt_s& ctxt);

// The texts of the port changes that name the port in the verb ("reset port
// statistics, ifindex 0x11010000"): no colon before a card errno or a status
// word, " IPC" after the name of a message that could not be sent.
std::string port_change_wording(const card_msg_fail_s& f);

// "FRAMES_RX_OK" ...; "UNKNOWN" past the 109 counters.
const char* port_mac_stat_to_str(uint8_t index);
// "%-28s%-14lu\n" of the counter's name and value when it is not zero, on
// stdout (out null) or appended to *out; 1 when a line was made, else 0.
int print_port_stat_line(uint32_t index, const uint64_t* counters, std::string* out);
// The link-down count and the error and pause counters that are not zero;
// 1 when a line was made, else 0.
int print_port_stats_anomalies(const port_stats_s& rec, std::string* out);
// The counters print_port_stats_anomalies looks at, in its order.
std::span<const uint8_t> port_stats_anomaly_indices();
// "999 ", "1.23 K", "1000.00 K", "1.00 M", "1.00 G": a unit follows directly.
std::string port_rate_to_str(uint64_t value);

// --- FEC ---

struct port_fec_stats_s {
    uint32_t status = 0;   // the reply's: 0 or 11
    uint32_t ifindex = 0;  // the port asked for
    uint64_t counters[PORT_FEC_STATS] = {};
    port_ber_s ber = {};  // zero when the card gave no BER for the port
};

struct port_fec_stats_get_ctxt_s : port_cmd_ctxt_s {
    std::vector<port_fec_stats_s> fec_stats;  // per port read, in ifindexes order
};

// PORT_FEC_STATS_GET per port, then its PORT_PRE_FEC_BER_GET, whose failure
// is silent (the port shows no BER).
void port_fec_statistics_get_cb(port_fec_stats_get_ctxt_s& ctxt);
// The FEC counter's name, e.g. "RSFEC_CORRECTABLE_SYMBOLS_CH3".
const std::string& port_fec_stat_to_str(size_t index);
// "5e-8" of an encoded BER value (mantissa bits 0-10, exponent + 24 above).
std::string format_mantissa_exponent(uint16_t value);
static_assert(offsetof(port_fec_stats_s, counters) == offsetof(port_fec_stats_get_rsp_s, counters));
