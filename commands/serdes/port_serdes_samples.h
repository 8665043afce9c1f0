// The one-lane captures of show port internal serdes anlt, ykscan and adc:
// a port lane's auto-negotiation and link-training record, Y-K scan samples
// and ADC samples, saved as the replies' raw bytes with a summary on stdout.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/runtime/port_cmd.h"
#include "cardmsg/jvx_serdes_msg.h"

// The samples one port's capture keeps: the scan and the ADC stop there.
constexpr size_t PORT_SERDES_SAMPLES_MAX = 800;

struct port_serdes_anlt_s {
    uint32_t ifindex = 0;
    std::array<uint32_t, PORT_SERDES_ANLT_WORDS> words{};  // as the reply carried them
};

struct port_serdes_samples_s {
    uint32_t ifindex = 0;
    uint64_t count = 0;  // samples received, at most PORT_SERDES_SAMPLES_MAX
    std::array<uint16_t, PORT_SERDES_SAMPLES_MAX> samples{};
};

struct port_serdes_anlt_get_ctxt_s : port_cmd_ctxt_s {
    uint32_t port_count = 0;  // ports handled, once the worker finished without error
    uint32_t lane = PORT_SERDES_ALL_LANES;  // sent as one byte
    std::vector<port_serdes_anlt_s> ports;
};

struct port_serdes_ykscan_get_ctxt_s : port_cmd_ctxt_s {
    uint32_t port_count = 0;
    uint32_t lane = PORT_SERDES_ALL_LANES;
    uint32_t num_samples = 0;  // wanted; more than PORT_SERDES_SAMPLES_MAX gets that many
    std::vector<port_serdes_samples_s> ports;
};

struct port_serdes_adc_info_get_ctxt_s : port_cmd_ctxt_s {
    uint32_t port_count = 0;
    uint32_t lane = PORT_SERDES_ALL_LANES;
    std::vector<port_serdes_samples_s> ports;
};

// Per named port one exchange (anlt: no port named, none asked), or the pages
// of its samples (ykscan, adc: every port of the card when none was named).
// The first failure ends the card; the port it failed on is not kept.
void port_serdes_anlt_get_cb(port_serdes_anlt_get_ctxt_s& ctxt);
void port_serdes_ykscan_get_cb(port_serdes_ykscan_get_ctxt_s& ctxt);
void port_serdes_adc_info_get_cb(port_serdes_adc_info_get_ctxt_s& ctxt);

// The summary on stdout and, when out is given, the raw words or samples
// into it (not closed). 0; -1 when a port's data was not written whole
// (said on stderr; the ports after it are still written).
int print_port_serdes_anlt(const port_serdes_anlt_get_ctxt_s& ctxt, FILE* out, const std::string& out_file);
int print_port_serdes_ykscan(const port_serdes_ykscan_get_ctxt_s& ctxt, FILE* out);
int print_port_serdes_adc_info(const port_serdes_adc_info_get_ctxt_s& ctxt, FILE* out);
