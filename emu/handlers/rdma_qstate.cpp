// The RDMA queue state of the card's LIFs, as the host reads it straight from
// the card: each RDMA LIF has a queue-state map entry in the chip's registers
// (0x21821000 + LIF id x 32) and a region of queue records in card memory,
// with its DCQCN profile table and RDMA area next to it; a queue pair's DCQCN
// control block lies next to its packet header template. The seeded RDMA LIF
// gets a region at every reset; records start zeroed (every queue in reset).
// The card also copies rings out of host memory for the host
// (EDMA_COPY_COMMAND): the host memory it sees is a map set by a knob.
//
// A region holds, in type order, 2 records of 64 bytes for types 0 and 1, 2
// admin-queue records of 128 bytes, 16 send-queue records of 1024, 16
// receive-queue records of 512, 16 completion-queue records of 64 and 2
// event-queue records of 64; type 7 is absent. Knobs:
//
//   cardemu ctl set 0 rdma_qstate_lif 5      places a (zeroed) region for LIF 5
//                                            and writes its map entry
//   cardemu ctl set 0 rdma_qstate_lif 5:14   the same with 2^14 send, receive
//                                            and completion queues (0 to 16)
//   cardemu ctl set 0 rdma_qstate_field 5:send:3:sqcb2.dst_qp=0x12,sqcb0.state=4
//                                            encodes fields of a record by their
//                                            dotted names (LIF:type:queue id:...;
//                                            type admin, send, receive,
//                                            completion or its number)
//   cardemu ctl set 0 rdma_dcqcn_profile 5:3:cnp_dscp=46,token_bucket_size=800000
//                                            encodes entry 3 of LIF 5's DCQCN
//                                            profile table (LIF:entry:...)
//   cardemu ctl set 0 rdma_dcqcn_cb 0x1000:target_rate=100
//                                            encodes the DCQCN control block of
//                                            the header template at 0x1000 (in
//                                            8-byte units: the block lies at
//                                            0x1000 x 8 + 0xC0)
//   cardemu ctl set 0 rdma_header_template 0x1e800000:size=42,dmac=02:00:00:00:00:02,
//                            smac=02:00:00:00:00:01,sip=10.0.0.1,dip=10.0.0.2,sport=49152,
//                            dport=4791,dscp=26,pcp=3,ack_dscp=46
//                                            writes a queue pair's packet header
//                                            template at that address (8-byte
//                                            units, as sqcb1.header_template_addr
//                                            holds it), as the card keeps it:
//                                            reversed end to end; size 42 or 46
//                                            (IPv4, 46 with a VLAN tag), 62 or 66
//                                            (IPv6); the ACK DSCP of an IPv4
//                                            template goes 144 bytes past its start
//   cardemu ctl set 0 rdma_host_mem 0x7f0000001000:0a0b0c...
//                                            bytes (hexadecimal) of host memory
//                                            at that address; the rest of host
//                                            memory reads as zeros
//   cardemu ctl set 0 rdma_key_tables 5      makes the key whose value is LIF 5's
//                                            key-table information ("mr=0x...,
//                                            xlate=0x...,entries=48,cq=16,sq=16,
//                                            rq=16"): cardemu ctl get 0 rdma_key_tables
//   cardemu ctl set 0 rdma_key_entry 5:xlate:17:state=2,pt_type=0,va_offset=0x1000
//                                            encodes entry 17 of LIF 5's
//                                            translation (xlate) or memory-region
//                                            (mr) key table, fields by name
//   cardemu ctl set 0 rdma_page_map 5:mr:3:0x12345678=0xc4000005
//                                            lays out the page tables of key
//                                            entry 3 (its pt_type levels, its
//                                            page size) so that the card's walk
//                                            of address 0x12345678 (as the walk
//                                            takes it) ends at that valid entry
//                                            value; tables are added as needed
//
// Map entries can be set raw with `cardemu ctl reg 0 write ...`.
//
// A LIF's slot holds its queue region, DCQCN profile table, RDMA area (the
// LIF's RDMA error counters, lif.cpp) and its two key tables, each of one
// entry per completion, send and receive queue. Page tables are 8 KiB apart
// (a walk reads up to 4 KiB + 8 bytes past an entry's value).
//
// Card memory: LIF slots from 16 MiB into the window; page tables from
// 512 MiB; the ring copies (one buffer, each copy overwrites the last) at
// 768 MiB; from 832 MiB on, nothing of the emulator's (tests may place what
// they like there).
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cardmsg/jvx_lif_msg.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cardmsg/jvx_rdma_key_msg.h"
#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "emu/handlers/lif_state.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace emu_lif {

