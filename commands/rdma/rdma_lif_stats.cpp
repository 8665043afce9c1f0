/*
 * Reads each selected LIF's requester and responder error counters from its RDMA area in card
 * memory, and pairs each value with its label. lif_rdma_statistics_get maps the card first. It
 * then reads either every device's LIF or, for each requested UUID, the device that carries it.
 * lif_read reads the two blocks one after the other into one record.
 */
#include "commands/rdma/rdma_lif_stats.h"

#include <cstring>

#include "app/card_sdk.h"
#include "base/card_prefix.h"
#include "base/text_field.h"
#include "sdk/lib/pal/pal.h"

namespace {

// One label per 64-bit counter of the requester block, in block order.
const char* const k_req_names[LIF_RDMA_REQ_STATS] = {
    "Rx packet sequence error",
    "Rx RNR retry error",
    "Rx remote ACC error",
    "Rx remote invalid request error",
    "Rx remote operation error",
    "Rx implied NAK sequence error",
    "Rx CQE error",
    "Rx CQE flush error",
    "Rx duplicate responses",
    "Rx invalid packets",
    "Tx local access error",
    "Tx local operation error",
    "Tx memory management error",
    "Tx retry exceeded error",
    "Tx local signal invalid error",
};

const char* const k_rsp_names[LIF_RDMA_RSP_STATS] = {
    "Rx duplicate request",
    "Rx out of buffer",
    "Rx out of sequence",
    "Rx CQE error",
    "Rx CQE flush error",
    "Rx local length error",
    "Rx invalid request",
    "Rx local QP operation error",
    "Rx out of atomic resource",
    "Tx packet sequence error",
    "Tx remote invalid request error",
    "Tx remote ACC error",
    "Tx remote operation error",
    "Tx RNR retry error",
    "Tx local signal invalid error",
};

template <uint32_t N>
void block_read(uint64_t addr, const char* const (&names)[N], lif_rdma_stats_s* out) {
    // One read takes the whole block: N counters of 8 bytes each, so 15 × 8 = 120 bytes here.
    uint8_t block[N * sizeof(uint64_t)];
    sdk::lib::pal_mem_read(addr, block, sizeof(block), 0);
    for (uint32_t k = 0; k < N; k++) {
        uint64_t v;
        // Copying each 8-byte value out of the byte buffer avoids relying on the buffer's
        // alignment.
        memcpy(&v, block + k * sizeof(uint64_t), sizeof(v));
        out->counters.emplace_back(names[k], v);
    }
}

lif_rdma_stats_s lif_read(const rdma_host_device_s& dev) {
    lif_rdma_stats_s s;
    s.lif_uuid = dev.lif_uuid;
    // Both blocks append to the same list, the requester counters first.
    s.counters.reserve(LIF_RDMA_REQ_STATS + LIF_RDMA_RSP_STATS);
    block_read(dev.lif_rec.rdma_area_addr + LIF_RDMA_REQ_STATS_OFFSET, k_req_names, &s);
    block_read(dev.lif_rec.rdma_area_addr + LIF_RDMA_RSP_STATS_OFFSET, k_rsp_names, &s);
    return s;
}

}  // namespace

void lif_rdma_statistics_get(const lif_rdma_stats_get_req_s& req, lif_rdma_stats_get_rsp_s* rsp) {
    card_s card = req.card;
    // On failure the status is the init's negative code, the error is as card_sdk_init left it,
    // and nothing is read.
    if (const int32_t rc = card_sdk_init(card, rsp->error); rc < 0) {
        rsp->status = rc;
        return;
    }
    if (req.lif_uuids.empty()) {
        for (const rdma_host_device_s& dev : req.devices) rsp->lif_stats.push_back(lif_read(dev));
        return;
    }
    for (const std::string& uuid : req.lif_uuids) {
        // The first device carrying the UUID is read; a UUID given twice reads that device twice.
        const rdma_host_device_s* found = nullptr;
        for (const rdma_host_device_s& dev : req.devices) {
            if (dev.lif_uuid == uuid) {
                found = &dev;
                break;
            }
        }
        if (found) {
            rsp->lif_stats.push_back(lif_read(*found));
        } else {
            // The loop goes on, so the UUIDs after a missing one are still read.
            rsp->status = -1;
            rsp->error += nic_msg_format(req.card, "ERROR - Lif " + text_safe(uuid) + " not found\n");
        }
    }
}

void lif_rdma_max_stats(uint32_t* req_count, uint32_t* rsp_count) {
    *req_count = LIF_RDMA_REQ_STATS;
    *rsp_count = LIF_RDMA_RSP_STATS;
}
