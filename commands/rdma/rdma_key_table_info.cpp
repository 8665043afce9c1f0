/*
 * Asks the card where each selected RDMA LIF's key tables lie, and turns one answer into the
 * request the key-table readers take. lif_key_table_info_req lists the selected LIFs first, then
 * makes one exchange per RDMA-enabled LIF on the channel. lif_key_table_req_of copies an answer's
 * fields into a request for the chosen table type.
 */
#include "commands/rdma/rdma_key_table_info.h"

#include "cardmsg/jvx_lif_msg.h"

void lif_key_table_info_req(card_ipc_channel_s* ch, card_cmd_ctxt_s& ctxt, const std::vector<lif_filter_s>& selectors,
                            std::vector<lif_key_table_info_s>* out) {
    std::vector<jvx_lif_info_s> lifs;
    card_lif_list_get(ctxt, selectors, &lifs);
    // A failed listing keeps the rc and err that card_lif_list_get set, and nothing is appended.
    if (ctxt.rc != 0) return;
    for (const jvx_lif_info_s& lif : lifs) {
        if (!lif.rdma_enabled) continue;
        // Only the low 16 bits of the hardware id are sent: 0x10005 is sent as 5.
        const lif_id_req_s req{static_cast<uint16_t>(lif.desc.hw_id & 0xFFFF)};
        lif_key_table_info_rsp_s rsp{};
        std::string err = card_ipc_exchange(ch, ctxt.card, k_lif_key_table_info_msg, req, &rsp);
        if (!err.empty()) {
            ctxt.rc = -1;
            ctxt.err = std::move(err);
            return;
        }
        ctxt.rc = 0;
        out->push_back({req.lif_id, lif.lif_uuid, rsp.mr_key_table_base, rsp.xlate_key_table_base, rsp.value3,
                        rsp.key_table_entry_count, rsp.value5, rsp.cq_count, rsp.sq_count, rsp.rq_count});
    }
}

lif_key_table_get_req_s lif_key_table_req_of(const lif_key_table_info_s& info, uint8_t key_type) {
    lif_key_table_get_req_s r;
    r.lif_id = info.lif_id;
    r.lif_uuid = info.lif_uuid;
    r.mr_table_base = info.mr_key_table_base;
    r.xlate_table_base = info.xlate_key_table_base;
    r.value3 = info.value3;
    r.table_entries = info.key_table_entry_count;
    r.value5 = info.value5;
    r.num_cq = info.cq_count;
    r.num_sq = info.sq_count;
    r.num_rq = info.rq_count;
    r.key_type = key_type;
    return r;
}
