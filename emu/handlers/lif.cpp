// The card's LIF service (endpoint 18): LIF descriptions and the LIF chain,
// RDMA MTU and PTE usage, per-LIF counters, packet-DMA address adjustments;
// an RDMA LIF's error counters in its RDMA area in card memory (requester
// counter k is 5 + 11k, responder counter k 700 + 13k).
//
// Every card starts with three LIFs named like the host's interfaces: the two
// host LIFs of the Ethernet function (the first with RDMA) and the
// out-of-band management LIF. Knobs:
//
//   cardemu ctl set 0 lif_chain 1,2,3,1   the order in which the card's LIF
//                                          chain names its LIFs; an id given
//                                          twice makes the chain loop
//   cardemu ctl set 0 lif "0x105 type=6 name=dp0 vf=1 pf_id=0 vf_id=3"
//                                          fields of LIF 0x105, which is added
//                                          at the end of the chain when the
//                                          card has no such LIF (at most 256)
//   cardemu ctl set 0 lif "0x105 remove"   the card no longer has LIF 0x105
//
// Fields of the "lif" key (numbers in C notation): type, name (no blanks, up
// to 66 bytes, the record's whole field), mac (aa:bb:cc:dd:ee:ff), vf (the VF
// flag), pf_id, vf_id, admin and oper (states), rdma (a LIF that gets RDMA
// gets its queue region and RDMA area in card memory), mtu (its RDMA MTU),
// status (of its LIF replies: 11 is the card's other success); host, addr and
// roce: the host's interface of the LIF (see "the host's side of a LIF").
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "emu/handlers/lif_state.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace emu_lif {

