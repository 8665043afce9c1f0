// The collective library's telemetry file: one application run's RDMA
// devices, the library's channels on each, the queue pairs of each channel
// and the library's counters at every level. The library writes it, this
// system only reads it: once per command, in the main thread, before any
// card's worker starts. And the report that sets one device's counters
// beside what the card holds for the same queue pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "commands/rdma/rdma_lif_rsp.h"
#include "commands/rdma/rdma_qp_stats.h"

// The records keep the file's order everywhere; the counts the file states
// (num_device, num_channel, num_queue_pair) are kept as written and never
// stand in for the lengths of the lists.
struct rdma_tezra_latency_bin_s {
    uint64_t latency_in_ns = 0;
    uint64_t num_wqe = 0;
};

struct rdma_tezra_qp_stats_s {
    uint64_t num_wqe_sent = 0;
    uint64_t num_wqe_rcvd = 0;
    uint64_t num_wqe_completed = 0;
    uint64_t num_slot_miss = 0;
    uint64_t wqe_completion_ns_min = 0;
    uint64_t wqe_completion_ns_max = 0;
    std::vector<rdma_tezra_latency_bin_s> wqe_completion_stats;
};

struct rdma_tezra_qp_s {
    uint32_t id = 0;  // the queue pair's number on the card's LIF
    rdma_tezra_qp_stats_s stats;
};

struct rdma_tezra_channel_s {
    uint32_t id = 0;
    uint64_t num_wqe_sent = 0;
    uint64_t num_wqe_rcvd = 0;
    uint64_t num_cts_sent = 0;
    uint32_t num_data_qp = 0;
    uint32_t num_cts_qp = 0;
    uint32_t num_queue_pair = 0;
    std::vector<rdma_tezra_qp_s> queue_pair;
};

struct rdma_tezra_wqe_size_bin_s {
    uint64_t wqe_size = 0;
    uint64_t num_wqe = 0;
};

struct rdma_tezra_device_stats_s {
    uint64_t num_wqe_sent = 0;
    uint64_t num_wqe_rcvd = 0;
    std::vector<rdma_tezra_wqe_size_bin_s> wqe_size_stats;
    uint64_t num_cts_sent = 0;
    uint32_t num_data_qp = 0;
    uint32_t num_cts_qp = 0;
    uint64_t cq_poll_count = 0;
};

struct rdma_tezra_device_s {
    uint32_t id = 0;
    std::string eth_device;   // the host's Ethernet interface
    std::string roce_device;  // the host's RoCE device
    rdma_tezra_device_stats_s stats;
    uint32_t num_channel = 0;
    std::vector<rdma_tezra_channel_s> channel;
};

struct rdma_tezra_telemetry_s {
    std::string app_name;
    uint32_t process_id = 0;
    std::string start_time;  // the library's text, not interpreted
    std::string end_time;
    uint32_t num_device = 0;
    std::vector<rdma_tezra_device_s> device;
};

// The file is read whole into memory, which must stay a bounded part of the
// host's: a longer file is refused.
constexpr size_t TEZRA_TELEMETRY_MAX_BYTES = 256u << 20;

// Reads the file at path into *telemetry (passed empty); 0. The file is the
// one the user names: it is taken only when it is a regular file (a link to
// one is followed), opened without waiting on a FIFO. Any failure (a file that cannot
// be opened or is too long, a JSON error, nesting past the reader's bound, a
// required key missing, a number that does not convert) writes its text and
// a line feed to stderr and ends the process with exit status 1: the
// callers run it before any worker starts.
int parse_tezra_telemetry_json(const char* path, rdma_tezra_telemetry_s* telemetry);

// The queue pair's "stats" object into *stats; the device's "stats" object
// into *stats. Both throw what the tree and the number conversions throw.
void parse_tezra_completion_stats(const boost::property_tree::ptree& node, rdma_tezra_qp_stats_s* stats);
void parse_tezra_wqe_stats(const boost::property_tree::ptree& node, rdma_tezra_device_stats_s* stats);

// The statistics report of one telemetry device on the LIF behind it: the
// device's and each channel's counters (the device's, which outlives the
// record), and per queue pair the card's own statistics of the pair beside
// the library's. A pair whose card statistics cannot be read is left out,
// its error text collected in error (status -1 then); count is the pairs
// reported.
struct rdma_tezra_stats_s : rdma_lif_result_s {
    const rdma_tezra_device_s* device = nullptr;
    struct qp_s {
        const rdma_tezra_qp_s* qp;
        rdma_lif_qp_stats_s card;  // the card's side; none when the LIF has no RDMA
        bool card_side = false;
    };
    std::vector<std::vector<qp_s>> channels;  // the device's channels in order, each its pairs reported
};

// The report into *rsp. The card is mapped (card_sdk_init) on the calling
// thread. Always 0.
int card_rdma_tezra_statistics_get(const card_s& card, const jvx_lif_info_s& lif, const rdma_tezra_device_s& device,
                                   rdma_tezra_stats_s* rsp);

// The report's text: the LIF header, the device's counters, each channel's
// and each pair's (the card's in the nested layout, then the library's), the
// count of pairs.
void rdma_tezra_stats_print(const card_s& card, const rdma_tezra_stats_s& rsp);
