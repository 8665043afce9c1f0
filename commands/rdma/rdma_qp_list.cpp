/*
 * Asks the card's firmware for each selected LIF's queue-pair id bitmap, then renders those
 * bitmaps as queue-pair or queue id lists. Both show callbacks run qp_list_get. It resolves the
 * LIFs through card_lif_list_get, opens one IPC channel, and exchanges one request per LIF,
 * appending each answer to ctxt.lists in LIF order. The row functions then walk each stored bitmap
 * with ids_walk and print wrapped text or JSON items. The queue form differs only in the message's
 * wording, the added queue-type field and its JSON key names.
 */
#include "commands/rdma/rdma_qp_list.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/runtime/card_ipc.h"
#include "app/runtime/lif_cmd.h"
#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "commands/rdma/rdma_qstate_print.h"

namespace {

// A filter is pushed only when a UUID or a hardware id other than 0xFFFF was given. An IPC failure
// stops the loop at that LIF with status -1, and the LIFs already answered stay in lists.
void qp_list_get(rdma_qp_list_get_ctxt_s& ctxt, const card_msg_def_s<lif_id_req_s, lif_rdma_qp_list_rsp_s>& msg) {
    ctxt.status = 0;
    std::vector<lif_filter_s> filters;
    if (!ctxt.lif_uuid.empty() || ctxt.lif_id != 0xFFFF) filters.push_back({ctxt.lif_id, ctxt.lif_uuid});
    card_cmd_ctxt_s list{0, "", ctxt.card};
    card_lif_list_get(list, filters, &ctxt.lifs);
    if (list.rc != 0) {
        ctxt.status = list.rc;
        ctxt.error = list.err;
        return;
    }
    // When no LIF matched, status stays 0 and lists stays empty, so the card shows no ids rather
    // than an error.
    if (ctxt.lifs.empty()) return;
    card_ipc_channel_s ch;
    // If the channel does not open, nothing is appended and status is left as card_ipc_open_for
    // leaves it.
    if (!card_ipc_open_for(&ch, ctxt)) return;
    for (const jvx_lif_info_s& lif : ctxt.lifs) {
        // The request carries only the low 16 bits of the LIF's hardware id.
        const lif_id_req_s req{static_cast<uint16_t>(lif.desc.hw_id & 0xFFFF)};
        lif_rdma_qp_list_rsp_s rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, msg, req, &rsp);
        if (!ctxt.error.empty()) {
            ctxt.status = -1;
            return;
        }
        // The entry is added only after a successful exchange, so lists never holds a LIF whose
        // reply failed.
        rdma_lif_qp_list_s& out = ctxt.lists.emplace_back();
        out.lif = lif;
        // If either bitmap's size changes, the build fails here instead of the copy overrunning or
        // stopping short.
        static_assert(sizeof(out.bitmap) == sizeof(rsp.bitmap));
        std::copy(std::begin(rsp.bitmap), std::end(rsp.bitmap), std::begin(out.bitmap));
    }
}

// Any type other than these three, including the context's default 0, is labelled "none".
const char* queue_type_name(uint32_t type) {
    switch (type) {
        case RDMA_QTYPE_SEND: return "send";
        case RDMA_QTYPE_RECV: return "receive";
        case RDMA_QTYPE_COMPLETION: return "completion";
        default: return "none";
    }
}

template <class F>
void ids_walk(const rdma_lif_qp_list_s& l, F&& each) {
    // Bit b of word w stands for id 32*w+b, and ids are visited in ascending order. For example,
    // word 1 holding 0x5 yields ids 32 and 34.
    for (uint32_t w = 0; w < LIF_RDMA_QP_LIST_WORDS; w++) {
        for (uint32_t b = 0; b < 32; b++) {
            if (l.bitmap[w] >> b & 1u) each(32 * w + b);
        }
    }
}

// The ids wrapped: a line is written once it is longer than 49 characters,
// the first under the label, the rest under 28 blanks.
void ids_print(const rdma_lif_qp_list_s& l) {
    std::string line;
    bool first = true;
    auto flush = [&] {
        if (first) {
            printf("%-25s : %-50s\n", "Queue pair id list", line.c_str());
        } else {
            printf("%-28s%-50s\n", "", line.c_str());
        }
        first = false;
        line.clear();
    };
    ids_walk(l, [&](uint32_t id) {
        if (!line.empty()) line += ", ";
        line += std::to_string(id);
        // The id is appended before the length check, so a printed line carries the id that pushed
        // it past 49 and can run beyond the 50-character pad.
        if (line.size() > 49) flush();
    });
    // An empty bitmap prints no label line at all, only the trailing blank line.
    if (!line.empty()) flush();
    printf("\n");
}

// A null queue_type selects the queue-pair form, whose JSON is "qp_list" with "qp_id". Otherwise
// the form is "qid_list" with "queue_id", plus the queue-type field.
void list_row(out_fields_s& out, const rdma_qp_list_get_ctxt_s& ctxt, const char* queue_type) {
    out_field(out, nullptr, "id", ctxt.card.uuid);
    const out_list_s lifs = out_list(out, {.key = "lif"});
    for (const auto& l : ctxt.lists) {
        out_item(out, lifs, [&] {
            out_textf(out, "NIC/Lif : %s (%s) / %s (%u)\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str(),
                      l.lif.lif_uuid.c_str(), static_cast<unsigned>(l.lif.desc.hw_id));
            out_field(out, nullptr, "id", l.lif.lif_uuid);
            if (queue_type) out_field(out, "Queue type", "queue_type", queue_type);
            // In text form the ids are printed wrapped and the item ends here, so the JSON id list
            // below is built only for structured output.
            if (out_is_text(out)) return ids_print(l);
            const out_list_s ids = out_list(out, {.key = queue_type ? "qid_list" : "qp_list"});
            ids_walk(l, [&](uint32_t id) {
                out_item(out, ids, [&] { out_field(out, nullptr, queue_type ? "queue_id" : "qp_id", rdma_num(id)); });
            });
        });
    }
}

}  // namespace

void rdma_qp_list_show_cb(rdma_qp_list_get_ctxt_s& ctxt) { qp_list_get(ctxt, k_lif_rdma_qp_list_get_msg); }

void rdma_q_list_show_cb(rdma_q_list_get_ctxt_s& ctxt) {
    // The firmware is asked the same question as for pairs, only worded for queues, because a
    // queue's id is its pair's id.
    qp_list_get(ctxt, k_lif_rdma_qp_list_get_msg.worded("LIF_RDMA_QP_LIST_GET", "get RDMA queue"));
}

void rdma_qp_list_row(out_fields_s& out, const rdma_qp_list_get_ctxt_s& ctxt) { list_row(out, ctxt, nullptr); }

void rdma_q_list_row(out_fields_s& out, const rdma_q_list_get_ctxt_s& ctxt) {
    // The section's format pads labels to 25 characters, so "Queue type" lines up with "Queue pair
    // id list".
    out_section(out, {.fmt = "%-25s : %s\n"}, [&] { list_row(out, ctxt, queue_type_name(ctxt.queue_type)); });
}
