/*
 * Walks each card's host devices that match telemetry devices and builds the show and statistics
 * results from the matches.
 */
#include "commands/rdma/rdma_tezra.h"

#include <algorithm>

#include "app/runtime/card_sdk.h"

namespace {

// f(host device, its telemetry device) for each of the card's host devices
// that has a match, in host order; f returns false to stop.
template <class F>
void tezra_matches(const card_s& card, const rdma_tezra_telemetry_ref& telemetry,
                   const rdma_host_devices_ref& devices, F&& f) {
    // With either reference null, nothing is visited.
    if (!telemetry || !devices) return;
    for (const rdma_host_device_s& d : *devices) {
        // Devices of other cards are skipped; the shared device list covers every card.
        if (d.card.uuid != card.uuid) continue;
        const rdma_tezra_device_s* t = rdma_tezra_device_match(*telemetry, d);
        // A device without a telemetry match is skipped.
        if (t && !f(d, *t)) return;
    }
}

}  // namespace

const rdma_tezra_device_s* rdma_tezra_device_match(const rdma_tezra_telemetry_s& telemetry,
                                                   const rdma_host_device_s& device) {
    for (const rdma_tezra_device_s& t : telemetry.device) {
        if (t.eth_device == device.eth_device && t.roce_device == device.roce_device) return &t;
    }
    return nullptr;
}

void rdma_tezra_show_cb(rdma_tezra_show_ctxt_s& ctxt) {
    ctxt.status = 0;
    ctxt.entries.clear();
    tezra_matches(ctxt.card, ctxt.telemetry, ctxt.devices, [&](const rdma_host_device_s&, const rdma_tezra_device_s& t) {
        rdma_tezra_show_entry_s entry{t.roce_device, {}};
        for (const rdma_tezra_channel_s& ch : t.channel) {
            // A non-empty channel filter keeps only the listed ids.
            if (!ctxt.channels.empty() &&
                std::find(ctxt.channels.begin(), ctxt.channels.end(), ch.id) == ctxt.channels.end()) {
                continue;
            }
            rdma_tezra_channel_qps_s& c = entry.channel_qps.emplace_back();
            c.id = ch.id;
            c.qp_ids.reserve(ch.queue_pair.size());
            for (const rdma_tezra_qp_s& qp : ch.queue_pair) c.qp_ids.push_back(qp.id);
        }
        // A device none of whose channels pass the filter is left out.
        if (!entry.channel_qps.empty()) ctxt.entries.push_back(std::move(entry));
        return true;
    });
}

// Reports success without reading anything.
void rdma_tezra_status_cb(rdma_tezra_status_ctxt_s& ctxt) { ctxt.status = 0; }

void rdma_tezra_stats_show_cb(rdma_tezra_stats_ctxt_s& ctxt) {
    ctxt.status = 0;
    ctxt.results.clear();
    // The card is mapped only at the first match, and only once; if mapping fails, the status is
    // set to -1 and the visit stops, so a card without matches is never mapped.
    bool mapped = false;
    tezra_matches(ctxt.card, ctxt.telemetry, ctxt.devices, [&](const rdma_host_device_s& d, const rdma_tezra_device_s& t) {
        if (!mapped) {
            if (card_sdk_init(ctxt.card, ctxt.error) < 0) {
                ctxt.status = -1;
                return false;
            }
            mapped = true;
        }
        // The LIF as the host's inventory read it from the card: its RDMA
        // flag decides whether the card's side of the pairs can be read.
        jvx_lif_info_s lif;
        lif.lif_uuid = d.lif_uuid;
        lif.lif_id = d.lif_hw_id;
        lif.desc = d.lif_rec;
        lif.rdma_enabled = d.lif_rec.rdma != 0;
        rdma_tezra_stats_s rsp;
        card_rdma_tezra_statistics_get(ctxt.card, lif, t, &rsp);
        // Only a failed report changes lif_status, so the last failure wins and a later success
        // does not clear it.
        if (rsp.status != 0) ctxt.lif_status = rsp.status;
        ctxt.results.push_back(std::move(rsp));
        return true;
    });
}
