// The collective library's telemetry of one application run related to the
// cards: each card's host RDMA devices matched to the telemetry devices of
// the same Ethernet and RoCE names, the matched devices' channels and queue
// pairs, and their queue pairs' statistics read from the card.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "commands/rdma/rdma_host.h"
#include "commands/rdma/rdma_lif_rsp.h"
#include "commands/rdma/tezra_telemetry.h"

// What the command reads once and every card's worker reads, never writes.
using rdma_tezra_telemetry_ref = std::shared_ptr<const rdma_tezra_telemetry_s>;
using rdma_host_devices_ref = std::shared_ptr<const std::vector<rdma_host_device_s>>;

// One channel of a device the run used: its id and its queue pairs' ids,
// in file order.
struct rdma_tezra_channel_qps_s {
    uint32_t id = 0;
    std::vector<uint32_t> qp_ids;
};
// One device of the card the run used, named as the file names it.
struct rdma_tezra_show_entry_s {
    std::string name;  // the telemetry device's roce_device
    std::vector<rdma_tezra_channel_qps_s> channel_qps;
};

struct rdma_tezra_show_ctxt_s : card_thread_ctxt_s {
    rdma_tezra_telemetry_ref telemetry;
    std::vector<uint32_t> channels;  // --channel; empty: every channel
    rdma_host_devices_ref devices;   // the matched host devices of every card
    std::vector<rdma_tezra_show_entry_s> entries;
};

struct rdma_tezra_status_ctxt_s : card_thread_ctxt_s {
    rdma_tezra_telemetry_ref telemetry;
    rdma_host_devices_ref devices;
};

struct rdma_tezra_stats_ctxt_s : card_thread_ctxt_s {
    rdma_tezra_telemetry_ref telemetry;
    rdma_host_devices_ref devices;
    int32_t lif_status = 0;  // the last failed report's status
    std::vector<rdma_tezra_stats_s> results;  // one per matched host device, in order
};

// The telemetry device of the same Ethernet and RoCE names as the host
// device (the first in file order), or null.
const rdma_tezra_device_s* rdma_tezra_device_match(const rdma_tezra_telemetry_s& telemetry,
                                                   const rdma_host_device_s& device);

void rdma_tezra_show_cb(rdma_tezra_show_ctxt_s& ctxt);
void rdma_tezra_status_cb(rdma_tezra_status_ctxt_s& ctxt);
void rdma_tezra_stats_show_cb(rdma_tezra_stats_ctxt_s& ctxt);
