// The card's board-configuration store (endpoint 1): numbered parts that the
// host counts, sizes, reads, writes, erases and reloads in chunks of at most
// 512 bytes. A fresh card has three parts of 65536, 65536 and 100 bytes; byte
// i of part p holds (i * 7 + p * 31 + 1) & 0xff, except that parts 0 and 1
// begin with the board configuration record. The card's status is the errno
// of the reply: 22 for a bad part, range or length. Knobs:
//
//   cardemu ctl set 0 hwcfg_version 13          the record's version
//   cardemu ctl set 0 hwcfg_name velnor-x       its name (16 bytes, not terminated when full)
//   cardemu ctl set 0 hwcfg_core_freq 0         its core frequency (0: board defaults)
//   cardemu ctl set 0 hwcfg_part0_fail 1        reads of part 0 fail (errno 5)
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardmsg/pal_boardcfg_msg.h"
#include "emu/emu.h"

namespace {

struct boardcfg_state_s {
    std::vector<std::vector<uint8_t>> parts;
    uint32_t reloads = 0;
};

// The board configuration record at the start of parts 0 and 1, from the
// card's knobs; the other fields differ per card.
void boardcfg_record_put(emu::card_state& card) {
    const uint32_t idx = static_cast<uint32_t>(card.topo.index);
    boardcfg_record_s r{};
    r.hdr_version = 1, r.hdr_size = sizeof(r), r.total_size = 65536, r.magic = 0x43464742, r.crc = 0x5eed0000 + idx;
    const std::string& name = card.str("hwcfg_name");
    memcpy(r.name, name.data(), std::min(name.size(), sizeof(r.name)));
    r.version = static_cast<uint32_t>(card.num("hwcfg_version"));
    r.config_num = 7 + idx;
    r.core_freq = static_cast<uint32_t>(card.num("hwcfg_core_freq"));
    r.stage_freq = 800, r.cpu_freq = 2000 + idx, r.mfg_config_num = 3, r.console_hdr = 1;
    const std::string key = "velnor-key-" + std::to_string(idx);
    memcpy(r.key_name, key.data(), key.size());
    r.ddr_table_offset = 0x1000, r.ddr_table_size = 0x800;
    r.gold_on_stop = 1, r.gold_no_host_if = idx % 2;
    r.board_id = 0x42 + idx, r.pci_vendor_id = 0x1dd8, r.pci_subvendor_id = 0x1dd8;
    r.pci_subsystem_id = static_cast<uint16_t>(0x5000 + idx);
    r.cert_offset = 0x2000, r.cert_size = 0x400;
    r.secure_mode = 1, r.cpld_access = 1, r.velnor_mode = 2;
    auto& parts = card.get<boardcfg_state_s>().parts;
    for (size_t p = 0; p < 2 && p < parts.size(); p++) memcpy(parts[p].data(), &r, sizeof(r));
}

void boardcfg_init(emu::card_state& card) {
    auto& st = card.get<boardcfg_state_s>();
    st = boardcfg_state_s{};
    for (size_t size : {65536, 65536, 100}) {
        std::vector<uint8_t> part(size);
        for (size_t i = 0; i < size; i++) part[i] = static_cast<uint8_t>(i * 7 + st.parts.size() * 31 + 1);
        st.parts.push_back(std::move(part));
    }
    boardcfg_record_put(card);
}
EMU_CARD_INIT(boardcfg_init);

std::string set_record_number(emu::card_state& card, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    unsigned long n = strtoul(v.c_str(), &end, 0);
    if (v.empty() || *end || errno || n > 0xffffffffu || v[0] == '-') return "a number from 0 to 0xffffffff";
    boardcfg_record_put(card);
    return "";
}

std::string set_record_name(emu::card_state& card, const std::string& v) {
    if (v.size() > 16) return "at most 16 characters";
    boardcfg_record_put(card);
    return "";
}

std::string set_flag(emu::card_state&, const std::string& v) { return v == "0" || v == "1" ? "" : "0 or 1"; }

std::string default_name(const emu::card_topology& t) { return "velnor-" + std::to_string(t.index); }
std::string default_version(const emu::card_topology&) { return "13"; }
std::string default_core_freq(const emu::card_topology& t) { return std::to_string(1100 + 100 * t.index); }
std::string zero(const emu::card_topology&) { return "0"; }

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
    if (chunk.part == 0 && card.str("hwcfg_part0_fail") == "1") {
        rsp.err = EIO;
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

EMU_MSG_HANDLER(k_boardcfg_nparts_msg, nparts);
EMU_MSG_HANDLER(k_boardcfg_size_msg, part_size);
EMU_MSG_HANDLER(k_boardcfg_read_msg, read_chunk);
EMU_MSG_HANDLER(k_boardcfg_write_msg, write_chunk);
EMU_MSG_HANDLER(k_boardcfg_erase_msg, erase_part);
EMU_MSG_HANDLER(k_boardcfg_reload_msg, reload);
EMU_STATE_KEY("hwcfg_version", default_version, set_record_number);
EMU_STATE_KEY("hwcfg_name", default_name, set_record_name);
EMU_STATE_KEY("hwcfg_core_freq", default_core_freq, set_record_number);
EMU_STATE_KEY("hwcfg_part0_fail", zero, set_flag);

}  // namespace
