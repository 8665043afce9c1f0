/*
 * Per-card workers for the LIF commands. Each takes a context its command filled, talks to the
 * card, and leaves status (0 or -1), error text and results in that context for the runner. The
 * update and clear workers share one loop: it opens an IPC channel and sends one request per named
 * LIF, or a single request with LIF_ID_END when none is named. The relaxed-ordering reader first
 * fetches the card's identity prefix, then reads the named LIFs or walks the card's LIF chain. The
 * packet-DMA workers make one library call each, and the queue-to-UD reader decodes pinning
 * registers directly.
 */
#include "commands/rdma/lif_workers.h"

#include <algorithm>

#include "api/jvx_lif.h"
#include "api/jvx_util.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_sdk.h"
#include "app/runtime/lif_cmd.h"
#include "app/runtime/port_cmd.h"
#include "base/card_prefix.h"
#include "cardmsg/jvx_lif_msg.h"
#include "commands/rdma/rdma_qstate.h"
#include "sdk/lib/pal/card_sdk.h"

namespace {

// Only the low 16 bits of what jvx_lif_id_from_uuid returns are kept; a wider value is truncated
// by the cast.
uint16_t lif_id_of(const std::string& lif_uuid) { return static_cast<uint16_t>(jvx_lif_id_from_uuid(lif_uuid)); }

// One request per named LIF, or one for all, on one channel; make(lif_id)
// builds each request.
template <class Ctx, class Req, class Make>
void lif_each_send(Ctx& ctxt, const card_msg_def_s<Req, svc_status_rsp_s>& msg, Make make) {
    card_ipc_channel_s ch;
    // If the channel cannot be opened, the worker returns without setting status or results here.
    if (!card_ipc_open_for(&ch, ctxt)) return;
    // Each exchange overwrites ctxt.error, so after the loop it is empty or holds the failing
    // exchange's message. Only a successful exchange appends a result, holding the card's status
    // code and the id actually sent. A run with no named LIF therefore records LIF_ID_END as its
    // id.
    auto send = [&](uint16_t lif_id) {
        svc_status_rsp_s rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, msg, make(lif_id), &rsp);
        if (!ctxt.error.empty()) return false;
        ctxt.results.push_back({static_cast<int32_t>(rsp.status), lif_id, 0});
        return true;
    };
    bool ok = true;
    if (ctxt.lif_uuids.empty()) {
        ok = send(LIF_ID_END);
    } else {
        // The first failing exchange stops the loop. With three LIFs and the second failing,
        // results holds only the first and status becomes -1.
        for (const std::string& lif : ctxt.lif_uuids) {
            if (!(ok = send(lif_id_of(lif)))) break;
        }
    }
    // A non-zero rsp.status from the card still counts as success here; it is only recorded in
    // results.
    ctxt.status = ok ? 0 : -1;
}

// The flag bits become 0 or 1 per direction. lif_id is passed in because the walk uses the id the
// card reported, while the named-LIF path uses the id it requested.
lif_pcie_ro_s ro_of(const lif_pcie_ro_get_rsp_s& rsp, uint16_t lif_id) {
    return {rsp.status, lif_id, static_cast<uint8_t>((rsp.flags & LIF_PCIE_RO_GET_READ) ? 1 : 0),
            static_cast<uint8_t>((rsp.flags & LIF_PCIE_RO_GET_WRITE) ? 1 : 0)};
}

}  // namespace

void lif_pcie_relaxed_ordering_upd_cb(lif_pcie_ro_upd_ctxt_s& ctxt) {
    // The combined relaxed_ordering option sets both direction bits, and each directional option
    // sets only its own. With no option set, flags stays 0.
    uint8_t flags = 0;
    if (ctxt.relaxed_ordering || ctxt.write_relaxed_ordering) flags |= LIF_PCIE_RO_UPD_WRITE;
    if (ctxt.relaxed_ordering || ctxt.read_relaxed_ordering) flags |= LIF_PCIE_RO_UPD_READ;
    lif_each_send(ctxt, k_lif_pcie_ro_update_msg,
                  [flags](uint16_t lif_id) { return lif_pcie_ro_update_req_s{lif_id, flags, 0}; });
}

void clear_lif_stats_cb(lif_stats_clear_ctxt_s& ctxt) {
    lif_each_send(ctxt, k_lif_metrics_reset_msg, [](uint16_t lif_id) { return lif_id_req_s{lif_id}; });
}

