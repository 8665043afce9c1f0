#include "cardmsg/card_channel.h"

#include <sys/uio.h>

#include <cerrno>

#include "base/card_prefix.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/deadline.h"
#include "sdk/include/sdk/sdk_ret.h"

bool g_ignore_ipc_err = false;

namespace {

// Room for the tail of a reply longer than its record: the grell payload
// limit; the fwctl transport has none, but no message of the catalogue needs
// more than the grell one carries.
constexpr size_t k_reply_tail = IPC_MSG_MAX_PAYLOAD;

}  // namespace

void card_channel_s::close() {
    if (is_open) nic_ipc_close(&ipc);
    is_open = false;
}

int32_t card_channel_open(card_channel_s* ch, const char* bdf) {
    ch->close();
    if (nic_ipc_open(&ch->ipc, bdf) < 0) return -1;
    ch->is_open = true;
    return 0;
}

int32_t card_channel_open_fns(card_channel_s* ch, const char* grell_bdf, const char* core_bdf) {
    ch->close();
    if (nic_ipc_open_fns(&ch->ipc, grell_bdf, core_bdf) < 0) return -1;
    ch->is_open = true;
    return 0;
}

int32_t card_channel_open_nodes(card_channel_s* ch, const char* grell_path, const char* fwctl_path) {
    ch->close();
    if (nic_ipc_open_nodes(&ch->ipc, grell_path, fwctl_path) < 0) return -1;
    ch->is_open = true;
    return 0;
}

int32_t card_channel_open_grell(card_channel_s* ch, const char* grell_path) {
    ch->close();
    ch->ipc.kind = NIC_IPC_TRANSPORT_GRELL;
    if (nic_grell_ipc_open(&ch->ipc, grell_path) != 0) return -1;
    ch->is_open = true;
    return 0;
}

int32_t card_channel_open_at_once(card_channel_s* ch, const char* grell_path) {
    // Under a deadline already passed, a node that would keep the channel
    // waiting refuses it at once.
    sdk::deadline_scope at_once(sdk::deadline_clock::now());
    return card_channel_open_grell(ch, grell_path);
}

namespace {

// The reply bytes an exchange needs: the call's, else the message's, never
// more than the reply buffer holds.
size_t reply_needed(const card_msg_s& msg, size_t rsp_len, const card_msg_opts_s& opts) {
    const size_t need = opts.rsp_min != SIZE_MAX ? opts.rsp_min : msg.rsp_min;
    return need < rsp_len ? need : rsp_len;
}

// What an exchange (or its second half) makes of what the transport gave:
// len reply bytes, or -1 with err.
card_msg_result_s exchange_result(card_channel_s* ch, const card_msg_s& msg, void* rsp, size_t rsp_len, int64_t len,
                                  int err, uint32_t card_err, const card_msg_opts_s& opts) {
    card_msg_result_s r;
    r.expected = reply_needed(msg, rsp_len, opts);
    r.len = len;
    r.send_errno = len < 0 ? err : 0;
    r.card_err = card_err;
    ch->card_err = card_err;
    // A reply that missed the deadline may still come: it must not answer the
    // channel's next request.
    if (r.len < 0 && r.send_errno == ETIMEDOUT) ch->close();

    if (opts.strict || !g_ignore_ipc_err) {
        if (card_err != 0) {
            r.fault = CARD_MSG_CARD_ERR;
            return r;
        }
        if (r.len < 0) {
            r.fault = CARD_MSG_SEND_ERR;
            return r;
        }
    }
    const card_msg_result_s checked = card_msg_reply_check(msg, rsp, rsp_len, r.len, opts);
    r.fault = checked.fault;
    r.status = checked.status;
    return r;
}

}  // namespace

card_msg_result_s card_msg_exchange(card_channel_s* ch, const card_msg_s& msg, const void* req, size_t req_len,
                                    void* rsp, size_t rsp_len, const card_msg_opts_s& opts) {
    // What arrives past the reply buffer is dropped into the tail.
    alignas(8) uint8_t tail[k_reply_tail];
    const iovec reply[2] = {{rsp, rsp_len}, {tail, sizeof(tail)}};
    uint32_t card_err = 0;
    int64_t len = -1;
    int err = EBADF;
    if (ch->is_open) {
        len = nic_ipc_xfer(&ch->ipc, msg.endpoint, msg.opcode, req, req_len, reply, opts.rsp_bounded ? 1 : 2,
                           &card_err);
        err = len < 0 ? errno : 0;
    }
    return exchange_result(ch, msg, rsp, rsp_len, len, err, card_err, opts);
}

