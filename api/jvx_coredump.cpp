// Transfer of the card's stored core dumps and of its DTBs, piece by piece
// over one channel.
#include <cstring>

#include "api/jvx_card_svc.h"
#include "api/jvx_common.h"
#include "cardmsg/jvx_card_svc_msg.h"

namespace {

// What tells the card dump and the SUC dump apart.
struct coredump_kind_s {
    uint32_t opcode;
    uint32_t none_stored[2];  // card-side codes that mean "no dump to give"
    bool compressed_line;     // the card dump's first chunk may flag compression
    const char* prefix;       // of the collection failure texts
    const char* what;         // "coredump" in the connect and closing texts
};

constexpr coredump_kind_s k_card_dump{COREDUMP_CHUNK_GET_OPCODE,
                                      {COREDUMP_ERR_NONE_STORED, COREDUMP_ERR_NONE_STORED},
                                      true,
                                      "",
                                      "coredump"};
constexpr coredump_kind_s k_suc_dump{SUC_COREDUMP_CHUNK_GET_OPCODE,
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
    alignas(8) uint8_t buf[IPC_MSG_MAX_PAYLOAD];
    uint32_t offset = 0;
    bool first = true;
    for (;;) {
        memset(buf, 0, sizeof(buf));
        const coredump_chunk_req_s q{offset};
        memcpy(buf, &q, sizeof(q));
        uint32_t card_err = 0;
        // The core dump keeps its own checks, whatever IGNORE_IPC_ERR says:
        // a transfer on a failing channel would produce a corrupt dump file.
        int64_t rc = nic_ipc_req_rsp(&ch.ipc, JVX_EP_COREDUMP, kind.opcode, buf, sizeof(q), sizeof(buf), &card_err);
        if (card_err == kind.none_stored[0] || card_err == kind.none_stored[1]) {
            return JVX_STATUS_NOT_FOUND;
        }
        if (card_err != 0) return fail(prefix + "Coredump collection failed,  err " + std::to_string(card_err) + "\n");
        if (rc <= 0) return fail(prefix + "Coredump collection failed, err " + std::to_string(rc) + "\n");
        coredump_chunk_rsp_s r;
        memcpy(&r, buf, sizeof(r));
        if (r.status != 0) {
            return fail(prefix + "Coredump collection failed, status " + std::to_string(r.status) + "\n");
        }

        // The card's word on lengths and the more flag is bounded here: the
        // data must lie inside the reply that arrived, an empty chunk cannot
        // announce more, and no dump grows past the host's limit.
        const int64_t room = rc - static_cast<int64_t>(offsetof(coredump_chunk_rsp_s, data));
        const bool more = r.flags & COREDUMP_FLAG_MORE;
        if (r.len > COREDUMP_CHUNK_MAX || static_cast<int64_t>(r.len) > room) {
            return fail(prefix + "Coredump collection failed, chunk of " + std::to_string(r.len) +
                        " bytes at offset " + std::to_string(offset) + " overruns the reply of " + std::to_string(rc) +
                        " bytes\n");
        }
        if (more && r.len == 0) {
            return fail(prefix + "Coredump collection failed, empty chunk at offset " + std::to_string(offset) +
                        " announces more data\n");
        }
        if (static_cast<uint64_t>(offset) + r.len > req->max_size) {
            return fail(prefix + "Coredump collection failed, dump exceeds " + std::to_string(req->max_size) +
                        " bytes\n");
        }

        if (first) {
            if (kind.compressed_line && (r.flags & COREDUMP_FLAG_COMPRESSED)) {
                rsp->coredump += "#CD:This is a compressed coredump.\n";
            }
            rsp->coredump += "#CD:BEGIN#\n";
            first = false;
        }
        offset += r.len;
        coredump_line_add(text, r.data, r.len);
        if (!more) break;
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
    const dtb_route_s& route = DTB_ROUTES[req->kind];
    const jvx_msg_s summary_msg{route.endpoint, route.summary_opcode, "DTB_SUMMARY_GET", "get DTB summary"};
    const jvx_msg_s data_msg{route.endpoint, route.data_opcode, "DTB_GET", "get DTB"};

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

    uint32_t done = 0;
    while (done < summary.size) {
        const dtb_get_req_s q{done};
        dtb_get_rsp_s r;
        status = jvx_card_msg_exchange(handle, &ch, data_msg, q, &r, &rsp->error);
        if (status != JVX_STATUS_OK) return status;
        // The copy goes into the caller's buffer of the announced size: a
        // chunk past the reply or past that size, or one that makes no
        // progress, ends the transfer.
        if (r.len == 0 || r.len > DTB_CHUNK_MAX || r.len > summary.size - done) {
            rsp->error = jvx_card_error_msg(&handle, "ERROR - DTB_GET chunk of " + std::to_string(r.len) +
                                                         " bytes at offset " + std::to_string(done) +
                                                         " doesn't fit the DTB size " + std::to_string(summary.size));
            return JVX_STATUS_SIZE_MISMATCH;
        }
        memcpy(req->buf + done, r.data, r.len);
        done += r.len;
    }
    return JVX_STATUS_OK;
}
