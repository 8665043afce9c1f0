#include "sdk/platform/pal/src/ipc/boardcfg_ipc.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/platform/ipcdrv/src/protocol.h"

namespace {

// The process-wide channel: the card HYVO_BDF names, or the default node.
// One operation at a time, start to end, since the device record and its tag
// counter are shared.
std::mutex g_boardcfg_mutex;
boardcfg_ipc_chan_s g_boardcfg_chan;

int32_t boardcfg_dev_open_locked() {
    if (g_boardcfg_chan.open) return 0;
    const char* node = nullptr;  // the default grell node
    nic_ipc_card_device_info_s info;
    memset(&info, 0, sizeof(info));
    if (const char* bdf = getenv("HYVO_BDF")) {
        nic_ipc_get_card_device_info(bdf, &info);
        if (!(info.avail & NIC_IPC_DEV_GRELL)) return -1;
        node = info.grell_path;
    }
    if (ipc_cmd_dev_open2(&g_boardcfg_chan.dev, node) != 0) return -1;
    g_boardcfg_chan.open = true;
    return 0;
}

// One exchange with the card's status in *status; a channel whose exchange
// failed may hold half a message, so the next operation opens a fresh one.
int64_t boardcfg_exchange(boardcfg_ipc_chan_s* ch, uint32_t opcode, const iovec* req, size_t nreq, const iovec* rsp,
                          size_t nrsp, uint32_t* status) {
    *status = 0;
    if (!ch->open) return -1;
    int64_t rc = ipc_cmd_send_req_v(&ch->dev, BOARDCFG_IPC_EP, opcode, req, nreq, rsp, nrsp, status);
    if (rc < 0) {
        ipc_cmd_dev_close(&ch->dev);
        ch->open = false;
    }
    return rc;
}

// A message whose answer is one uint32.
int32_t boardcfg_u32(boardcfg_ipc_chan_s* ch, uint32_t opcode, const uint32_t* arg, uint32_t* out) {
    iovec req{const_cast<uint32_t*>(arg), arg ? sizeof(*arg) : 0};
    iovec rsp{out, sizeof(*out)};
    uint32_t status;
    int64_t rc = boardcfg_exchange(ch, opcode, &req, arg ? 1 : 0, &rsp, 1, &status);
    return rc >= static_cast<int64_t>(sizeof(*out)) && status == 0 ? 0 : -1;
}

// A message without an answer.
int32_t boardcfg_cmd(boardcfg_ipc_chan_s* ch, uint32_t opcode, const uint32_t* arg) {
    iovec req{const_cast<uint32_t*>(arg), arg ? sizeof(*arg) : 0};
    uint32_t status;
    int64_t rc = boardcfg_exchange(ch, opcode, &req, arg ? 1 : 0, nullptr, 0, &status);
    return rc >= 0 && status == 0 ? 0 : -1;
}

// An operation on the process-wide channel, under its lock.
template <class F>
int32_t boardcfg_global(F op) {
    std::lock_guard<std::mutex> lock(g_boardcfg_mutex);
    if (boardcfg_dev_open_locked() != 0) return -1;
    return op(&g_boardcfg_chan);
}

}  // namespace

boardcfg_ipc_chan_s::~boardcfg_ipc_chan_s() { boardcfg_ipc_chan_close(this); }

int32_t boardcfg_ipc_chan_open(boardcfg_ipc_chan_s* ch, const char* grell_bdf) {
    boardcfg_ipc_chan_close(ch);
    char path[NIC_IPC_PATH_MAX];
    if (!grell_bdf || !*grell_bdf || nic_grell_device_path_from_grell_bdf(grell_bdf, path) != 0) return -1;
    if (ipc_cmd_dev_open2(&ch->dev, path) != 0) return -1;
    ch->open = true;
    return 0;
}

void boardcfg_ipc_chan_close(boardcfg_ipc_chan_s* ch) {
    if (ch->open) ipc_cmd_dev_close(&ch->dev);
    ch->open = false;
}

int32_t boardcfg_ipc_chan_nparts(boardcfg_ipc_chan_s* ch, uint32_t* count) {
    return boardcfg_u32(ch, BOARDCFG_IPC_OP_NPARTS, nullptr, count);
}

