// The card's board-configuration store (endpoint 1): numbered parts that the
// host counts, sizes, reads, writes, erases and reloads in chunks of at most
// 512 bytes. A fresh card has three parts of 1200, 512 and 100 bytes; byte i
// of part p holds (i * 7 + p * 31 + 1) & 0xff. The card's status is the
// errno of the reply: 22 for a bad part, range or length.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "emu/emu.h"
#include "sdk/platform/pal/src/ipc/boardcfg_ipc.h"

namespace {

struct boardcfg_state_s {
    std::vector<std::vector<uint8_t>> parts;
    uint32_t reloads = 0;
};

void boardcfg_init(emu::card_state& card) {
    auto& st = card.get<boardcfg_state_s>();
    st = boardcfg_state_s{};
    for (size_t size : {1200, 512, 100}) {
        std::vector<uint8_t> part(size);
        for (size_t i = 0; i < size; i++) part[i] = static_cast<uint8_t>(i * 7 + st.parts.size() * 31 + 1);
        st.parts.push_back(std::move(part));
    }
}
EMU_CARD_INIT(boardcfg_init);

std::vector<uint8_t>* boardcfg_part(emu::card_state& card, uint32_t part) {
    auto& parts = card.get<boardcfg_state_s>().parts;
    return part < parts.size() ? &parts[part] : nullptr;
}

void nparts(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    rsp.set(static_cast<uint32_t>(card.get<boardcfg_state_s>().parts.size()));
}

void part_size(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto* part = req.len == 4 ? boardcfg_part(card, req.as<uint32_t>()) : nullptr;
    if (!part) {
        rsp.err = EINVAL;
        return;
    }
    rsp.set(static_cast<uint32_t>(part->size()));
}

// Up to the chunk's length from its offset; fewer bytes at the part's end.
void read_chunk(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto chunk = req.as<boardcfg_ipc_chunk_s>();
    auto* part = req.len == sizeof(chunk) ? boardcfg_part(card, chunk.part) : nullptr;
    if (!part || chunk.length > BOARDCFG_IPC_CHUNK_MAX) {
        rsp.err = EINVAL;
        return;
    }
    const size_t start = std::min<size_t>(chunk.offset, part->size());
    const size_t n = std::min<size_t>(chunk.length, part->size() - start);
    boardcfg_ipc_read_rsp_hdr_s hdr{0, static_cast<uint32_t>(n)};
    rsp.set(hdr);
    rsp.data.insert(rsp.data.end(), part->begin() + start, part->begin() + start + n);
}

void write_chunk(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto chunk = req.as<boardcfg_ipc_chunk_s>();
    auto* part = req.len >= sizeof(chunk) ? boardcfg_part(card, chunk.part) : nullptr;
    if (!part || chunk.length > BOARDCFG_IPC_CHUNK_MAX || req.len != sizeof(chunk) + chunk.length ||
        chunk.offset > part->size() || chunk.length > part->size() - chunk.offset) {
        rsp.err = EINVAL;
        return;
    }
    memcpy(part->data() + chunk.offset, req.data + sizeof(chunk), chunk.length);
    rsp.set(chunk.length);
}

void erase_part(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto* part = req.len == 4 ? boardcfg_part(card, req.as<uint32_t>()) : nullptr;
    if (!part) {
        rsp.err = EINVAL;
        return;
    }
    std::fill(part->begin(), part->end(), 0xff);
}

void reload(emu::card_state& card, const emu::request&, emu::reply&) { card.get<boardcfg_state_s>().reloads++; }

EMU_HANDLER(BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_NPARTS, nparts);
EMU_HANDLER(BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_SIZE, part_size);
EMU_HANDLER(BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_READ, read_chunk);
EMU_HANDLER(BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_WRITE, write_chunk);
EMU_HANDLER(BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_ERASE, erase_part);
EMU_HANDLER(BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_RELOAD, reload);

}  // namespace