namespace {

// The host, addr and roce fields of the "lif" key and the host interface
// they give a LIF (below).
int lif_host_field_set(lif_s& l, const std::string& name, const std::string& value);
std::string lif_host_apply(emu::card_state& card, const lif_s* known, const lif_s* l);

// The FRU MAC address ("mac" key of the device identity): LIF UUIDs and LIF
// MAC addresses derive from it.
void card_mac(const emu::card_state& card, uint8_t out[6]) {
    unsigned b[6] = {};
    if (sscanf(card.str("mac").c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) {
        memset(b, 0, sizeof(b));
    }
    for (int i = 0; i < 6; i++) out[i] = static_cast<uint8_t>(b[i]);
}

// The firmware's LIF UUID: 0x70000000 | id (little-endian), 01 00 00 00,
// 42 42, the card's FRU MAC address.
void lif_uuid(const emu::card_state& card, uint16_t hw_id, uint8_t out[16]) {
    const uint32_t head = 0x70000000u | hw_id;
    memcpy(out, &head, 4);
    const uint8_t fixed[6] = {1, 0, 0, 0, 0x42, 0x42};
    memcpy(out + 4, fixed, sizeof(fixed));
    card_mac(card, out + 10);
}

lif_s seed_lif(const emu::card_state& card, uint16_t hw_id, uint32_t type, const std::string& name, bool rdma) {
    lif_s l;
    l.hw_id = hw_id;
    l.type = type;
    l.name = name;
    card_mac(card, l.mac);
    l.mac[5] = static_cast<uint8_t>(l.mac[5] + hw_id);
    l.pf_id = type == LIF_TYPE_HOST ? static_cast<uint16_t>(hw_id - 1) : 0;
    l.rdma = rdma;
    const uint64_t scale = 1000003ull * (card.topo.index + 1) + 7919ull * hw_id;
    if (rdma) {
        l.rdma_mtu = 4096;
        l.pte_used = 2048 + 256 * card.topo.index;
        l.pte_free = 131072 - l.pte_used;
        l.pte_used_cached = l.pte_used - 128;
        l.pte_free_cached = l.pte_free + 128;
    }
    // A quiet management LIF, busier host LIFs; the reserved counters stay 0.
    const uint64_t pkts = type == LIF_TYPE_HOST ? scale * 41 : scale / 7;
    uint64_t* c = l.counters;
    c[1] = pkts;              // Rx unicast packets
    c[0] = pkts * 1187;       // Rx unicast bytes
    c[3] = pkts / 211;        // Rx multicast packets
    c[2] = c[3] * 142;        // Rx multicast bytes
    c[5] = pkts / 1993;       // Rx broadcast packets
    c[4] = c[5] * 64;         // Rx broadcast bytes
    c[9] = pkts / 100003;     // Rx unicast drop packets
    c[8] = c[9] * 1187;       // Rx unicast drop bytes
    c[11] = c[3] / 509;       // Rx multicast drop packets
    c[10] = c[11] * 142;      // Rx multicast drop bytes
    c[17] = pkts * 9 / 10;    // Tx unicast packets
    c[16] = c[17] * 1043;     // Tx unicast bytes
    c[19] = pkts / 307;       // Tx multicast packets
    c[18] = c[19] * 110;      // Tx multicast bytes
    c[21] = pkts / 4099;      // Tx broadcast packets
    c[20] = c[21] * 60;       // Tx broadcast bytes
    c[25] = pkts / 250007;    // Tx unicast drop packets
    c[24] = c[25] * 1043;     // Tx unicast drop bytes
    c[LIF_COUNTER_PTE_USED] = l.pte_used;
    c[LIF_COUNTER_PTE_FREE] = l.pte_free;
    return l;
}

void seed_lifs(emu::card_state& card) {
    // Interface names as the host gives them to the card's Ethernet function.
    const unsigned eth_bus = card.topo.bus + 3;
    char host0[32], host1[32];
    snprintf(host0, sizeof(host0), "enp%us0np0", eth_bus);
    snprintf(host1, sizeof(host1), "enp%us0np1", eth_bus);
    lif_table_s& t = card.get<lif_table_s>();
    t.lifs.clear();
    t.lifs.push_back(seed_lif(card, 1, LIF_TYPE_HOST, host0, true));
    t.lifs.push_back(seed_lif(card, 2, LIF_TYPE_HOST, host1, false));
    t.lifs.back().oper_state = LIF_STATE_DOWN;  // no cable on the second port
    t.lifs.push_back(seed_lif(card, 3, LIF_TYPE_OOB, "oob_mnic0", false));
    for (lif_s& l : t.lifs) {
        if (!l.rdma) continue;
        rdma_lif_place(card, l);
        rdma_counters_write(card, l);
    }
}

// The ids of the LIF chain in order: the lif_chain key, or the table's order.
std::vector<uint16_t> chain_order(emu::card_state& card) {
    std::vector<uint16_t> order;
    const std::string& text = card.str("lif_chain");
    if (!text.empty()) {
        std::stringstream in(text);
        std::string item;
        while (std::getline(in, item, ',')) order.push_back(static_cast<uint16_t>(strtoul(item.c_str(), nullptr, 0)));
        return order;
    }
    for (const lif_s& l : card.get<lif_table_s>().lifs) order.push_back(l.hw_id);
    return order;
}

// The LIF a chain request asks for and the id the card names after it.
lif_s* chain_step(emu::card_state& card, uint16_t want, uint16_t* next) {
    const std::vector<uint16_t> order = chain_order(card);
    size_t pos = 0;
    if (want != LIF_ID_END) {
        while (pos < order.size() && order[pos] != want) pos++;
    }
    if (pos >= order.size()) return nullptr;
    *next = pos + 1 < order.size() ? order[pos + 1] : LIF_ID_END;
    return lif_find(card, order[pos]);
}

void fill_desc(emu::card_state& card, const lif_s& l, jvx_lif_desc_s* d) {
    lif_uuid(card, l.hw_id, d->uuid);
    d->type = l.type;
    memcpy(d->mac_address, l.mac, 6);
    d->is_vf = l.is_vf;
    d->pf_id = l.pf_id;
    d->vf_id = l.vf_id;
    d->admin_state = l.admin_state;
    d->hw_id = l.hw_id;
    memcpy(d->name, l.name.data(), l.name.size() < sizeof(d->name) ? l.name.size() : sizeof(d->name));
    d->oper_state = l.oper_state;
    d->pte_used = l.pte_used_cached;
    d->pte_free = l.pte_free_cached;
    d->dcqcn_profile_addr = l.dcqcn_profile_addr;
    d->rdma_area_addr = l.rdma_area_addr;
    d->rdma = l.rdma;
}

void lif_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    lif_get_rsp_s r{};
    if (lif_s* l = lif_find(card, req.as<lif_id_req_s>().lif_id)) {
        fill_desc(card, *l, &r.desc);
        r.status = l->status;
        r.next_id = LIF_ID_END;
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

void lif_get_all(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    lif_get_rsp_s r{};
    if (lif_s* l = chain_step(card, req.as<lif_id_req_s>().lif_id, &r.next_id)) {
        fill_desc(card, *l, &r.desc);
        r.status = l->status;
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

void lif_rdma_mtu_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    lif_rdma_mtu_rsp_s r{};
    if (lif_s* l = lif_find(card, req.as<lif_id_req_s>().lif_id)) {
        r.mtu = l->rdma_mtu;
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

void lif_rdma_pte_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    lif_rdma_pte_rsp_s r{};
    lif_s* l = lif_find(card, req.as<lif_id_req_s>().lif_id);
    if (!l) {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    } else if (!l->rdma) {
        r.status = sdk::SDK_RET_NOT_SUPPORTED;
    } else {
        r.used = l->pte_used;
        r.free = l->pte_free;
    }
    rsp.set(r);
}

void lif_metrics_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    lif_metrics_rsp_s r{};
    if (lif_s* l = chain_step(card, req.as<lif_id_req_s>().lif_id, &r.next_id)) {
        r.lif_id = l->hw_id;
        memcpy(r.counters, l->counters, sizeof(r.counters));
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

// A LIF without RDMA has no key tables to tell of.
void lif_key_table_info(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    lif_key_table_info_rsp_s r{};
    lif_s* l = lif_find(card, req.as<lif_id_req_s>().lif_id);
    if (!l) {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    } else if (!l->rdma || !rdma_key_tables_info(card, l->hw_id, &r)) {
        r.status = sdk::SDK_RET_NOT_SUPPORTED;
    }
    rsp.set(r);
}

// Packet-DMA adjustments belong to RDMA queues: a LIF without RDMA has none.
lif_s* rdma_lif(emu::card_state& card, uint16_t hw_id, uint32_t* status) {
    lif_s* l = lif_find(card, hw_id);
    *status = !l ? sdk::SDK_RET_ENTRY_NOT_FOUND : !l->rdma ? sdk::SDK_RET_NOT_SUPPORTED : sdk::SDK_RET_OK;
    return *status == sdk::SDK_RET_OK ? l : nullptr;
}

void pkt_dma_adjust_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<pkt_dma_adjust_get_req_s>();
    pkt_dma_adjust_get_rsp_s r{};
    if (lif_s* l = rdma_lif(card, q.lif_id, &r.status)) {
        auto it = l->pkt_dma_adjust.find(q.qid);
        r.bytes = it == l->pkt_dma_adjust.end() ? 0 : it->second;
    }
    rsp.set(r);
}

void pkt_dma_adjust_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<pkt_dma_adjust_update_req_s>();
    svc_status_rsp_s r{};
    if (lif_s* l = rdma_lif(card, q.lif_id, &r.status)) l->pkt_dma_adjust[q.qid] = q.bytes;
    rsp.set(r);
}

// LIF_RDMA_MTU_UPDATE: the MTU LIF_RDMA_MTU_GET reads back, of one RDMA LIF
// or, with LIF_ID_END, of every RDMA LIF of the card.
void lif_rdma_mtu_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<lif_rdma_mtu_update_req_s>();
    svc_status_rsp_s r{};
    if (q.lif_id == LIF_ID_END) {
        for (lif_s& l : card.get<lif_table_s>().lifs) {
            if (l.rdma) l.rdma_mtu = q.mtu;
        }
    } else if (lif_s* l = rdma_lif(card, q.lif_id, &r.status)) {
        l->rdma_mtu = q.mtu;
    }
    rsp.set(r);
}

std::string no_chain(const emu::card_topology&) { return ""; }

std::string set_chain(emu::card_state&, const std::string& v) {
    std::stringstream in(v);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        unsigned long id = strtoul(item.c_str(), &end, 0);
        if (item.empty() || *end || id >= LIF_ID_END) return "a list of LIF ids below 0xffff, separated by commas";
    }
    return "";
}

// --- the "lif" key ---

constexpr size_t k_max_lifs = 256;

bool parse_num(const std::string& v, uint64_t max, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = strtoull(v.c_str(), &end, 0);
    if (v.empty() || v[0] == '-' || *end || errno || n > max) return false;
    *out = n;
    return true;
}

// One field of a LIF: true when set, false for a bad value; unknown: -1.
int lif_field_set(lif_s& l, const std::string& name, const std::string& value) {
    uint64_t n = 0;
    auto num = [&](uint64_t max) { return parse_num(value, max, &n); };
    if (name == "name") {
        if (value.size() > sizeof(jvx_lif_desc_s::name)) return false;
        l.name = value;
    } else if (name == "mac") {
        return emu::parse_mac(value, l.mac);
    } else if (name == "type") {
        if (!num(UINT32_MAX)) return false;
        l.type = static_cast<uint32_t>(n);
    } else if (name == "vf") {
        if (!num(1)) return false;
        l.is_vf = n != 0;
    } else if (name == "pf_id" || name == "vf_id") {
        if (!num(UINT16_MAX)) return false;
        (name == "pf_id" ? l.pf_id : l.vf_id) = static_cast<uint16_t>(n);
    } else if (name == "admin" || name == "oper") {
        if (!num(UINT32_MAX)) return false;
        (name == "admin" ? l.admin_state : l.oper_state) = static_cast<uint32_t>(n);
    } else if (name == "rdma") {
        if (!num(1)) return false;
        l.rdma = n != 0;
    } else if (name == "mtu") {
        if (!num(UINT32_MAX)) return false;
        l.rdma_mtu = static_cast<uint32_t>(n);
    } else if (name == "status") {
        if (!num(UINT32_MAX)) return false;
        l.status = static_cast<uint32_t>(n);
    } else {
        return lif_host_field_set(l, name, value);
    }
    return true;
}

// "ID field=value ..." or "ID remove": all fields are checked before any is
// applied.
std::string set_lif(emu::card_state& card, const std::string& v) {
    std::istringstream in(v);
    std::string word;
    uint64_t id = 0;
    if (!(in >> word) || !parse_num(word, LIF_ID_END - 1, &id)) {
        return "\"ID field=value ...\" or \"ID remove\" with a LIF id below 0xffff";
    }
    lif_table_s& t = card.get<lif_table_s>();
    lif_s* known = lif_find(card, static_cast<uint16_t>(id));
    std::vector<std::string> words;
    while (in >> word) words.push_back(word);
    if (words.size() == 1 && words[0] == "remove") {
        if (known) {
            lif_host_apply(card, known, nullptr);
            t.lifs.erase(t.lifs.begin() + (known - t.lifs.data()));
        }
        return "";
    }
    if (!known && t.lifs.size() >= k_max_lifs) return "the card has " + std::to_string(k_max_lifs) + " LIFs already";
    lif_s l = known ? *known : seed_lif(card, static_cast<uint16_t>(id), LIF_TYPE_HOST, "", false);
    const bool had_rdma = known && known->rdma;
    for (const std::string& w : words) {
        const size_t eq = w.find('=');
        const int set = eq == std::string::npos ? -1 : lif_field_set(l, w.substr(0, eq), w.substr(eq + 1));
        if (set < 0) return "unknown lif field " + w;
        if (set == 0) return "bad value for lif field " + w;
    }
    if (std::string err = lif_host_apply(card, known, &l); !err.empty()) return err;
    if (l.rdma && !had_rdma) {
        rdma_lif_place(card, l);
        rdma_counters_write(card, l);
    }
    if (known) {
        *known = std::move(l);
    } else {
        t.lifs.push_back(std::move(l));
    }
    return "";
}

}  // namespace

void rdma_counters_write(emu::card_state& card, const lif_s& lif) {
    constexpr uint64_t req_at = 0x300, rsp_at = 0x380, count = 15;
    const uint64_t at = lif.rdma_area_addr;
    if (!card.mem || at < emu::MEM_WINDOW_BASE || at - emu::MEM_WINDOW_BASE > emu::MEM_WINDOW_SIZE - 0x400) return;
    uint8_t* area = card.mem + (at - emu::MEM_WINDOW_BASE);
    for (uint64_t k = 0; k < count; k++) {
        const uint64_t req = 5 + 11 * k, rsp = 700 + 13 * k;
        memcpy(area + req_at + 8 * k, &req, sizeof(req));
        memcpy(area + rsp_at + 8 * k, &rsp, sizeof(rsp));
    }
}

lif_s* lif_find(emu::card_state& card, uint16_t hw_id) {
    for (lif_s& l : card.get<lif_table_s>().lifs) {
        if (l.hw_id == hw_id) return &l;
    }
    return nullptr;
}

}  // namespace emu_lif