namespace {

// Every LIF's memory in a slot of its own, from 16 MiB into the window.
constexpr uint64_t k_slot_first = emu::MEM_WINDOW_BASE + 0x01000000;
constexpr uint64_t k_slot_align = 0x10000;
constexpr uint64_t k_slots_end = emu::MEM_WINDOW_BASE + 0x20000000;
constexpr uint64_t k_profile_table_size = RDMA_DCQCN_PROFILES * RDMA_DCQCN_PROFILE_SIZE;
constexpr uint64_t k_rdma_area_size = 0x400;  // counters at +0x300 and +0x380

// Page tables, one 8 KiB slot each.
constexpr uint64_t k_pt_first = emu::MEM_WINDOW_BASE + 0x20000000;
constexpr uint64_t k_pt_end = emu::MEM_WINDOW_BASE + 0x30000000;
constexpr uint64_t k_pt_slot = 0x2000;
constexpr uint64_t k_pt_valid = 5;  // low bits that make a table address a valid entry

// Ring copies land here, up to the most a host asks to copy at once.
constexpr uint64_t k_edma_buf = emu::MEM_WINDOW_BASE + 0x30000000;
constexpr uint64_t k_edma_buf_size = 64ull << 20;

// Size codes of the region's types (32 << code bytes per record), and their
// length codes (1 << code records) unless a knob sets the send, receive and
// completion types' count.
constexpr uint32_t k_size_code[RDMA_QTYPES] = {1, 1, 2, 5, 4, 1, 1, 0};
constexpr uint32_t k_length_code[RDMA_QTYPES] = {1, 1, 1, 4, 4, 4, 1, 0};
constexpr uint32_t k_log_queues_default = 4;
constexpr uint32_t k_log_queues_max = 16;

struct lif_region_s {
    uint64_t base = 0;  // queue region, page aligned
    uint64_t slot_size = 0;
    uint32_t length_code[RDMA_QTYPES] = {};
    uint64_t dcqcn_profile_addr = 0;
    uint64_t rdma_area_addr = 0;
    uint64_t mr_table = 0;
    uint64_t xlate_table = 0;

    uint32_t count(uint32_t t) const { return 1u << length_code[t]; }
    // Entries of each key table: one per completion, send and receive queue.
    uint64_t key_entries() const {
        return static_cast<uint64_t>(count(RDMA_QTYPE_COMPLETION)) + count(RDMA_QTYPE_SEND) + count(RDMA_QTYPE_RECV);
    }

    // Offset of type t's records in the region; of the region's end for t = 8.
    uint64_t type_offset(uint32_t t) const {
        uint64_t off = 0;
        for (uint32_t i = 0; i < t && k_size_code[i]; i++) off += (32ull << k_size_code[i]) << length_code[i];
        return off;
    }
    uint64_t record_addr(uint32_t t, uint64_t id) const {
        return base + type_offset(t) + id * (32ull << k_size_code[t]);
    }
};

void length_codes(uint32_t log_queues, uint32_t (&codes)[RDMA_QTYPES]) {
    for (uint32_t t = 0; t < RDMA_QTYPES; t++) codes[t] = k_length_code[t];
    for (uint32_t t : {RDMA_QTYPE_SEND, RDMA_QTYPE_RECV, RDMA_QTYPE_COMPLETION}) codes[t] = log_queues;
}

struct qstate_card_s {
    std::map<uint16_t, lif_region_s> lifs;
    uint64_t next_slot = k_slot_first;
    uint64_t next_pt = k_pt_first;
};

// The host memory that ring copies read: 4 KiB pages, absent ones all zeros.
struct host_mem_s {
    static constexpr uint64_t k_page = 4096;
    std::map<uint64_t, std::array<uint8_t, k_page>> pages;

