// The collective library's telemetry of one application run related to the
// cards: each card's host RDMA devices matched to the telemetry devices of
// the same Ethernet and RoCE names, the matched devices' channels and queue
// pairs, and their queue pairs' statistics read from the card.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "commands/rdma/rdma_host.h"
#include "commands/rdma/rdma_lif_rsp.h"

// A telemetry file as parsed, devices, channels and queue pairs in file order.
struct rdma_tezra_qp_s {
    uint32_t id = 0;
    std::string status;
    std::vector<std::pair<std::string, std::string>> stats;
};
struct rdma_tezra_channel_s {
    uint32_t id = 0;
    std::vector<rdma_tezra_qp_s> qps;
};
struct rdma_tezra_device_s {
    std::string id;
    std::string eth_device;
    std::string roce_device;
    std::vector<std::pair<std::string, std::string>> stats;
    std::vector<rdma_tezra_channel_s> channels;
};
struct rdma_tezra_telemetry_s {
    std::string app_name;
    uint32_t pid = 0;
    std::string start_time;
    std::string end_time;
    uint32_t device_count = 0;
    std::vector<rdma_tezra_device_s> devices;
};

// What the command reads once and every card's worker reads, never writes.
using rdma_tezra_telemetry_ref = std::shared_ptr<const rdma_tezra_telemetry_s>;
using rdma_host_devices_ref = std::shared_ptr<const std::vector<rdma_host_device_s>>;

struct rdma_tezra_channel_qps_s {
    int32_t channel = 0;
    std::vector<int32_t> qps;
};
struct rdma_tezra_device_channels_s {
    std::string roce_device;
    std::vector<rdma_tezra_channel_qps_s> channels;
};

struct rdma_tezra_show_ctxt_s : card_thread_ctxt_s {
    rdma_tezra_telemetry_ref telemetry;
    std::vector<int32_t> channels;  // --channel; empty: every channel
    rdma_host_devices_ref devices;  // of every card
    std::vector<rdma_tezra_device_channels_s> result;
};

struct rdma_tezra_status_ctxt_s : card_thread_ctxt_s {
    rdma_tezra_telemetry_ref telemetry;
    rdma_host_devices_ref devices;
};

struct rdma_tezra_stats_show_ctxt_s : card_thread_ctxt_s {
    rdma_tezra_telemetry_ref telemetry;
    rdma_host_devices_ref devices;
    int32_t lif_status = 0;  // the last failed LIF's status
    std::vector<rdma_lif_qp_stats_get_rsp_s> results;  // one per matched host device, in order
};

// The telemetry device of the same Ethernet and RoCE names as the host
// device (the first in file order), or null.
const rdma_tezra_device_s* rdma_tezra_device_match(const rdma_tezra_telemetry_s& telemetry,
                                                   const rdma_host_device_s& device);

// One LIF's queue pairs of the telemetry device, their statistics read from
// the card into *rsp. 0, or the LIF's failure (also in rsp). Until the
// telemetry statistics reader lands this is a stand-in that reads nothing;
// tests replace it.
using rdma_tezra_stats_get_fn = int32_t (*)(const card_s& card, const jvx_lif_info_s& lif,
                                            const rdma_tezra_device_s& device, rdma_lif_qp_stats_get_rsp_s* rsp);
extern rdma_tezra_stats_get_fn card_rdma_tezra_statistics_get;

void rdma_tezra_show_cb(rdma_tezra_show_ctxt_s& ctxt);
void rdma_tezra_status_cb(rdma_tezra_status_ctxt_s& ctxt);
void rdma_tezra_stats_show_cb(rdma_tezra_stats_show_ctxt_s& ctxt);
