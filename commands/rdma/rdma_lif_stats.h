// A LIF's RDMA error counters, read straight from card memory: 15 of the
// requester side and 15 of the responder side in the LIF's RDMA area, whose
// address the LIF record of each host RDMA device carries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/card.h"
#include "commands/rdma/rdma_host.h"

constexpr uint32_t LIF_RDMA_REQ_STATS = 15;
constexpr uint32_t LIF_RDMA_RSP_STATS = 15;
// The two counter blocks in a LIF's RDMA area, little-endian 64-bit values.
constexpr uint64_t LIF_RDMA_REQ_STATS_OFFSET = 0x300;
constexpr uint64_t LIF_RDMA_RSP_STATS_OFFSET = 0x380;

struct lif_rdma_stats_get_req_s {
    card_s card;
    std::vector<std::string> lif_uuids;       // empty: every device's LIF
    std::vector<rdma_host_device_s> devices;  // the card's host RDMA devices
};

struct lif_rdma_stats_s {
    std::string lif_uuid;
    std::vector<std::pair<std::string, uint64_t>> counters;  // requester counters, then responder ones
};

struct lif_rdma_stats_get_rsp_s {
    int32_t status = 0;  // the caller's, unless the card could not be mapped or a LIF was not found
    std::string error;
    std::vector<lif_rdma_stats_s> lif_stats;  // in the order read
};

// Maps the card for the calling thread, then reads the counters of each
// LIF of lif_uuids (of each device when it is empty), in order. A UUID that
// no device carries has nothing to read: it is reported in error with
// status -1, and the others are still read.
void lif_rdma_statistics_get(const lif_rdma_stats_get_req_s& req, lif_rdma_stats_get_rsp_s* rsp);

// The number of requester and responder counters.
void lif_rdma_max_stats(uint32_t* req_count, uint32_t* rsp_count);