    void write(uint64_t addr, const uint8_t* data, size_t n) {
        for (size_t i = 0; i < n; i++, addr++) {
            auto it = pages.try_emplace(addr / k_page).first;
            it->second[addr % k_page] = data[i];
        }
    }
    void read(uint64_t addr, uint8_t* out, uint64_t n) const {
        memset(out, 0, n);
        const uint64_t end = addr + n < addr ? UINT64_MAX : addr + n;  // the top of memory ends a copy
        for (auto it = pages.lower_bound(addr / k_page); it != pages.end() && it->first * k_page < end; ++it) {
            const uint64_t page = it->first * k_page;
            const uint64_t from = page > addr ? page : addr;
            const uint64_t to = page + k_page - 1 < end - 1 ? page + k_page : end;
            memcpy(out + (from - addr), it->second.data() + (from - page), to - from);
        }
    }
};

uint8_t* mem_at(emu::card_state& card, uint64_t pa, uint64_t size) {
    if (!card.mem || pa < emu::MEM_WINDOW_BASE || size > emu::MEM_WINDOW_SIZE ||
        pa - emu::MEM_WINDOW_BASE > emu::MEM_WINDOW_SIZE - size) {
        return nullptr;
    }
    return card.mem + (pa - emu::MEM_WINDOW_BASE);
}

void map_entry_write(emu::card_state& card, uint16_t lif_id, const lif_region_s& r) {
    uint8_t entry[4 * RDMA_QSTATE_MAP_WORDS] = {};
    rdma_bits_set(entry, RDMA_QSTATE_MAP_VALID_BIT, 1, 1);
    rdma_bits_set(entry, RDMA_QSTATE_MAP_BASE_PAGE_BIT, RDMA_QSTATE_MAP_BASE_PAGE_WIDTH,
                  r.base >> RDMA_QSTATE_PAGE_SHIFT);
    for (uint32_t t = 0; t < RDMA_QTYPES; t++) {
        rdma_bits_set(entry, rdma_qstate_map_length_bit(t), RDMA_QSTATE_MAP_CODE_WIDTH, r.length_code[t]);
        rdma_bits_set(entry, rdma_qstate_map_size_bit(t), RDMA_QSTATE_MAP_SIZE_CODE_WIDTH, k_size_code[t]);
    }
    const uint64_t pa = RDMA_QSTATE_MAP_BASE + static_cast<uint64_t>(lif_id) * RDMA_QSTATE_MAP_ENTRY_SIZE;
    for (uint32_t w = 0; w < RDMA_QSTATE_MAP_WORDS; w++) {
        uint32_t word;
        memcpy(&word, entry + 4 * w, sizeof(word));
        emu::reg_write32(card, pa + 4 * w, word);
    }
}

// The LIF's slot, zeroed, and its map entry; null when the window is full. A
// slot too small for the queues asked for is left for a new one.
lif_region_s* region_place(emu::card_state& card, uint16_t lif_id, uint32_t log_queues = k_log_queues_default) {
    qstate_card_s& st = card.get<qstate_card_s>();
    lif_region_s r;
    length_codes(log_queues, r.length_code);
    const uint64_t need = r.type_offset(RDMA_QTYPES) + k_profile_table_size + k_rdma_area_size +
                          2 * r.key_entries() * RDMA_KEY_ENTRY_SIZE;
    r.slot_size = (need + k_slot_align - 1) / k_slot_align * k_slot_align;
    auto it = st.lifs.find(lif_id);
    if (it != st.lifs.end() && it->second.slot_size >= r.slot_size) {
        r.base = it->second.base;
        r.slot_size = it->second.slot_size;
    } else {
        if (st.next_slot + r.slot_size > k_slots_end || !mem_at(card, st.next_slot, r.slot_size)) return nullptr;
        r.base = st.next_slot;
        st.next_slot += r.slot_size;
    }
    r.dcqcn_profile_addr = r.base + r.type_offset(RDMA_QTYPES);
    r.rdma_area_addr = r.dcqcn_profile_addr + k_profile_table_size;
    r.mr_table = r.rdma_area_addr + k_rdma_area_size;
    r.xlate_table = r.mr_table + r.key_entries() * RDMA_KEY_ENTRY_SIZE;
    memset(mem_at(card, r.base, r.slot_size), 0, r.slot_size);
    map_entry_write(card, lif_id, r);
    return &(st.lifs[lif_id] = r);
}

const lif_region_s* region_find(emu::card_state& card, uint16_t lif_id) {
    const qstate_card_s& st = card.get<qstate_card_s>();
    auto it = st.lifs.find(lif_id);
    return it == st.lifs.end() ? nullptr : &it->second;
}

bool parse_u64(const std::string& text, uint64_t* v) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    *v = strtoull(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0';
}

std::vector<std::string> split(const std::string& text, char sep, size_t max_parts = 0) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = max_parts && parts.size() + 1 == max_parts ? std::string::npos : text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// "name=value,name=value" encoded into the record of size bytes at pa: the
// record read, reversed as the host reverses it, changed, and put back.
std::string fields_encode(emu::card_state& card, const rdma_qstate_record_s& rec, uint64_t pa,
                          const std::string& assignments) {
    uint8_t* at = mem_at(card, pa, rec.size);
    if (!at) return "the record lies outside the card's memory window";
    std::vector<uint8_t> buf(at, at + rec.size);
    rdma_reverse(buf.data(), buf.size());
    for (const std::string& item : split(assignments, ',')) {
        const size_t eq = item.find('=');
        rdma_field_ref_s ref;
        uint64_t v;
        if (eq == std::string::npos || !rdma_field_find(rec, item.substr(0, eq), &ref)) {
            return "no field " + item.substr(0, eq) + " (names as sqcb2.dst_qp=0x12)";
        }
        if (!parse_u64(item.substr(eq + 1), &v) || (ref.width < 64 && v >> ref.width)) {
            return "the value of " + item.substr(0, eq) + " is no number of " + std::to_string(ref.width) + " bits";
        }
        rdma_bits_set(buf.data(), ref.lsb, ref.width, v);
    }
    rdma_reverse(buf.data(), buf.size());
    memcpy(at, buf.data(), buf.size());
    return "";
}

bool parse_lif(const std::string& text, uint16_t* lif_id) {
    uint64_t v;
    if (!parse_u64(text, &v) || v > RDMA_QSTATE_MAP_LIF_MAX) return false;
    *lif_id = static_cast<uint16_t>(v);
    return true;
}

std::string lif_set(emu::card_state& card, const std::string& value) {
    const std::vector<std::string> parts = split(value, ':');
    uint16_t lif_id;
    uint64_t log_queues = k_log_queues_default;
    if (parts.size() > 2 || !parse_lif(parts[0], &lif_id) ||
        (parts.size() == 2 && (!parse_u64(parts[1], &log_queues) || log_queues > k_log_queues_max))) {
        return "a LIF id, 0 to 2047, and optionally :log2 of its queue count, 0 to 16";
    }
    const lif_region_s* r = region_place(card, lif_id, static_cast<uint32_t>(log_queues));
    if (!r) return "no room left in the card's memory window";
    if (lif_s* l = lif_find(card, lif_id)) {
        l->dcqcn_profile_addr = r->dcqcn_profile_addr;
        l->rdma_area_addr = r->rdma_area_addr;
        rdma_counters_write(card, *l);
    }
    return "";
}

const rdma_qstate_record_s* type_record(const std::string& text, uint32_t* type) {
    static const std::map<std::string, uint32_t> names = {{"admin", RDMA_QTYPE_ADMIN},
                                                          {"send", RDMA_QTYPE_SEND},
                                                          {"receive", RDMA_QTYPE_RECV},
                                                          {"completion", RDMA_QTYPE_COMPLETION}};
    uint64_t v;
    auto it = names.find(text);
    if (it != names.end()) {
        v = it->second;
    } else if (!parse_u64(text, &v)) {
        return nullptr;
    }
    *type = static_cast<uint32_t>(v);
    switch (v) {
        case RDMA_QTYPE_ADMIN: return &k_rdma_aq_record;
        case RDMA_QTYPE_SEND: return &k_rdma_sq_record;
        case RDMA_QTYPE_RECV: return &k_rdma_rq_record;
        case RDMA_QTYPE_COMPLETION: return &k_rdma_cq_record;
        default: return nullptr;
    }
}

std::string field_set(emu::card_state& card, const std::string& value) {
    const std::string form = "LIF:type:queue id:name=value[,name=value...]";
    const std::vector<std::string> parts = split(value, ':', 4);
    uint16_t lif_id;
    uint32_t type;
    uint64_t qid;
    if (parts.size() != 4 || !parse_lif(parts[0], &lif_id) || !parse_u64(parts[2], &qid)) return form;
    const rdma_qstate_record_s* rec = type_record(parts[1], &type);
    if (!rec) return "a queue type: admin, send, receive or completion (2 to 5)";
    const lif_region_s* r = region_find(card, lif_id);
    if (!r) return "LIF " + parts[0] + " has no queue region (set rdma_qstate_lif first)";
    if (qid >= 1u << r->length_code[type]) return "queue id beyond the LIF's table";
    return fields_encode(card, *rec, r->record_addr(type, qid), parts[3]);
}

std::string dcqcn_profile_set(emu::card_state& card, const std::string& value) {
    const std::vector<std::string> parts = split(value, ':', 3);
    uint16_t lif_id;
    uint64_t entry;
    if (parts.size() != 3 || !parse_lif(parts[0], &lif_id) || !parse_u64(parts[1], &entry)) {
        return "LIF:entry:name=value[,name=value...]";
    }
    const lif_region_s* r = region_find(card, lif_id);
    if (!r) return "LIF " + parts[0] + " has no DCQCN profile table (set rdma_qstate_lif first)";
    if (entry >= RDMA_DCQCN_PROFILES) return "an entry of the profile table, 0 to 15";
    return fields_encode(card, k_rdma_dcqcn_profile_record, r->dcqcn_profile_addr + entry * RDMA_DCQCN_PROFILE_SIZE,
                         parts[2]);
}

std::string dcqcn_cb_set(emu::card_state& card, const std::string& value) {
    const std::vector<std::string> parts = split(value, ':', 2);
    uint64_t template_addr;
    if (parts.size() != 2 || !parse_u64(parts[0], &template_addr) || template_addr > 0xffffffffu) {
        return "header template address (32 bits, 8-byte units):name=value[,name=value...]";
    }
    return fields_encode(card, k_rdma_dcqcn_cb_record, template_addr * RDMA_HEADER_TEMPLATE_UNIT + RDMA_DCQCN_CB_OFFSET,
                         parts[1]);
}

bool parse_mac(const std::string& text, uint8_t* mac) {
    unsigned b[6];
    char end;
    if (sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &end) != 6) {
        return false;
    }
    for (int i = 0; i < 6; i++) mac[i] = static_cast<uint8_t>(b[i]);
    return true;
}

