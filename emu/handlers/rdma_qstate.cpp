// The RDMA queue state of the card's LIFs, as the host reads it straight from
// the card: each RDMA LIF has a queue-state map entry in the chip's registers
// (0x21821000 + LIF id x 32) and a region of queue records in card memory,
// with its DCQCN profile table and RDMA area next to it; a queue pair's DCQCN
// control block lies next to its packet header template. The seeded RDMA LIF
// gets a region at every reset; records start zeroed (every queue in reset).
//
// A region holds, in type order, 2 records of 64 bytes for types 0 and 1, 2
// admin-queue records of 128 bytes, 16 send-queue records of 1024, 16
// receive-queue records of 512, 16 completion-queue records of 64 and 2
// event-queue records of 64; type 7 is absent. Knobs:
//
//   cardemu ctl set 0 rdma_qstate_lif 5      places a (zeroed) region for LIF 5
//                                            and writes its map entry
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
//
// Map entries can be set raw with `cardemu ctl reg 0 write ...`.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "emu/handlers/lif_state.h"

namespace emu_lif {

namespace {

// Every LIF's memory in a slot of its own, from 16 MiB into the window.
constexpr uint64_t k_slot_first = emu::MEM_WINDOW_BASE + 0x01000000;
constexpr uint64_t k_slot_size = 0x10000;
constexpr uint64_t k_profile_table_size = RDMA_DCQCN_PROFILES * RDMA_DCQCN_PROFILE_SIZE;
constexpr uint64_t k_rdma_area_size = 0x400;  // counters at +0x300 and +0x380

// Size and length codes of the region's types (32 << size bytes, 1 << length
// records).
constexpr uint32_t k_size_code[RDMA_QTYPES] = {1, 1, 2, 5, 4, 1, 1, 0};
constexpr uint32_t k_length_code[RDMA_QTYPES] = {1, 1, 1, 4, 4, 4, 1, 0};

// Offset of type t's records in the region; of the region's end for t = 8.
constexpr uint64_t type_offset(uint32_t t) {
    uint64_t off = 0;
    for (uint32_t i = 0; i < t && k_size_code[i]; i++) off += (32ull << k_size_code[i]) << k_length_code[i];
    return off;
}
static_assert(type_offset(RDMA_QTYPES) + k_profile_table_size + k_rdma_area_size <= k_slot_size);

struct lif_region_s {
    uint64_t base = 0;  // queue region, page aligned
    uint64_t dcqcn_profile_addr = 0;
    uint64_t rdma_area_addr = 0;
};

struct qstate_card_s {
    std::map<uint16_t, lif_region_s> lifs;
    uint64_t next_slot = k_slot_first;
};

uint8_t* mem_at(emu::card_state& card, uint64_t pa, uint64_t size) {
    if (!card.mem || pa < emu::MEM_WINDOW_BASE || size > emu::MEM_WINDOW_SIZE ||
        pa - emu::MEM_WINDOW_BASE > emu::MEM_WINDOW_SIZE - size) {
        return nullptr;
    }
    return card.mem + (pa - emu::MEM_WINDOW_BASE);
}

void map_entry_write(emu::card_state& card, uint16_t lif_id, uint64_t base) {
    uint8_t entry[4 * RDMA_QSTATE_MAP_WORDS] = {};
    rdma_bits_set(entry, RDMA_QSTATE_MAP_VALID_BIT, 1, 1);
    rdma_bits_set(entry, RDMA_QSTATE_MAP_BASE_PAGE_BIT, RDMA_QSTATE_MAP_BASE_PAGE_WIDTH,
                  base >> RDMA_QSTATE_PAGE_SHIFT);
    for (uint32_t t = 0; t < RDMA_QTYPES; t++) {
        rdma_bits_set(entry, rdma_qstate_map_length_bit(t), RDMA_QSTATE_MAP_CODE_WIDTH, k_length_code[t]);
        rdma_bits_set(entry, rdma_qstate_map_size_bit(t), RDMA_QSTATE_MAP_SIZE_CODE_WIDTH, k_size_code[t]);
    }
    const uint64_t pa = RDMA_QSTATE_MAP_BASE + static_cast<uint64_t>(lif_id) * RDMA_QSTATE_MAP_ENTRY_SIZE;
    for (uint32_t w = 0; w < RDMA_QSTATE_MAP_WORDS; w++) {
        uint32_t word;
        memcpy(&word, entry + 4 * w, sizeof(word));
        emu::reg_write32(card, pa + 4 * w, word);
    }
}

// The LIF's slot, zeroed, and its map entry; null when the window is full.
lif_region_s* region_place(emu::card_state& card, uint16_t lif_id) {
    qstate_card_s& st = card.get<qstate_card_s>();
    auto it = st.lifs.find(lif_id);
    if (it == st.lifs.end()) {
        if (!mem_at(card, st.next_slot, k_slot_size)) return nullptr;
        lif_region_s r;
        r.base = st.next_slot;
        r.dcqcn_profile_addr = r.base + type_offset(RDMA_QTYPES);
        r.rdma_area_addr = r.dcqcn_profile_addr + k_profile_table_size;
        st.next_slot += k_slot_size;
        it = st.lifs.emplace(lif_id, r).first;
    }
    memset(mem_at(card, it->second.base, k_slot_size), 0, k_slot_size);
    map_entry_write(card, lif_id, it->second.base);
    return &it->second;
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
    uint16_t lif_id;
    if (!parse_lif(value, &lif_id)) return "a LIF id, 0 to 2047";
    const lif_region_s* r = region_place(card, lif_id);
    if (!r) return "no room left in the card's memory window";
    if (lif_s* l = lif_find(card, lif_id)) {
        l->dcqcn_profile_addr = r->dcqcn_profile_addr;
        l->rdma_area_addr = r->rdma_area_addr;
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
    if (qid >= 1u << k_length_code[type]) return "queue id beyond the LIF's table";
    return fields_encode(card, *rec, r->base + type_offset(type) + qid * (32ull << k_size_code[type]), parts[3]);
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

std::string empty_default(const emu::card_topology&) { return ""; }

}  // namespace

void rdma_lif_place(emu::card_state& card, lif_s& lif) {
    if (const lif_region_s* r = region_place(card, lif.hw_id)) {
        lif.dcqcn_profile_addr = r->dcqcn_profile_addr;
        lif.rdma_area_addr = r->rdma_area_addr;
    }
}

}  // namespace emu_lif

EMU_STATE_KEY("rdma_qstate_lif", emu_lif::empty_default, emu_lif::lif_set);
EMU_STATE_KEY("rdma_qstate_field", emu_lif::empty_default, emu_lif::field_set);
EMU_STATE_KEY("rdma_dcqcn_profile", emu_lif::empty_default, emu_lif::dcqcn_profile_set);
EMU_STATE_KEY("rdma_dcqcn_cb", emu_lif::empty_default, emu_lif::dcqcn_cb_set);
