// The report of one card's packet-buffer statistics: the box diagram of the
// buffer and its ports, the per-queue tables, the PF FIFO tables, or the
// card's JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/output.h"
#include "commands/qos/pb_stats.h"

// "UPLINK3", "DMA1", "P4IG0", "P4EG0"; the TM port alone for another type.
std::string pb_port_name(uint32_t port_type, uint32_t tm_port);

// The text centred in 10 characters, an odd spare blank on the right.
std::string centre_pad_10(const std::string& text);

// Packet counters of the diagram, per port kind in entry order.
struct pb_diagram_lists_s {
    std::vector<uint32_t> uplink_in, uplink_out, dma_in, dma_out, p4ig_in, p4ig_out, p4eg_in, p4eg_out;
};
// The diagrams on stdout: one P4 pipeline pair, or two.
void print_pb_diagram_one_pair(const pb_diagram_lists_s& l);
void print_pb_diagram_two_pairs(const pb_diagram_lists_s& l);

// Text on stdout, or the card's entries into its JSON object.
void print_card_pb_stats(out_fields_s& out, const card_pb_ctxt_s& ctxt);
void print_card_pb_occupancy(const card_pb_ctxt_s& ctxt);
void print_pb_queue_header();
