#include "sdk/platform/pal/src/ipc/boardcfg_ipc.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/card_chunks.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

// The process-wide channel: the card HYVO_BDF names, or the default node.
// One operation at a time, start to end, since the channel and its tag
// counter are shared.
std::mutex g_boardcfg_mutex;
card_channel_s g_boardcfg_ch;

int32_t boardcfg_dev_open_locked() {
    if (g_boardcfg_ch.is_open) return 0;
    const char* node = IPC_DRV_DEFAULT_NODE;
    nic_ipc_card_device_info_s info;
    memset(&info, 0, sizeof(info));
    if (const char* bdf = getenv("HYVO_BDF")) {
        nic_ipc_get_card_device_info(bdf, &info);
        if (!(info.avail & NIC_IPC_DEV_GRELL)) return -1;
        node = info.grell_path;
    }
    return card_channel_open_grell(&g_boardcfg_ch, node);
}

// One exchange; the card's status for a message is the errno of the reply's
// driver header, checked whatever IGNORE_IPC_ERR says. A channel whose
// exchange failed may hold half a message, so the next operation opens a
// fresh one.
card_msg_result_s boardcfg_exchange(card_channel_s* ch, const card_msg_s& msg, const void* req, size_t req_len,
                                    void* rsp, size_t rsp_len, card_msg_opts_s opts = {}) {
    opts.strict = true;
    card_msg_result_s r = card_msg_exchange(ch, msg, req, req_len, rsp, rsp_len, opts);
    if (r.len < 0) ch->close();
    return r;
}

// A message whose answer is one uint32.
int32_t boardcfg_u32(card_channel_s* ch, const card_msg_s& msg, const uint32_t* arg, uint32_t* out) {
    return boardcfg_exchange(ch, msg, arg, arg ? sizeof(*arg) : 0, out, sizeof(*out)).ok() ? 0 : -1;
}

// A message without an answer.
int32_t boardcfg_cmd(card_channel_s* ch, const card_msg_s& msg, const uint32_t* arg) {
    return boardcfg_exchange(ch, msg, arg, arg ? sizeof(*arg) : 0, nullptr, 0).ok() ? 0 : -1;
}

// An operation on the process-wide channel, under its lock.
template <class F>
int32_t boardcfg_global(F op) {
    std::lock_guard<std::mutex> lock(g_boardcfg_mutex);
    if (boardcfg_dev_open_locked() != 0) return -1;
    return op(&g_boardcfg_ch);
}

}  // namespace

int32_t boardcfg_ipc_chan_open(boardcfg_ipc_chan_s* ch, const char* grell_bdf) {
    ch->close();
    char path[NIC_IPC_PATH_MAX];
    if (!grell_bdf || !*grell_bdf || nic_grell_device_path_from_grell_bdf(grell_bdf, path) != 0) return -1;
    return card_channel_open_grell(ch, path);
}

int32_t boardcfg_ipc_chan_nparts(boardcfg_ipc_chan_s* ch, uint32_t* count) {
    return boardcfg_u32(ch, k_boardcfg_nparts_msg, nullptr, count);
}

int32_t boardcfg_ipc_chan_read(boardcfg_ipc_chan_s* ch, uint32_t part, uint8_t* buffer, uint64_t size) {
    return boardcfg_ipc_chan_read_head(ch, part, size, buffer, size);
}