void put_be16(uint8_t* p, uint64_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Ethernet, an optional VLAN tag, IPv4 or IPv6, UDP: the header in wire
// order, every field the host reads where it reads it.
std::string header_template_set(emu::card_state& card, const std::string& value) {
    const std::vector<std::string> parts = split(value, ':', 2);
    uint64_t unit;
    if (parts.size() != 2 || !parse_u64(parts[0], &unit) || unit > 0xffffffffu) {
        return "template address (32 bits, 8-byte units):size=42|46|62|66[,name=value...]";
    }
    uint64_t size = 0, sport = 0, dport = 0, dscp = 0, pcp = 0, ack_dscp = 0;
    uint8_t smac[6] = {}, dmac[6] = {}, sip[16] = {}, dip[16] = {};
    int sip_af = 0, dip_af = 0;  // 4 or 6 once given
    for (const std::string& item : split(parts[1], ',')) {
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq), v = eq == std::string::npos ? "" : item.substr(eq + 1);
        bool ok = eq != std::string::npos;
        if (name == "size") {
            ok = ok && parse_u64(v, &size);
        } else if (name == "smac" || name == "dmac") {
            ok = ok && parse_mac(v, name == "smac" ? smac : dmac);
        } else if (name == "sip" || name == "dip") {
            uint8_t* ip = name == "sip" ? sip : dip;
            int& af = name == "sip" ? sip_af : dip_af;
            af = inet_pton(AF_INET, v.c_str(), ip) == 1 ? 4 : inet_pton(AF_INET6, v.c_str(), ip) == 1 ? 6 : 0;
            ok = ok && af != 0;
        } else {
            uint64_t* num = name == "sport" ? &sport : name == "dport" ? &dport : name == "dscp" ? &dscp
                            : name == "pcp" ? &pcp : name == "ack_dscp" ? &ack_dscp : nullptr;
            ok = ok && num && parse_u64(v, num) && *num <= 0xffff;
        }
        if (!ok) return "no template field or value " + item + " (size, smac, dmac, sip, dip, sport, dport, dscp, pcp, ack_dscp)";
    }
    const bool vlan = size == 46 || size == 66;
    const bool v6 = size == 62 || size == 66;
    if (size != 42 && !vlan && !v6) return "a template size of 42, 46, 62 or 66";
    const int af = v6 ? 6 : 4;
    if ((sip_af && sip_af != af) || (dip_af && dip_af != af)) {
        return "IPv" + std::to_string(af) + " addresses for a template of size " + std::to_string(size);
    }
    // The template, and the ACK DSCP's two bytes 144 bytes past its start.
    constexpr uint64_t k_ack_dscp_offset = 144;
    const uint64_t pa = unit * RDMA_HEADER_TEMPLATE_UNIT;
    uint8_t* at = mem_at(card, pa, k_ack_dscp_offset + 2);
    if (!at) return "the template lies outside the card's memory window";
    uint8_t t[66] = {};
    memcpy(t, dmac, 6);
    memcpy(t + 6, smac, 6);
    size_t l3 = 14;
    if (vlan) {
        put_be16(t + 12, 0x8100);
        put_be16(t + 14, pcp << 13);
        l3 = 18;
    }
    put_be16(t + l3 - 2, v6 ? 0x86dd : 0x0800);
    size_t l4;
    if (v6) {
        put_be16(t + l3, 0x6000 | (dscp << 6));  // version 6, traffic class bits 4-11
        put_be16(t + l3 + 4, 8);
        t[l3 + 6] = 17;
        t[l3 + 7] = 64;
        memcpy(t + l3 + 8, sip, 16);
        memcpy(t + l3 + 24, dip, 16);
        l4 = l3 + 40;
    } else {
        t[l3] = 0x45;
        t[l3 + 1] = static_cast<uint8_t>(dscp << 2);
        t[l3 + 8] = 64;
        t[l3 + 9] = 17;
        memcpy(t + l3 + 12, sip, 4);
        memcpy(t + l3 + 16, dip, 4);
        l4 = l3 + 20;
    }
    put_be16(t + l4, sport);
    put_be16(t + l4 + 2, dport);
    rdma_reverse(t, size);
    memcpy(at, t, size);
    if (!v6 && !vlan) put_be16(at + k_ack_dscp_offset, ack_dscp << 2);
    return "";
}