int32_t boardcfg_ipc_chan_read(boardcfg_ipc_chan_s* ch, uint32_t part, uint8_t* buffer, uint64_t size) {
    uint64_t offset = 0;
    while (offset < size) {
        const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(size - offset, BOARDCFG_IPC_CHUNK_MAX));
        boardcfg_ipc_chunk_s chunk{0, part, static_cast<uint32_t>(offset), len};
        boardcfg_ipc_read_rsp_hdr_s hdr;
        iovec req{&chunk, sizeof(chunk)};
        // The data lands in place; the transport refuses a reply larger than
        // the header and the chunk.
        iovec rsp[2] = {{&hdr, sizeof(hdr)}, {buffer + offset, len}};
        uint32_t status;
        int64_t rc = boardcfg_exchange(ch, BOARDCFG_IPC_OP_READ, &req, 1, rsp, 2, &status);
        if (status != 0 || rc < static_cast<int64_t>(sizeof(hdr))) {
            fprintf(stderr, "boardcfg read IPC err %u, ret %zd\n", status, static_cast<ssize_t>(rc));
            return -1;
        }
        uint64_t got = static_cast<uint64_t>(rc) - sizeof(hdr);
        // Asking again for what the card just did not send would loop forever.
        if (got == 0) {
            fprintf(stderr, "boardcfg read IPC no data for part %u at offset %lu of %lu\n", part, offset, size);
            return -1;
        }
        offset += got;
    }
    return 0;
}

int32_t boardcfg_ipc_dev_open() {
    std::lock_guard<std::mutex> lock(g_boardcfg_mutex);
    return boardcfg_dev_open_locked();
}

int32_t boardcfg_ipc_nparts(uint32_t* count) {
    return boardcfg_global([&](boardcfg_ipc_chan_s* ch) { return boardcfg_ipc_chan_nparts(ch, count); });
}

int32_t boardcfg_ipc_size(uint32_t part, uint32_t* size) {
    return boardcfg_global([&](boardcfg_ipc_chan_s* ch) { return boardcfg_u32(ch, BOARDCFG_IPC_OP_SIZE, &part, size); });
}

int32_t boardcfg_ipc_read(uint32_t part, uint8_t* buffer, uint64_t size) {
    if (size == 0) return 0;
    return boardcfg_global([&](boardcfg_ipc_chan_s* ch) { return boardcfg_ipc_chan_read(ch, part, buffer, size); });
}

int32_t boardcfg_ipc_write(uint32_t part, const uint8_t* buffer, uint64_t size) {
    if (size == 0) return 0;
    return boardcfg_global([&](boardcfg_ipc_chan_s* ch) {
        for (uint64_t offset = 0; offset < size;) {
            const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(size - offset, BOARDCFG_IPC_CHUNK_MAX));
            boardcfg_ipc_chunk_s chunk{0, part, static_cast<uint32_t>(offset), len};
            iovec req[2] = {{&chunk, sizeof(chunk)}, {const_cast<uint8_t*>(buffer + offset), len}};
            uint32_t written;
            iovec rsp{&written, sizeof(written)};
            uint32_t status;
            int64_t rc = boardcfg_exchange(ch, BOARDCFG_IPC_OP_WRITE, req, 2, &rsp, 1, &status);
            if (status != 0 || rc < static_cast<int64_t>(sizeof(written))) {
                fprintf(stderr, "boardcfg write IPC err %u, ret %zd\n", status, static_cast<ssize_t>(rc));
                return -1;
            }
            offset += len;
        }
        return 0;
    });
}

int32_t boardcfg_ipc_erase(uint32_t part) {
    return boardcfg_global([&](boardcfg_ipc_chan_s* ch) { return boardcfg_cmd(ch, BOARDCFG_IPC_OP_ERASE, &part); });
}

int32_t boardcfg_ipc_reload() {
    return boardcfg_global([&](boardcfg_ipc_chan_s* ch) { return boardcfg_cmd(ch, BOARDCFG_IPC_OP_RELOAD, nullptr); });
}
