/*
 * Reads a card's logical interfaces and their counters, and gets or sets the packet-DMA address
 * adjustment of one LIF queue. Every call validates the handle first and checks each requested
 * UUID before any message goes out. The record and counter reads then open one channel and run all
 * their messages over it. With a UUID list they ask for each LIF in turn; without one they follow
 * the card's chain through lif_chain_walk, each step fetching one LIF and naming the next. The
 * adjustment calls send a single message through jvx_card_msg_send instead of holding a channel.
 */
#include "api/jvx_lif.h"

#include <cstring>

#include "api/jvx_card.h"
#include "api/jvx_common.h"
#include "api/jvx_lif_internal.h"
#include "api/jvx_util.h"

jvx_status_e jvx_lif_id_check(const jvx_card_handle_s& handle, const std::string& lif_uuid, uint16_t* id,
                              std::string* err) {
    // The UUID is checked as text before any id is derived from it, so a malformed text ends here
    // with the card-prefixed message and *id untouched.
    if (!is_uuid_valid(lif_uuid)) {
        *err = jvx_card_error_msg(&handle, "ERROR - Invalid LIF UUID " + lif_uuid);
        return JVX_STATUS_INVALID_INPUT;
    }
    *id = static_cast<uint16_t>(jvx_lif_id_from_uuid(lif_uuid));
    return JVX_STATUS_OK;
}

namespace {

// The MTU and PTE figures are extras of a LIF record: a card that cannot give
// them still has its LIF listed, with the values of the LIF reply.
void lif_follow_ups(const jvx_card_handle_s& handle, jvx_card_channel_s* ch, jvx_lif_info_s* rec) {
    const lif_id_req_s q{static_cast<uint16_t>(rec->lif_id)};
    std::string ignored;
    lif_rdma_mtu_rsp_s mtu;
    // Failure texts go to a local string so an optional read never overwrites rsp->error; a failed
    // MTU read leaves rdma_mtu at its 0.
    if (jvx_card_msg_exchange(handle, ch, k_lif_rdma_mtu_get_msg, q, &mtu, &ignored) == JVX_STATUS_OK) rec->rdma_mtu = mtu.mtu;
    // rdma_enabled comes from lif_record, which therefore has to run before this; a LIF without
    // RDMA gets no PTE message.
    if (!rec->rdma_enabled) return;
    lif_rdma_pte_rsp_s pte;
    if (jvx_card_msg_exchange(handle, ch, k_lif_rdma_pte_info_get_msg, q, &pte, &ignored) == JVX_STATUS_OK) {
        // Fresh PTE figures replace the ones copied from the LIF reply's descriptor.
        rec->desc.pte_used = pte.used;
        rec->desc.pte_free = pte.free;
    }
}

jvx_lif_info_s lif_record(const lif_get_rsp_s& r) {
    // Only the fields both read paths share; the UUID and the id are filled in by the caller, from
    // the request or from the reply.
    jvx_lif_info_s rec;
    rec.status = r.status;
    rec.desc = r.desc;
    rec.rdma_enabled = r.desc.rdma != 0;
    return rec;
}

// Every id of a list, checked before anything goes to the card.
jvx_status_e lif_ids_check(const jvx_card_handle_s& handle, const std::vector<std::string>& lif_uuids,
                           std::vector<uint16_t>* ids, std::string* err) {
    // Sized up front so each check writes its id in place; the first bad UUID stops the loop with
    // its text in *err, before anything has been sent.
    ids->resize(lif_uuids.size());
    for (size_t i = 0; i < lif_uuids.size(); i++) {
        jvx_status_e status = jvx_lif_id_check(handle, lif_uuids[i], &(*ids)[i], err);
        if (status != JVX_STATUS_OK) return status;
    }
    return JVX_STATUS_OK;
}

// korvex_get_card_fru_mac's read (its message, its texts) over the call's
// own channel: the call holds one channel to the card, and a second one
// opened beside it costs the card a connection and may wait until the card
// is done with the first.
jvx_status_e lif_fru_mac_get(const jvx_card_handle_s& handle, jvx_card_channel_s* ch, uint8_t mac[6],
                             std::string* err) {
    device_info_get_rsp_s info;
    const jvx_status_e status =
        jvx_card_msg_exchange(handle, ch, k_device_info_get_msg, nullptr, 0, &info, sizeof(info), err);
    // The MAC is copied only when the exchange succeeds; on failure the caller's buffer stays
    // unwritten and the status says so.
    if (status == JVX_STATUS_OK) memcpy(mac, info.info.fru_mac, sizeof(info.info.fru_mac));
    return status;
}

}  // namespace