EMU_MSG_HANDLER(k_lif_get_msg, emu_lif::lif_get);
EMU_MSG_HANDLER(k_lif_get_all_msg, emu_lif::lif_get_all);
EMU_MSG_HANDLER(k_lif_metrics_get_msg, emu_lif::lif_metrics_get);
EMU_MSG_HANDLER(k_lif_rdma_mtu_get_msg, emu_lif::lif_rdma_mtu_get);
EMU_MSG_HANDLER(k_lif_rdma_pte_info_get_msg, emu_lif::lif_rdma_pte_get);
EMU_MSG_HANDLER(k_lif_key_table_info_msg, emu_lif::lif_key_table_info);
EMU_MSG_HANDLER(k_pkt_dma_adjust_get_msg, emu_lif::pkt_dma_adjust_get);
EMU_MSG_HANDLER(k_pkt_dma_adjust_update_msg, emu_lif::pkt_dma_adjust_update);
EMU_MSG_HANDLER(k_lif_rdma_mtu_update_msg, emu_lif::lif_rdma_mtu_update);

EMU_STATE_KEY("lif_chain", emu_lif::no_chain, emu_lif::set_chain);
EMU_STATE_KEY("lif", emu_lif::no_chain, emu_lif::set_lif);
EMU_CARD_INIT(emu_lif::seed_lifs);

