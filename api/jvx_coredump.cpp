// Transfer of the card's stored core dumps and of its DTBs, piece by piece
// over one channel.
#include <algorithm>
#include <cstring>

#include "api/jvx_card_svc.h"
#include "api/jvx_common.h"
#include "cardmsg/card_chunks.h"
#include "cardmsg/jvx_card_svc_msg.h"

namespace {

// What tells the card dump and the SUC dump apart.
struct coredump_kind_s {
    const card_msg_def_s<coredump_chunk_req_s, coredump_chunk_rsp_s>& msg;
    uint32_t none_stored[2];  // card-side codes that mean "no dump to give"
    bool compressed_line;     // the card dump's first chunk may flag compression
    const char* prefix;       // of the collection failure texts
    const char* what;         // "coredump" in the connect and closing texts
};

constexpr coredump_kind_s k_card_dump{k_coredump_chunk_get_msg,
                                      {COREDUMP_ERR_NONE_STORED, COREDUMP_ERR_NONE_STORED},
                                      true,
                                      "",
                                      "coredump"};
constexpr coredump_kind_s k_suc_dump{k_suc_coredump_chunk_get_msg,
                                     {SUC_COREDUMP_ERR_NONE_STORED, SUC_COREDUMP_ERR_NOT_SUPPORTED},
                                     false,
                                     "SUC ",
                                     "SUC coredump"};

constexpr size_t k_line_digits = 64;

// The dump text: lines of 64 hexadecimal digits, each led by "#CD:".
struct coredump_text_s {
    std::string* out;
    char line[k_line_digits] = {};
    size_t n = 0;
};

void coredump_line_flush(coredump_text_s& t) {
    t.out->append("#CD:", 4);
    t.out->append(t.line, t.n);
    t.out->push_back('\n');
    t.n = 0;
}

void coredump_line_add(coredump_text_s& t, const uint8_t* data, size_t len) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < len; i++) {
        t.line[t.n++] = digits[data[i] >> 4];
        t.line[t.n++] = digits[data[i] & 0xf];
        if (t.n == k_line_digits) coredump_line_flush(t);
    }
}

jvx_status_e coredump_get(const coredump_kind_s& kind, jvx_coredump_get_req_s* req, jvx_coredump_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    const jvx_card_handle_s& handle = req->handle;
    const std::string prefix = kind.prefix;
    auto fail = [&](const std::string& why) {
        rsp->error = why + "\n" + jvx_card_error_msg(&handle, std::string("ERROR - Failed to collect ") + kind.what);
        return JVX_STATUS_GENERIC_ERR;
    };

    jvx_card_channel_s ch;
    std::string open_err;
    if (jvx_card_msg_open(handle, &ch, &open_err) != JVX_STATUS_OK) {
        return fail("Failed to connect to NIC " + handle.bdf + " for " + kind.what + "\n");
    }

    coredump_text_s text{&rsp->coredump};
    constexpr int64_t header = offsetof(coredump_chunk_rsp_s, data);
    coredump_chunk_rsp_s r;
    int64_t arrived = 0;
    bool none_stored = false;
    std::string why;
    // The card's word on lengths and the more flag is bounded by the
    // transfer's rules: the data must lie inside the reply that arrived, an
    // empty chunk cannot announce more, and no dump grows past the host's
    // limit.
    const card_chunks_rules_s rules{.chunk_max = COREDUMP_CHUNK_MAX, .total_max = req->max_size};
    auto step = [&](uint64_t offset, card_chunk_s* c) {
        r = coredump_chunk_rsp_s{};
        const coredump_chunk_req_s q{static_cast<uint32_t>(offset)};
        // The core dump keeps its own checks, whatever IGNORE_IPC_ERR says:
        // a transfer on a failing channel would produce a corrupt dump file.
        const card_msg_result_s x = card_msg_exchange(&ch, kind.msg, q, &r, {.strict = true});
        arrived = x.len;
        if (x.fault == CARD_MSG_CARD_ERR) {
            none_stored = x.card_err == kind.none_stored[0] || x.card_err == kind.none_stored[1];
            why = prefix + "Coredump collection failed,  err " + std::to_string(x.card_err) + "\n";
            return false;
        }
        if (!x.ok()) {
            why = prefix + "Coredump collection failed, err " + std::to_string(x.len) + "\n";
            return false;
        }
        if (r.status != 0) {
            why = prefix + "Coredump collection failed, status " + std::to_string(r.status) + "\n";
            return false;
        }
        c->data = r.data;
        c->len = r.len;
        c->room = x.len > header ? x.len - header : 0;
        c->more = r.flags & COREDUMP_FLAG_MORE;
        // A reply that ends inside the chunk header holds no chunk at all.
        if (x.len < header) c->len = std::max<uint64_t>(c->len, c->room + 1);
        return true;
    };
    auto sink = [&](const uint8_t* data, uint64_t len, uint64_t offset) {
        if (offset == 0) {
            if (kind.compressed_line && (r.flags & COREDUMP_FLAG_COMPRESSED)) {
                rsp->coredump += "#CD:This is a compressed coredump.\n";
            }
            rsp->coredump += "#CD:BEGIN#\n";
        }
        coredump_line_add(text, data, len);
    };
    const card_chunks_result_s t = card_chunks_get(rules, step, sink);
    switch (t.fault) {
        case CARD_CHUNKS_OK:
            break;
        case CARD_CHUNKS_STEP:
            if (none_stored) return JVX_STATUS_NOT_FOUND;
            return fail(why);
        case CARD_CHUNKS_LONG:
            return fail(prefix + "Coredump collection failed, chunk of " + std::to_string(r.len) + " bytes at offset " +
                        std::to_string(t.done) + " overruns the reply of " + std::to_string(arrived) + " bytes\n");
        case CARD_CHUNKS_EMPTY:
            return fail(prefix + "Coredump collection failed, empty chunk at offset " + std::to_string(t.done) +
                        " announces more data\n");
        case CARD_CHUNKS_TOO_LARGE:
            return fail(prefix + "Coredump collection failed, dump exceeds " + std::to_string(req->max_size) +
                        " bytes\n");
    }
    coredump_line_flush(text);
    rsp->coredump += "#CD:END#\n";
    return JVX_STATUS_OK;
}

}  // namespace