int32_t boardcfg_ipc_chan_read_head(boardcfg_ipc_chan_s* ch, uint32_t part, uint64_t size, uint8_t* head,
                                    uint64_t head_len) {
    boardcfg_ipc_read_rsp_s rsp;
    card_msg_result_s r;
    // Each chunk asks for what is still missing; the card's data is cut to
    // that, and a reply without data ends the read: asking again for what
    // the card just did not send would loop forever.
    const card_chunks_rules_s rules{.chunk_max = BOARDCFG_IPC_CHUNK_MAX, .total = size, .cut_long = true};
    auto step = [&](uint64_t offset, card_chunk_s* c) {
        const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(size - offset, BOARDCFG_IPC_CHUNK_MAX));
        const boardcfg_ipc_chunk_s chunk{0, part, static_cast<uint32_t>(offset), len};
        r = boardcfg_exchange(ch, k_boardcfg_read_msg, &chunk, sizeof(chunk), &rsp, sizeof(rsp),
                              {.rsp_min = sizeof(rsp.hdr)});
        c->data = rsp.data;
        c->len = c->room = r.len > static_cast<int64_t>(sizeof(rsp.hdr)) ? r.len - sizeof(rsp.hdr) : 0;
        return r.ok();
    };
    auto sink = [&](const uint8_t* data, uint64_t len, uint64_t offset) {
        if (offset < head_len) memcpy(head + offset, data, std::min(len, head_len - offset));
    };
    const card_chunks_result_s t = card_chunks_get(rules, step, sink);
    if (t.fault == CARD_CHUNKS_STEP) {
        fprintf(stderr, "boardcfg read IPC err %u, ret %zd\n", r.card_err, static_cast<ssize_t>(r.len));
        return -1;
    }
    if (!t.ok()) {
        fprintf(stderr, "boardcfg read IPC no data for part %u at offset %lu of %lu\n", part, t.done, size);
        return -1;
    }
    return 0;
}

int32_t boardcfg_ipc_chan_erase(boardcfg_ipc_chan_s* ch, uint32_t part) {
    return boardcfg_cmd(ch, k_boardcfg_erase_msg, &part);
}

int32_t boardcfg_ipc_dev_open() {
    std::lock_guard<std::mutex> lock(g_boardcfg_mutex);
    return boardcfg_dev_open_locked();
}

int32_t boardcfg_ipc_nparts(uint32_t* count) {
    return boardcfg_global([&](card_channel_s* ch) { return boardcfg_ipc_chan_nparts(ch, count); });
}

int32_t boardcfg_ipc_size(uint32_t part, uint32_t* size) {
    return boardcfg_global([&](card_channel_s* ch) { return boardcfg_u32(ch, k_boardcfg_size_msg, &part, size); });
}

int32_t boardcfg_ipc_read(uint32_t part, uint8_t* buffer, uint64_t size) {
    if (size == 0) return 0;
    return boardcfg_global([&](card_channel_s* ch) { return boardcfg_ipc_chan_read(ch, part, buffer, size); });
}

int32_t boardcfg_ipc_write(uint32_t part, const uint8_t* buffer, uint64_t size) {
    if (size == 0) return 0;
    return boardcfg_global([&](card_channel_s* ch) {
        for (uint64_t offset = 0; offset < size;) {
            const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(size - offset, BOARDCFG_IPC_CHUNK_MAX));
            boardcfg_ipc_write_req_s req;
            req.chunk = boardcfg_ipc_chunk_s{0, part, static_cast<uint32_t>(offset), len};
            memcpy(req.data, buffer + offset, len);
            uint32_t written;
            const card_msg_result_s r =
                boardcfg_exchange(ch, k_boardcfg_write_msg, &req, sizeof(req.chunk) + len, &written, sizeof(written));
            if (!r.ok()) {
                fprintf(stderr, "boardcfg write IPC err %u, ret %zd\n", r.card_err, static_cast<ssize_t>(r.len));
                return -1;
            }
            offset += len;
        }
        return 0;
    });
}

int32_t boardcfg_ipc_erase(uint32_t part) {
    return boardcfg_global([&](card_channel_s* ch) { return boardcfg_ipc_chan_erase(ch, part); });
}

int32_t boardcfg_ipc_reload() {
    return boardcfg_global([&](card_channel_s* ch) { return boardcfg_cmd(ch, k_boardcfg_reload_msg, nullptr); });
}