void update_lif_cb(update_lif_ctxt_s& ctxt) {
    lif_each_send(ctxt, k_lif_rdma_mtu_update_msg,
                  [mtu = ctxt.rdma_mtu](uint16_t lif_id) { return lif_rdma_mtu_update_req_s{lif_id, 0, mtu}; });
}

void lif_pcie_relaxed_ordering_get_cb(lif_pcie_ro_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!card_ipc_open_for(&ch, ctxt)) return;
    // The identity prefix must land in ctxt.card_id before any LIF is read. If fetching it fails,
    // no LIF is read and the card fails.
    if (port_uuid_prefix_get(&ch, ctxt.card, ctxt.card_id, &ctxt.error) != 0) {
        ctxt.status = -1;
        return;
    }
    // rsp is cleared first, so a failed exchange leaves no flags from an earlier read. The lambda
    // returns whether the exchange reported no error.
    auto get = [&](uint16_t lif_id, lif_pcie_ro_get_rsp_s* rsp) {
        *rsp = {};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_lif_pcie_ro_get_msg, lif_id_req_s{lif_id}, rsp);
        return ctxt.error.empty();
    };
    // With no LIF named, lif_chain_walk drives the walk. Each step asks for id want and hands back
    // the id the card answered with and the next id to visit. A failed exchange ends the walk with
    // JVX_STATUS_GENERIC_ERR, and the results read so far are kept.
    if (ctxt.lif_uuids.empty()) {
        const jvx_card_handle_s handle{ctxt.card.uuid, ctxt.card.bdf};
        const jvx_status_e rc = lif_chain_walk(handle, "get lif pcie relaxed ordering", &ctxt.error,
                                               [&](uint16_t want, uint16_t* id, uint16_t* next) {
                                                   lif_pcie_ro_get_rsp_s rsp;
                                                   if (!get(want, &rsp)) return JVX_STATUS_GENERIC_ERR;
                                                   ctxt.results.push_back(ro_of(rsp, rsp.lif_id));
                                                   *id = rsp.lif_id;
                                                   *next = rsp.next_id;
                                                   return JVX_STATUS_OK;
                                               });
        ctxt.status = rc == JVX_STATUS_OK ? 0 : -1;
        return;
    }
    // Named LIFs are read in order. The first failed read returns with the LIFs read so far
    // already in results.
    for (const std::string& lif : ctxt.lif_uuids) {
        const uint16_t lif_id = lif_id_of(lif);
        lif_pcie_ro_get_rsp_s rsp;
        if (!get(lif_id, &rsp)) {
            ctxt.status = -1;
            return;
        }
        ctxt.results.push_back(ro_of(rsp, lif_id));
    }
}