std::string key_tables_set(emu::card_state& card, const std::string& value) {
    uint16_t lif_id;
    if (!parse_lif(value, &lif_id)) return "a LIF id, 0 to 2047";
    const lif_region_s* r = region_find(card, lif_id);
    if (!r) return "LIF " + value + " has no key tables (set rdma_qstate_lif first)";
    char info[256];
    snprintf(info, sizeof(info), "mr=0x%llx,xlate=0x%llx,entries=%llu,cq=%u,sq=%u,rq=%u",
             static_cast<unsigned long long>(r->mr_table), static_cast<unsigned long long>(r->xlate_table),
             static_cast<unsigned long long>(r->key_entries()), r->count(RDMA_QTYPE_COMPLETION),
             r->count(RDMA_QTYPE_SEND), r->count(RDMA_QTYPE_RECV));
    card.kv["rdma_key_tables"] = std::string(info);
    return "";
}

// "LIF:mr|xlate:index:rest": the key entry's card address and rest.
std::string key_entry_at(emu::card_state& card, const std::string& value, const std::string& form, uint64_t* pa,
                         std::string* rest) {
    const std::vector<std::string> parts = split(value, ':', 4);
    uint16_t lif_id;
    uint64_t index;
    if (parts.size() != 4 || !parse_lif(parts[0], &lif_id) || (parts[1] != "mr" && parts[1] != "xlate") ||
        !parse_u64(parts[2], &index)) {
        return form;
    }
    const lif_region_s* r = region_find(card, lif_id);
    if (!r) return "LIF " + parts[0] + " has no key tables (set rdma_qstate_lif first)";
    if (index >= r->key_entries()) return "an entry of the key table, 0 to " + std::to_string(r->key_entries() - 1);
    *pa = (parts[1] == "mr" ? r->mr_table : r->xlate_table) + index * RDMA_KEY_ENTRY_SIZE;
    *rest = parts[3];
    return "";
}