// --- the pipeline's memory regions (MEM_REGION_STATS_GET) ---
//
//   cardemu ctl set 0 mem_regions 20                 20 made-up regions
//   cardemu ctl set 0 mem_regions hbm:100:300,sram:1:2
//                                                    name:allocated:free, ','-separated
//   cardemu ctl set 0 mem_regions_page 4             regions a page (default 16); a page of 0 leaves
//                                                    the card stuck on "more"; above 16 the count says
//                                                    so, the page holds 16
namespace emu_lif {
namespace {

struct mem_region_s {
    std::string name;
    uint64_t allocated = 0;
    uint64_t free = 0;
};

bool mem_regions_parse(const std::string& v, std::vector<mem_region_s>* out) {
    if (v.empty()) return true;
    char* end = nullptr;
    const unsigned long n = strtoul(v.c_str(), &end, 0);
    if (!*end) {
        if (n > 0x10000) return false;
        for (unsigned long k = 0; k < n; k++) out->push_back({"region" + std::to_string(k), 1000 * (k + 1), 64 * k});
        return true;
    }
    std::istringstream items(v);
    for (std::string item; std::getline(items, item, ',');) {
        mem_region_s r;
        const size_t a = item.find(':');
        const size_t b = a == std::string::npos ? a : item.find(':', a + 1);
        if (b == std::string::npos || a > MEM_REGION_NAME_LEN) return false;
        r.name = item.substr(0, a);
        r.allocated = strtoull(item.c_str() + a + 1, &end, 0);
        if (*end != ':') return false;
        r.free = strtoull(item.c_str() + b + 1, &end, 0);
        if (*end || r.allocated > 0xFFFFFFFF || r.free > 0xFFFFFFFF) return false;
        out->push_back(std::move(r));
    }
    return true;
}

std::string mem_regions_default(const emu::card_topology& t) { return std::to_string(3 + t.index); }

std::string mem_regions_set(emu::card_state&, const std::string& v) {
    std::vector<mem_region_s> r;
    return mem_regions_parse(v, &r) ? ""
                                    : "a count, or name:allocated:free entries (names up to 36 bytes), ','-separated";
}

std::string mem_regions_page_set(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    strtoul(v.c_str(), &end, 0);
    return v.empty() || !*end ? "" : "a number";
}

void mem_region_stats_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    std::vector<mem_region_s> regions;
    mem_regions_parse(card.str("mem_regions"), &regions);
    const size_t start = req.as<mem_region_stats_req_s>().start;
    const size_t page = card.str("mem_regions_page").empty() ? MEM_REGION_STATS_PAGE : card.num("mem_regions_page");
    const size_t left = start < regions.size() ? regions.size() - start : 0;
    const size_t count = std::min(page, left);
    mem_region_stats_rsp_s out{};
    for (size_t k = 0; k < count && k < MEM_REGION_STATS_PAGE; k++) {
        const mem_region_s& r = regions[start + k];
        memcpy(out.regions[k].name, r.name.data(), std::min(r.name.size(), MEM_REGION_NAME_LEN));
        out.regions[k].allocated = static_cast<uint32_t>(r.allocated);
        out.regions[k].free = static_cast<uint32_t>(r.free);
    }
    out.count = static_cast<uint16_t>(count);
    out.more = start + std::min(count, MEM_REGION_STATS_PAGE) < regions.size();
    rsp.set(out);
}

}  // namespace
}  // namespace emu_lif