void lif_pkt_dma_addr_adjustment_get_cb(lif_pkt_dma_ctxt_s& ctxt) {
    // This is one library call for the context's LIF and queue. On failure, the library's error
    // text is copied into the context.
    jvx_lif_pkt_dma_addr_adjustment_get_req_s req{{ctxt.card.uuid, ctxt.card.bdf}, ctxt.lif_uuid, ctxt.qid};
    jvx_lif_pkt_dma_addr_adjustment_get_rsp_s rsp;
    if (jvx_lif_pkt_dma_addr_adjustment_get(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.error = rsp.error;
        ctxt.status = -1;
        return;
    }
    // adjust_out is set only on success; on failure it keeps whatever value it had before.
    ctxt.status = 0;
    ctxt.adjust_out = rsp.number_of_bytes_to_adjust;
}

void lif_pkt_dma_addr_adjustment_upd_cb(lif_pkt_dma_ctxt_s& ctxt) {
    jvx_lif_pkt_dma_addr_adjustment_upd_req_s req{{ctxt.card.uuid, ctxt.card.bdf}, ctxt.lif_uuid, ctxt.qid,
                                                  ctxt.adjust};
    jvx_lif_pkt_dma_addr_adjustment_upd_rsp_s rsp;
    if (jvx_lif_pkt_dma_addr_adjustment_update(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.error = rsp.error;
        ctxt.status = -1;
        return;
    }
    ctxt.status = 0;
}

// Lists the card's LIFs, filtered to the requested UUIDs, and initialises the SDK so registers can
// be read. Then, for each LIF, it decodes its queue-state map and pin pointer into queue-id
// ranges, each with an engine code.
void lif_queue_to_ud_mapping_get(card_s card, lif_queue_to_ud_mapping_get_req_s req,
                                 lif_queue_to_ud_mapping_get_rsp_s* rsp) {
    rsp->status = 0;
    card_cmd_ctxt_s list{.rc = 0, .err = {}, .card = card};
    std::vector<lif_filter_s> filters;
    // There is one filter per requested UUID; an empty request leaves filters empty.
    for (const std::string& uuid : req.lif_uuids) filters.push_back({0xFFFF, uuid});
    std::vector<jvx_lif_info_s> lifs;
    card_lif_list_get(list, filters, &lifs);
    if (list.rc != 0) {
        rsp->error = list.err;
        rsp->status = -1;
        return;
    }
    // SDK init comes after the listing and before any register read; rsp->error is handed to it to
    // fill.
    if (card_sdk_init(card, rsp->error) != 0) {
        rsp->status = -1;
        return;
    }
    for (const jvx_lif_info_s& lif : lifs) {
        const uint16_t lif_id = static_cast<uint16_t>(lif.desc.hw_id);
        lif_qstate_map_entry_s map{};
        // A failed map read ends the whole request. LIFs already decoded stay in rsp->lifs, and
        // the remaining LIFs are skipped.
        if (lif_qstate_map_entry_read(lif_id, &map) != RDMA_QSTATE_OK) {
            rsp->error =
                nic_msg_format(card, "ERROR - Failed to read lif qstate config for LIF " + lif.lif_uuid + "\n");
            rsp->status = -1;
            return;
        }
        uint32_t ptr[2] = {};
        // LIFs below 64 read from the LO base and the others from the HI base, at offset lif_id *
        // 8, as two 32-bit words. Bits 8 to 19 of the second word give the index of the LIF's
        // first pinning entry.
        pal_reg_rd32w((lif_id < 64 ? LIF_PIN_PTR_LO : LIF_PIN_PTR_HI) + uint64_t{lif_id} * 8, ptr, 2);
        const uint32_t first = (ptr[1] >> 8) & 0xFFF;
        lif_queue_ud_map_s out{lif.lif_uuid, {}};
        for (uint32_t t = 0; t < LIF_PIN_QTYPES; t++) {
            // For each queue type, 5-bit codes a and b give 2^a units when a >= b, and none
            // otherwise. Each entry covers 2048 units, and at least one entry is read even for 0
            // units. For example, a=12 and b=4 give 4096 units and n=2. Entry k covers queue ids
            // (k*2048)>>4 to (k*2048+2047)>>4, that is 0-127 and 128-255.
            const uint32_t a = map.ud_span_code[t] & 0x1F;
            const uint32_t b = map.ud_unit_code[t] & 0x1F;
            const uint64_t units = a >= b ? uint64_t{1} << a : 0;
            const uint64_t n = units <= 2047 ? 1 : (units + 2047) / 2048;
            // The card's codes may ask for entries past the index's end;
            // there are none to read.
            const uint64_t last = std::min<uint64_t>(n, LIF_PIN_ENTRY_LAST + 1 - first);
            for (uint64_t k = 0; k < last; k++) {
                uint32_t entry[4] = {};
                // Each entry is four 32-bit words, and bits 2 to 3 of the first word are kept as
                // the engine code.
                pal_reg_rd32w(LIF_PIN_ENTRY_BASE + (first + k) * LIF_PIN_ENTRY_BYTES, entry, 4);
                out.entries.push_back({static_cast<uint32_t>((k * 2048) >> b),
                                       static_cast<uint32_t>((k * 2048 + 2047) >> b), static_cast<uint8_t>(t),
                                       static_cast<uint8_t>((entry[0] >> 2) & 0x3)});
            }
        }
        rsp->lifs.push_back(std::move(out));
    }
}

// This adapter for the card runner runs the reader on the context's card and copies the response's
// status and error into the context.
void lif_queue_to_ud_mapping_get_cb(lif_queue_to_ud_ctxt_s& ctxt) {
    lif_queue_to_ud_mapping_get(ctxt.card, {ctxt.lif_uuids}, &ctxt.rsp);
    ctxt.status = ctxt.rsp.status;
    ctxt.error = ctxt.rsp.error;
}