std::string key_entry_set(emu::card_state& card, const std::string& value) {
    uint64_t pa;
    std::string fields;
    std::string err = key_entry_at(card, value, "LIF:mr|xlate:index:name=value[,name=value...]", &pa, &fields);
    if (!err.empty()) return err;
    uint8_t* e = mem_at(card, pa, RDMA_KEY_ENTRY_SIZE);
    for (const std::string& item : split(fields, ',')) {
        const size_t eq = item.find('=');
        rdma_key_field_s f;
        uint64_t v;
        if (eq == std::string::npos || !rdma_key_field_find(item.substr(0, eq), &f)) {
            return "no key-table field " + item.substr(0, eq);
        }
        if (!parse_u64(item.substr(eq + 1), &v) || (f.width < 64 && v >> f.width)) {
            return "the value of " + item.substr(0, eq) + " is no number of " + std::to_string(f.width) + " bits";
        }
        rdma_key_set(e, f, v);
    }
    return "";
}

// A zeroed page table; 0 when their space is used up.
uint64_t pt_alloc(emu::card_state& card) {
    qstate_card_s& st = card.get<qstate_card_s>();
    if (st.next_pt + k_pt_slot > k_pt_end) return 0;
    const uint64_t pa = st.next_pt;
    st.next_pt += k_pt_slot;
    memset(mem_at(card, pa, k_pt_slot), 0, k_pt_slot);
    return pa;
}

// The tables of one translation, laid out for the card's walk: at each level
// the entry at table + (address shifted so far & 0xfff) holds the next
// table's address (with the low bits that make it valid), the last level's
// the page value.
std::string page_map_one(emu::card_state& card, uint8_t* entry, uint64_t a, uint64_t page) {
    static const rdma_key_field_s pt_type = rdma_key_field("pt_type");
    static const rdma_key_field_s page_size = rdma_key_field("page_size");
    static const rdma_key_field_s base_addr = rdma_key_field("base_addr");
    const uint64_t levels = rdma_key_get(entry, pt_type);
    if (levels < 1 || levels > RDMA_KEY_PT_LEVELS_MAX) return "the key entry's pt_type is not 1, 2 or 3";
    uint64_t table = rdma_key_get(entry, base_addr);
    if (table == 0) {
        const uint64_t top = pt_alloc(card);
        if (top == 0) return "no room left for page tables";
        table = top | k_pt_valid;
        rdma_key_set(entry, base_addr, table);
    }
    for (uint64_t n = levels; n != 0; n--) {
        a >>= n == levels ? rdma_pt_first_shift(rdma_key_get(entry, page_size)) : RDMA_PT_LEVEL_SHIFT;
        uint8_t* slot = mem_at(card, table + (a & RDMA_PT_OFFSET_MASK), RDMA_PT_ENTRY_SIZE);
        if (!slot) return "a page table lies outside the card's memory window";
        uint64_t v;
        memcpy(&v, slot, sizeof(v));
        if (n == 1) {
            v = page;
        } else if (!rdma_pte_valid(v)) {
            const uint64_t next = pt_alloc(card);
            if (next == 0) return "no room left for page tables";
            v = next | k_pt_valid;
        }
        memcpy(slot, &v, sizeof(v));
        table = v;
    }
    return "";
}