jvx_status_e jvx_lif_get(jvx_lif_get_req_s* req, jvx_lif_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    const jvx_card_handle_s& handle = req->handle;
    std::vector<uint16_t> ids;
    status = lif_ids_check(handle, req->lif_uuids, &ids, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    jvx_card_channel_s ch;
    status = jvx_card_msg_open(handle, &ch, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // Cleared only after the handle, the UUIDs and the channel are good, so an early failure
    // leaves rsp->lifs as it was.
    rsp->lifs.clear();

    if (!ids.empty()) {
        rsp->lifs.reserve(ids.size());
        for (size_t i = 0; i < ids.size(); i++) {
            lif_get_rsp_s r;
            status = jvx_card_msg_exchange(handle, &ch, k_lif_get_msg, lif_id_req_s{ids[i]}, &r, &rsp->error);
            // A failed LIF read returns at once, with the records gathered so far still in
            // rsp->lifs and the card's text in rsp->error.
            if (status != JVX_STATUS_OK) return status;
            jvx_lif_info_s rec = lif_record(r);
            // The UUID is the caller's own text, not one rebuilt from the reply.
            rec.lif_uuid = req->lif_uuids[i];
            rec.lif_id = ids[i];
            lif_follow_ups(handle, &ch, &rec);
            rsp->lifs.push_back(std::move(rec));
        }
        return JVX_STATUS_OK;
    }
    // The walk starts by passing LIF_ID_END as the LIF to ask for; each step uses the get-all
    // message, takes the LIF's id from the reply's hw_id and the next one from next_id, and pushes
    // the record before the walk looks at next, so the chain's last LIF is kept as well.
    return lif_chain_walk(handle, "get lif information", &rsp->error, [&](uint16_t want, uint16_t* id, uint16_t* next) {
        lif_get_rsp_s r;
        jvx_status_e st = jvx_card_msg_exchange(handle, &ch, k_lif_get_all_msg, lif_id_req_s{want}, &r, &rsp->error);
        if (st != JVX_STATUS_OK) return st;
        jvx_lif_info_s rec = lif_record(r);
        rec.lif_uuid = jvx_uuid_to_str(r.desc.uuid);
        rec.lif_id = r.desc.hw_id;
        lif_follow_ups(handle, &ch, &rec);
        rsp->lifs.push_back(std::move(rec));
        *id = r.desc.hw_id;
        *next = r.next_id;
        return JVX_STATUS_OK;
    });
}

jvx_status_e jvx_lif_stats_get(jvx_lif_stats_get_req_s* req, jvx_lif_stats_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    const jvx_card_handle_s& handle = req->handle;
    std::vector<uint16_t> ids;
    status = lif_ids_check(handle, req->lif_uuids, &ids, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    jvx_card_channel_s ch;
    status = jvx_card_msg_open(handle, &ch, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    uint8_t mac[6];
    // The card's FRU MAC is read first, on the same channel and for both paths, because a walked
    // LIF's UUID is rebuilt from its id and this MAC; a failure here ends the call before any
    // counters are read.
    status = lif_fru_mac_get(handle, &ch, mac, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    rsp->lif_stats.clear();

    auto add = [&](const lif_metrics_rsp_s& r, std::string uuid, uint16_t id) {
        jvx_lif_stats_s rec;
        rec.status = r.status;
        rec.lif_uuid = std::move(uuid);
        rec.lif_id = id;
        // The whole counter array, LIF_COUNTERS entries, is copied from the reply.
        memcpy(rec.counters, r.counters, sizeof(rec.counters));
        rsp->lif_stats.push_back(std::move(rec));
    };
    if (!ids.empty()) {
        rsp->lif_stats.reserve(ids.size());
        for (size_t i = 0; i < ids.size(); i++) {
            lif_metrics_rsp_s r;
            status = jvx_card_msg_exchange(handle, &ch, k_lif_metrics_get_msg, lif_id_req_s{ids[i]}, &r, &rsp->error);
            if (status != JVX_STATUS_OK) return status;
            add(r, req->lif_uuids[i], ids[i]);
        }
        return JVX_STATUS_OK;
    }
    return lif_chain_walk(handle, "get lif statistics", &rsp->error, [&](uint16_t want, uint16_t* id, uint16_t* next) {
        lif_metrics_rsp_s r;
        jvx_status_e st = jvx_card_msg_exchange(handle, &ch, k_lif_metrics_get_msg, lif_id_req_s{want}, &r, &rsp->error);
        if (st != JVX_STATUS_OK) return st;
        // The metrics reply carries no UUID, only lif_id, so the record's UUID is built from that
        // id and the MAC read above.
        add(r, jvx_lif_uuid_from_id(r.lif_id, mac), r.lif_id);
        *id = r.lif_id;
        *next = r.next_id;
        return JVX_STATUS_OK;
    });
}

jvx_status_e jvx_lif_pkt_dma_addr_adjustment_get(jvx_lif_pkt_dma_addr_adjustment_get_req_s* req,
                                                 jvx_lif_pkt_dma_addr_adjustment_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    uint16_t id;
    status = jvx_lif_id_check(req->handle, req->lif_uuid, &id, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    const pkt_dma_adjust_get_req_s q{id, 0, req->qid};
    pkt_dma_adjust_get_rsp_s r;
    // One message without a held channel; the response's number is written only when the card
    // answers OK and otherwise keeps its value.
    status = jvx_card_msg_send(req->handle, k_pkt_dma_adjust_get_msg, q, &r, &rsp->error);
    if (status == JVX_STATUS_OK) rsp->number_of_bytes_to_adjust = r.bytes;
    return status;
}

jvx_status_e jvx_lif_pkt_dma_addr_adjustment_update(jvx_lif_pkt_dma_addr_adjustment_upd_req_s* req,
                                                    jvx_lif_pkt_dma_addr_adjustment_upd_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    uint16_t id;
    status = jvx_lif_id_check(req->handle, req->lif_uuid, &id, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    const pkt_dma_adjust_update_req_s q{id, 0, req->qid, req->number_of_bytes_to_adjust};
    svc_status_rsp_s r;
    // The reply holds only a service status, so the returned status is all the caller learns.
    return jvx_card_msg_send(req->handle, k_pkt_dma_adjust_update_msg, q, &r, &rsp->error);
}