bool card_channel_splits(const card_channel_s* ch) { return ch->is_open && nic_ipc_xfer_splits(&ch->ipc); }

void card_msg_send(card_channel_s* ch, const card_msg_s& msg, const void* req, size_t req_len) {
    ch->send_errno = 0;
    if (!card_channel_splits(ch)) {
        ch->send_errno = ch->is_open ? EOPNOTSUPP : EBADF;
    } else if (nic_ipc_xfer_send(&ch->ipc, msg.endpoint, msg.opcode, req, req_len) != 0) {
        ch->send_errno = errno;
    }
}

card_msg_result_s card_msg_recv(card_channel_s* ch, const card_msg_s& msg, void* rsp, size_t rsp_len,
                                const card_msg_opts_s& opts) {
    alignas(8) uint8_t tail[k_reply_tail];
    const iovec reply[2] = {{rsp, rsp_len}, {tail, sizeof(tail)}};
    uint32_t card_err = 0;
    int64_t len = -1;
    int err = ch->send_errno;
    if (err == 0) {
        len = nic_ipc_xfer_recv(&ch->ipc, msg.opcode, reply, opts.rsp_bounded ? 1 : 2, &card_err);
        err = len < 0 ? errno : 0;
    }
    ch->send_errno = 0;
    return exchange_result(ch, msg, rsp, rsp_len, len, err, card_err, opts);
}

card_msg_result_s card_msg_reply_check(const card_msg_s& msg, const void* rsp, size_t rsp_len, int64_t len,
                                       const card_msg_opts_s& opts) {
    card_msg_result_s r;
    r.len = len;
    r.expected = reply_needed(msg, rsp_len, opts);
    // Compared signed: a failed exchange is a short reply also when IPC errors
    // are ignored, never a huge one over a buffer the card did not fill.
    if (r.len < static_cast<int64_t>(r.expected)) {
        r.fault = CARD_MSG_SHORT;
        return r;
    }
    if (!opts.status_unchecked && msg.status_offset != CARD_MSG_NO_STATUS &&
        msg.status_offset + sizeof(uint32_t) <= r.expected) {
        uint32_t word;
        memcpy(&word, static_cast<const uint8_t*>(rsp) + msg.status_offset, sizeof(word));
        if (word != sdk::SDK_RET_OK && (word != sdk::SDK_RET_NOOP || (msg.flags & CARD_MSG_STATUS_ZERO_ONLY))) {
            r.status = word;
            r.fault = CARD_MSG_STATUS;
        }
    }
    return r;
}

std::string card_msg_errno_text(int err) {
    char buf[128];
    return strerror_r(err, buf, sizeof(buf));
}

std::string card_msg_wording_cmd(const card_msg_fail_s& f) {
    const card_msg_result_s& r = f.result;
    std::string text;
    switch (r.fault) {
        case CARD_MSG_OK:
            return "";
        case CARD_MSG_CARD_ERR:
            text = std::string("ERROR - Failed to ") + f.msg.verb + ", err : " + std::to_string(r.card_err);
            break;
        case CARD_MSG_SEND_ERR:
            text = std::string("ERROR - Failed to send ") + f.msg.name + ", err : " + card_msg_errno_text(r.send_errno);
            break;
        case CARD_MSG_SHORT:
            text = std::string("ERROR - ") + f.msg.name + " IPC response size " + std::to_string(r.len) +
                   " doesn't match expected size " + std::to_string(r.expected);
            break;
        case CARD_MSG_STATUS:
            text = std::string("ERROR - Failed to ") + f.msg.verb + ", status : " +
                   (f.msg.flags & CARD_MSG_STATUS_SIGNED ? std::to_string(static_cast<int32_t>(r.status))
                                                         : std::to_string(r.status));
            break;
    }
    return nic_msg_format(f.uuid, f.bdf, text + "\n");
}

std::string card_msg_text(const card_msg_s& msg, const card_msg_result_s& r, const std::string& uuid,
                          const std::string& bdf, card_msg_wording_fn wording, card_msg_wording_fn fallback) {
    if (r.ok()) return "";
    card_msg_wording_fn fn = wording ? wording : msg.wording ? msg.wording : fallback ? fallback : card_msg_wording_cmd;
    return fn(card_msg_fail_s{msg, r, uuid, bdf});
}