std::string page_map_set(emu::card_state& card, const std::string& value) {
    uint64_t pa;
    std::string maps;
    std::string err = key_entry_at(card, value, "LIF:mr|xlate:index:address=page[,address=page...]", &pa, &maps);
    if (!err.empty()) return err;
    uint8_t* e = mem_at(card, pa, RDMA_KEY_ENTRY_SIZE);
    for (const std::string& item : split(maps, ',')) {
        const size_t eq = item.find('=');
        uint64_t a, page;
        if (eq == std::string::npos || !parse_u64(item.substr(0, eq), &a) || !parse_u64(item.substr(eq + 1), &page)) {
            return "address=page, both numbers";
        }
        if (!rdma_pte_valid(page)) return "page " + item.substr(eq + 1) + " is no valid page-table entry";
        err = page_map_one(card, e, a, page);
        if (!err.empty()) return err;
    }
    return "";
}

bool parse_hex(const std::string& text, std::vector<uint8_t>* out) {
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned v;
        if (!isxdigit(static_cast<unsigned char>(text[i])) || !isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            sscanf(text.c_str() + i, "%2x", &v) != 1) {
            return false;
        }
        out->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

std::string host_mem_set(emu::card_state& card, const std::string& value) {
    const std::vector<std::string> parts = split(value, ':', 2);
    uint64_t addr;
    std::vector<uint8_t> bytes;
    if (parts.size() != 2 || !parse_u64(parts[0], &addr) || !parse_hex(parts[1], &bytes) ||
        addr + bytes.size() < addr) {
        return "host address:bytes in hexadecimal (0x1000:0a0b0c)";
    }
    card.get<host_mem_s>().write(addr, bytes.data(), bytes.size());
    return "";
}

// EDMA_COPY_COMMAND: the ring's bytes out of host memory into the copy buffer.
void edma_copy(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<edma_copy_req_s>();
    edma_copy_rsp_s r{};
    uint8_t* dst = q.length <= k_edma_buf_size ? mem_at(card, k_edma_buf, q.length) : nullptr;
    if (!dst) {
        r.status = sdk::SDK_RET_OOM;
    } else {
        card.get<host_mem_s>().read(q.src_addr, dst, q.length);
        r.addr = k_edma_buf;
    }
    rsp.set(r);
}

// The queue-pair ids a LIF's list names in place of its placed pairs, by
// LIF hardware id.
struct qp_list_card_s {
    std::map<uint16_t, std::vector<uint32_t>> ids;
};

// "LIF:ids": ids a comma list of ids and ranges (0-20,4095), or empty.
std::string qp_list_set(emu::card_state& card, const std::string& value) {
    const auto parts = split(value, ':', 2);
    uint16_t lif_id = 0;
    if (parts.size() != 2 || !parse_lif(parts[0], &lif_id)) return "LIF:ids (1:0-20,4095)";
    std::vector<uint32_t> ids;
    for (const std::string& item : parts[1].empty() ? std::vector<std::string>{} : split(parts[1], ',')) {
        const auto range = split(item, '-', 2);
        uint64_t lo = 0, hi = 0;
        if (!parse_u64(range[0], &lo) || (range.size() == 2 && !parse_u64(range[1], &hi))) return "ids: 0-20,4095";
        if (range.size() == 1) hi = lo;
        if (hi < lo || hi >= 32 * LIF_RDMA_QP_LIST_WORDS) return "ids from 0 to 4095";
        for (uint64_t id = lo; id <= hi; id++) ids.push_back(static_cast<uint32_t>(id));
    }
    card.get<qp_list_card_s>().ids[lif_id] = std::move(ids);
    return "";
}

// LIF_RDMA_QP_LIST_GET: the pairs the LIF's region holds, ids 0 up, or the
// list set for it; a LIF with no region is not found.
void qp_list_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const uint16_t lif_id = req.as<lif_id_req_s>().lif_id;
    lif_rdma_qp_list_rsp_s r{};
    const auto& set = card.get<qp_list_card_s>().ids;
    std::vector<uint32_t> ids;
    if (auto it = set.find(lif_id); it != set.end()) {
        ids = it->second;
    } else if (const lif_region_s* reg = region_find(card, lif_id)) {
        for (uint32_t id = 0; id < reg->count(RDMA_QTYPE_SEND) && id < 32 * LIF_RDMA_QP_LIST_WORDS; id++) {
            ids.push_back(id);
        }
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    for (uint32_t id : ids) r.bitmap[id / 32] |= 1u << (id % 32);
    rsp.set(r);
}

std::string empty_default(const emu::card_topology&) { return ""; }

}  // namespace