EMU_MSG_HANDLER(k_mem_region_stats_get_msg, emu_lif::mem_region_stats_get);
EMU_STATE_KEY("mem_regions", emu_lif::mem_regions_default, emu_lif::mem_regions_set);
EMU_STATE_KEY("mem_regions_page", emu_lif::no_chain, emu_lif::mem_regions_page_set);

// --- LIF counters reset and PCIe relaxed ordering ---
//
// Each LIF's relaxed-ordering directions, as the last update set them (both
// off at first), read back by the walk of LIF_PCIE_RELAXED_ORDERING_GET in
// the chain's order; LIF_METRICS_RESET zeroes one LIF's counters or all.

namespace emu_lif {
namespace {

// By LIF id: LIF_PCIE_RO_UPD_* as the update sent them.
struct lif_pcie_ro_table_s {
    std::map<uint16_t, uint8_t> flags;
};

void lif_metrics_reset(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const uint16_t id = req.as<lif_id_req_s>().lif_id;
    svc_status_rsp_s r{};
    if (id == LIF_ID_END) {
        for (lif_s& l : card.get<lif_table_s>().lifs) memset(l.counters, 0, sizeof(l.counters));
    } else if (lif_s* l = lif_find(card, id)) {
        memset(l->counters, 0, sizeof(l->counters));
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

void lif_pcie_ro_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<lif_pcie_ro_update_req_s>();
    auto& table = card.get<lif_pcie_ro_table_s>();
    const uint8_t flags = q.flags & (LIF_PCIE_RO_UPD_READ | LIF_PCIE_RO_UPD_WRITE);
    svc_status_rsp_s r{};
    if (q.lif_id == LIF_ID_END) {
        for (const lif_s& l : card.get<lif_table_s>().lifs) table.flags[l.hw_id] = flags;
    } else if (lif_find(card, q.lif_id)) {
        table.flags[q.lif_id] = flags;
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

void lif_pcie_ro_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const uint16_t want = req.as<lif_id_req_s>().lif_id;
    lif_pcie_ro_get_rsp_s r{};
    r.next_id = LIF_ID_END;
    if (lif_s* l = chain_step(card, want, &r.next_id)) {
        r.lif_id = l->hw_id;
        auto& table = card.get<lif_pcie_ro_table_s>();
        auto it = table.flags.find(l->hw_id);
        const uint8_t set = it == table.flags.end() ? 0 : it->second;
        if (set & LIF_PCIE_RO_UPD_READ) r.flags |= LIF_PCIE_RO_GET_READ;
        if (set & LIF_PCIE_RO_UPD_WRITE) r.flags |= LIF_PCIE_RO_GET_WRITE;
        r.status = l->status;
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

}  // namespace
}  // namespace emu_lif

EMU_MSG_HANDLER(k_lif_metrics_reset_msg, emu_lif::lif_metrics_reset);
EMU_MSG_HANDLER(k_lif_pcie_ro_update_msg, emu_lif::lif_pcie_ro_update);
EMU_MSG_HANDLER(k_lif_pcie_ro_get_msg, emu_lif::lif_pcie_ro_get);

// --- the host's side of a LIF ---
//
// The host's interface of a LIF is named as the LIF and sits on the card's
// Ethernet function (emu::host_netdev_set makes it in the sandbox's network
// namespace and in the tree):
//
//   cardemu ctl set 0 lif "1 name=enpA0 addr=10.1.1.1/24,2001:db8::1/64 roce=roceA0"
//
//   host=1       the host has an interface for the LIF; host=0 takes it
//                away with its addresses and RoCE devices
//   addr=A,B     its addresses (ADDR or ADDR/PREFIX, IPv4 or IPv6; "addr="
//                for none), in place of those it had
//   roce=R,S     the RoCE devices on it, on the function's first RDMA
//                auxiliary device (the second for pf_id 1 and above)
//
// addr and roce give the LIF an interface when it had none. Fields apply in
// the order given. A name that is no interface name (1 to 15 bytes, not "."
// or "..", no '/', ':' or white space), or one another LIF's interface has,
// is refused with the key's whole value, as are bad addresses and RoCE names.
namespace emu_lif {
namespace {

std::vector<std::string> comma_list(const std::string& v) {
    std::vector<std::string> items;
    std::istringstream in(v);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

int lif_host_field_set(lif_s& l, const std::string& name, const std::string& value) {
    if (name == "host") {
        if (value != "0" && value != "1") return false;
        l.host = value == "1";
        if (!l.host) {
            l.host_addrs.clear();
            l.roce.clear();
        }
    } else if (name == "addr" || name == "roce") {
        std::vector<std::string> items = comma_list(value);
        if (std::find(items.begin(), items.end(), "") != items.end() || (!value.empty() && value.back() == ',')) {
            return false;
        }
        (name == "addr" ? l.host_addrs : l.roce) = std::move(items);
        l.host = true;
    } else {
        return -1;
    }
    return true;
}

// Gives the host what the LIF l (null: removed) asks of it, when that
// changed. "" or why not.
std::string lif_host_apply(emu::card_state& card, const lif_s* known, const lif_s* l) {
    const bool had = known && known->host;
    if (!l || !l->host) return had ? emu::host_netdev_set(card, known->hw_id, nullptr) : "";
    emu::host_netdev_s dev{l->name, l->host_addrs, l->roce, l->pf_id >= 1 ? 1u : 0u};
    return emu::host_netdev_set(card, l->hw_id, &dev);
}

}  // namespace
}  // namespace emu_lif