jvx_status_e jvx_card_coredump_get(jvx_coredump_get_req_s* req, jvx_coredump_get_rsp_s* rsp) {
    return coredump_get(k_card_dump, req, rsp);
}

jvx_status_e jvx_suc_coredump_get(jvx_coredump_get_req_s* req, jvx_coredump_get_rsp_s* rsp) {
    return coredump_get(k_suc_dump, req, rsp);
}

jvx_status_e jvx_card_dtb_get(jvx_card_dtb_get_req_s* req, jvx_card_dtb_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    const jvx_card_handle_s& handle = req->handle;
    if (req->kind > DTB_KIND_MAX) {
        rsp->error = jvx_card_error_msg(&handle, "ERROR - Invalid DTB type " +
                                                     std::to_string(static_cast<int32_t>(req->kind)));
        return JVX_STATUS_INVALID_INPUT;
    }
    if (req->kind == 0) {
        rsp->error = jvx_card_error_msg(&handle, "ERROR - Unknow IPC endpoint for DTB type 0");
        return JVX_STATUS_INVALID_INPUT;
    }
    const auto& summary_msg = k_dtb_summary_msgs[req->kind];
    const auto& data_msg = k_dtb_get_msgs[req->kind];

    jvx_card_channel_s ch;
    status = jvx_card_msg_open(handle, &ch, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    dtb_summary_rsp_s summary;
    status = jvx_card_msg_exchange(handle, &ch, summary_msg, svc_empty_req_s{}, &summary, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    if (req->buf == nullptr || req->buf_size == 0) {
        rsp->size = summary.size;
        return JVX_STATUS_OK;
    }
    if (req->buf_size < summary.size) return JVX_STATUS_INVALID_INPUT;
    rsp->size = summary.size;

    // The copy goes into the caller's buffer of the announced size: a chunk
    // past the reply or past that size, or one that makes no progress, ends
    // the transfer.
    dtb_get_rsp_s r;
    const card_chunks_rules_s rules{.chunk_max = DTB_CHUNK_MAX, .total = summary.size};
    auto step = [&](uint64_t offset, card_chunk_s* c) {
        status = jvx_card_msg_exchange(handle, &ch, data_msg, dtb_get_req_s{static_cast<uint32_t>(offset)}, &r,
                                       &rsp->error);
        c->data = r.data;
        c->len = r.len;
        c->room = sizeof(r.data);
        return status == JVX_STATUS_OK;
    };
    auto sink = [&](const uint8_t* data, uint64_t len, uint64_t offset) { memcpy(req->buf + offset, data, len); };
    const card_chunks_result_s t = card_chunks_get(rules, step, sink);
    if (t.fault == CARD_CHUNKS_STEP) return status;
    if (!t.ok()) {
        rsp->error = jvx_card_error_msg(&handle, "ERROR - DTB_GET chunk of " + std::to_string(t.len) +
                                                     " bytes at offset " + std::to_string(t.done) +
                                                     " doesn't fit the DTB size " + std::to_string(summary.size));
        return JVX_STATUS_SIZE_MISMATCH;
    }
    return JVX_STATUS_OK;
}