void rdma_lif_place(emu::card_state& card, lif_s& lif) {
    if (const lif_region_s* r = region_place(card, lif.hw_id)) {
        lif.dcqcn_profile_addr = r->dcqcn_profile_addr;
        lif.rdma_area_addr = r->rdma_area_addr;
    }
}

bool rdma_key_tables_info(emu::card_state& card, uint16_t hw_id, lif_key_table_info_rsp_s* r) {
    const lif_region_s* reg = region_find(card, hw_id);
    if (!reg) return false;
    r->mr_key_table_base = reg->mr_table;
    r->xlate_key_table_base = reg->xlate_table;
    r->key_table_entry_count = reg->key_entries();
    r->cq_count = reg->count(RDMA_QTYPE_COMPLETION);
    r->sq_count = reg->count(RDMA_QTYPE_SEND);
    r->rq_count = reg->count(RDMA_QTYPE_RECV);
    return true;
}

}  // namespace emu_lif

EMU_STATE_KEY("rdma_qstate_lif", emu_lif::empty_default, emu_lif::lif_set);
EMU_STATE_KEY("rdma_qstate_field", emu_lif::empty_default, emu_lif::field_set);
EMU_STATE_KEY("rdma_dcqcn_profile", emu_lif::empty_default, emu_lif::dcqcn_profile_set);
EMU_STATE_KEY("rdma_dcqcn_cb", emu_lif::empty_default, emu_lif::dcqcn_cb_set);
EMU_STATE_KEY("rdma_header_template", emu_lif::empty_default, emu_lif::header_template_set);
EMU_STATE_KEY("rdma_host_mem", emu_lif::empty_default, emu_lif::host_mem_set);
EMU_STATE_KEY("rdma_key_tables", emu_lif::empty_default, emu_lif::key_tables_set);
EMU_STATE_KEY("rdma_key_entry", emu_lif::empty_default, emu_lif::key_entry_set);
EMU_STATE_KEY("rdma_page_map", emu_lif::empty_default, emu_lif::page_map_set);
EMU_MSG_HANDLER(k_edma_copy_msg, emu_lif::edma_copy);

// --- the card-wide RDMA counters and the host's queue-clear notice ---
//
//   cardemu ctl set 0 rdma_global_stats 7,0,0,...,0   the 16 counters in reply order
//
// The clear zeroes them. The notice is answered with status 0 and changes
// nothing; the request log shows it arrived.
namespace rdma_global {

std::vector<uint64_t> counters_parse(const std::string& v, bool* ok) {
    std::vector<uint64_t> out;
    *ok = true;
    size_t start = 0;
    while (start <= v.size()) {
        const size_t end = std::min(v.find(',', start), v.size());
        const std::string item = v.substr(start, end - start);
        char* rest = nullptr;
        errno = 0;
        const unsigned long long n = strtoull(item.c_str(), &rest, 0);
        if (item.empty() || !isdigit(static_cast<unsigned char>(item[0])) || *rest != '\0' || errno != 0) *ok = false;
        out.push_back(n);
        start = end + 1;
    }
    if (out.size() != RDMA_GLOBAL_STATS_COUNT) *ok = false;
    return out;
}

std::string zeros(const emu::card_topology&) {
    std::string v = "0";
    for (size_t k = 1; k < RDMA_GLOBAL_STATS_COUNT; k++) v += ",0";
    return v;
}

std::string set(emu::card_state&, const std::string& v) {
    bool ok = false;
    counters_parse(v, &ok);
    return ok ? "" : "16 numbers, ','-separated";
}

void get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    rdma_global_stats_get_rsp_s out{};
    bool ok = false;
    const std::vector<uint64_t> values = counters_parse(card.str("rdma_global_stats"), &ok);
    for (size_t k = 0; ok && k < RDMA_GLOBAL_STATS_COUNT; k++) out.counters[k] = values[k];
    rsp.set(out);
}

void clear(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    card.kv["rdma_global_stats"] = zeros({});
    rsp.set(svc_status_rsp_s{0});
}

void queue_clear_notify(emu::card_state&, const emu::request&, emu::reply& rsp) {
    rsp.set(pipeline_status_rsp_s{0});
}

}  // namespace rdma_global

EMU_MSG_HANDLER(k_rdma_global_stats_get_msg, rdma_global::get);
EMU_MSG_HANDLER(k_rdma_global_stats_clear_msg, rdma_global::clear);
EMU_MSG_HANDLER(k_rdma_queue_clear_notify_msg, rdma_global::queue_clear_notify);
EMU_STATE_KEY("rdma_global_stats", rdma_global::zeros, rdma_global::set);

EMU_STATE_KEY("rdma_qp_list", emu_lif::empty_default, emu_lif::qp_list_set);
EMU_MSG_HANDLER(k_lif_rdma_qp_list_get_msg, emu_lif::qp_list_get);
