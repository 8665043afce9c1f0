// The pipeline service's internal tables (endpoint 24), read in pages. Each
// table is a state key of its own, with two more that shape its pages:
//
//   cardemu ctl set 0 decode_roce_opcode 37          37 made-up entries
//   cardemu ctl set 0 checksum 0:0x41:0:21,1:0x10:1:30
//                                                    entries, fields in wire order, ':' between them
//   cardemu ctl set 0 decode_roce_opcode_page 32     entries a page (default: the page's capacity;
//                                                    above it the count says so, the page holds its capacity)
//   cardemu ctl set 0 rss_indir_next 64,64           the next indexes of the following replies, used up in
//                                                    order; then the start plus the entries served, or the
//                                                    table's end once none is left
//
// A page's start index is a position in the card's list of entries.
#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardmsg/jvx_pipeline_msg.h"
#include "emu/emu.h"

namespace {

struct table_conf_s {
    const char* key;
    std::vector<int> widths;  // bytes of each field of an entry, in wire order
    size_t capacity;          // entries a page holds
    size_t rsp_size;
    uint32_t end;             // the next index of the last page
    std::vector<uint64_t> (*made_up)(uint32_t i, int card);
};

std::vector<uint64_t> decode_made_up(uint32_t i, int card) {
    return {i, 0, i % 2 ? 3u : 4u, 12 + (i % 4) * 4, 1u << ((i + card) % 16), i % 2, i % 8};
}
std::vector<uint64_t> checksum_made_up(uint32_t i, int card) {
    return {i, (i + 1 + card) & 0xff, i % 2, i % 23};
}
std::vector<uint64_t> rss_indir_made_up(uint32_t i, int card) {
    return {i / 128, i % 128, i % 3 != 0, (i + card) % 64};
}

const table_conf_s k_decode{"decode_roce_opcode", {4, 1, 1, 1, 2, 1, 1}, decode_roce_opcode_rsp_s::capacity,
                            sizeof(decode_roce_opcode_rsp_s), PIPELINE_TABLE_END, decode_made_up};
const table_conf_s k_checksum{"checksum", {4, 1, 1, 1}, checksum_rsp_s::capacity, sizeof(checksum_rsp_s),
                              PIPELINE_TABLE_END, checksum_made_up};
const table_conf_s k_rss_indir{"rss_indir", {4, 1, 1, 1}, rss_indir_rsp_s::capacity, sizeof(rss_indir_rsp_s),
                               RSS_INDIR_TABLE_LAST + 1, rss_indir_made_up};

bool parse_u64(const std::string& s, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(s.c_str(), &end, 0);
    if (s.empty() || *end || errno || s[0] == '-') return false;
    *out = v;
    return true;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(sep, from);
        parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// The table's entries: a count of made-up ones, or the list itself.
struct table_entries_s {
    bool made_up = true;
    uint64_t count = 0;
    std::vector<std::vector<uint64_t>> list;
};

bool entries_parse(const table_conf_s& conf, const std::string& v, table_entries_s* out) {
    if (v.empty()) return true;
    if (parse_u64(v, &out->count)) return out->count <= 0x100000;
    out->made_up = false;
    for (const std::string& item : split(v, ',')) {
        std::vector<uint64_t> fields;
        for (const std::string& f : split(item, ':')) {
            uint64_t n;
            if (!parse_u64(f, &n)) return false;
            fields.push_back(n);
        }
        if (fields.size() != conf.widths.size()) return false;
        out->list.push_back(std::move(fields));
    }
    return true;
}

std::string check_entries(const table_conf_s& conf, const std::string& v) {
    table_entries_s e;
    return entries_parse(conf, v, &e) ? "" : "a count of entries, or entries of " + std::to_string(conf.widths.size()) +
                                                  " ':'-separated fields, ','-separated";
}

std::string check_numbers(const std::string& v) {
    if (v.empty()) return "";
    for (const std::string& item : split(v, ',')) {
        uint64_t n;
        if (!parse_u64(item, &n) || n > 0xFFFFFFFF) return "numbers up to 0xFFFFFFFF, ','-separated";
    }
    return "";
}

void put_le(uint8_t* at, uint64_t v, int width) {
    for (int b = 0; b < width; b++) at[b] = static_cast<uint8_t>(v >> (8 * b));
}

// A page of the table's entries from start: page entries asked for (the
// table's _page when set), of which what the reply holds is carried; the next
// index after them, the table's end once none is left, or the next of its
// scripted _next. put lays one entry's fields at its place in the reply.
template <class Conf, class Put>
void serve_entries(const Conf& conf, const table_entries_s& entries, uint64_t default_page, size_t entry_size,
                   Put put, emu::card_state& card, uint32_t start, emu::reply& rsp) {
    const uint64_t total = entries.made_up ? entries.count : entries.list.size();
    const std::string page_key = std::string(conf.key) + "_page";
    const uint64_t page = card.str(page_key).empty() ? default_page : std::max<uint64_t>(1, card.num(page_key));
    const uint64_t left = start < total ? total - start : 0;
    const uint64_t count = std::min(page, left);
    const uint64_t carried = std::min<uint64_t>(count, conf.capacity);
    std::vector<uint8_t> out(conf.rsp_size, 0);
    for (uint64_t k = 0; k < carried; k++) {
        const uint64_t i = start + k;
        const std::vector<uint64_t> fields =
            entries.made_up ? conf.made_up(static_cast<uint32_t>(i), card.topo.index) : entries.list[i];
        put(fields, out.data() + sizeof(pipeline_table_head_s) + k * entry_size);
    }
    uint64_t next = start + carried >= total ? conf.end : start + carried;
    const std::string next_key = std::string(conf.key) + "_next";
    const std::string scripted = card.str(next_key);
    if (!scripted.empty()) {
        const size_t comma = scripted.find(',');
        parse_u64(scripted.substr(0, comma), &next);
        card.kv[next_key] = comma == std::string::npos ? std::string() : scripted.substr(comma + 1);
    }
    pipeline_table_head_s head{0, static_cast<uint32_t>(next), static_cast<uint32_t>(count)};
    memcpy(out.data(), &head, sizeof(head));
    rsp.data = std::move(out);
}

void serve_page(const table_conf_s& conf, emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const uint32_t start = req.as<pipeline_table_req_s>().start;
    table_entries_s entries;
    entries_parse(conf, card.str(conf.key), &entries);
    size_t entry_size = 0;
    for (int w : conf.widths) entry_size += static_cast<size_t>(w);
    const auto put = [&conf](const std::vector<uint64_t>& fields, uint8_t* at) {
        for (size_t f = 0; f < fields.size(); f++) {
            put_le(at, fields[f], conf.widths[f]);
            at += conf.widths[f];
        }
    };
    serve_entries(conf, entries, conf.capacity, entry_size, put, card, start, rsp);
}

std::string no_default(const emu::card_topology&) { return ""; }

// Cards differ, so a view that mixes up cards shows it.
std::string decode_default(const emu::card_topology& t) { return std::to_string(20 + t.index); }
std::string checksum_default(const emu::card_topology& t) { return std::to_string(12 + t.index); }
std::string rss_indir_default(const emu::card_topology& t) { return std::to_string(128 * (1 + t.index)); }

std::string decode_set(emu::card_state&, const std::string& v) { return check_entries(k_decode, v); }
std::string checksum_set(emu::card_state&, const std::string& v) { return check_entries(k_checksum, v); }
std::string rss_indir_set(emu::card_state&, const std::string& v) { return check_entries(k_rss_indir, v); }
std::string numbers_set(emu::card_state&, const std::string& v) { return check_numbers(v); }

void decode_roce_opcode_table_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    serve_page(k_decode, card, req, rsp);
}
void checksum_table_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    serve_page(k_checksum, card, req, rsp);
}
void rss_indir_table_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    serve_page(k_rss_indir, card, req, rsp);
}


// --- the tables read in two passes or row by row ---
//
//   cardemu ctl set 0 lif_properties_s2h 16          the first pass's entries (a count of made-up ones, or
//   cardemu ctl set 0 lif_properties_s2h_pass1 1:2:1:0:0
//                                                    the list); _pass1 the second pass's
//   cardemu ctl set 0 nacl 0:1:7:0:2:3:4:5:6:8       NACL entries as index:dir:lif_id:tm_port:action:nh_type:
//                                                    nh_id:lif:qtype:qid, laid out by the direction
//   cardemu ctl set 0 rss_params 1:1:63:2:10         index:dir:hash_type:app_type:key, key byte k = key + k
//   cardemu ctl set 0 lif_properties_h2s 0:1:100:0:1:3:0x112233445566:1
//                                                    row r answers entry r (zeros past the list)
//   cardemu ctl set 0 mac_vlan_filter 1024           the filter table; index i is entry i
//
// with _page and _next as for the tables above. The MAC/VLAN filter's
// one-index read answers a page of one entry (its _page raises the count).

struct row_conf_s {
    const char* key;
    std::vector<int> widths;  // bytes of each field of an entry, in wire order; over 8: a run of bytes from the value
    size_t capacity;          // entries a page holds
    size_t rsp_size;
    uint32_t end;             // the next index of a pass's (or the walk's) last page
    std::vector<uint64_t> (*made_up)(uint32_t i, int card);
    void (*encode)(const std::vector<uint64_t>& fields, uint8_t* at) = nullptr;  // null: the widths in order
};

void put_fields(const std::vector<int>& widths, const std::vector<uint64_t>& fields, uint8_t* at) {
    for (size_t f = 0; f < fields.size() && f < widths.size(); f++) {
        if (widths[f] <= 8) {
            put_le(at, fields[f], widths[f]);
        } else {
            for (int b = 0; b < widths[f]; b++) at[b] = static_cast<uint8_t>(fields[f] + b);
        }
        at += widths[f];
    }
}

// index, dir, lif_id, tm_port, action, nh_type, nh_id, lif, qtype, qid; the
// body by the direction.
void nacl_encode(const std::vector<uint64_t>& f, uint8_t* at) {
    put_le(at, f[0], 4);
    put_le(at + 4, f[4], 4);
    put_le(at + 8, f[1], 1);
    if (f[1] != 0) {
        put_le(at + 9, f[2], 2);
        put_le(at + 13, f[5], 1);
        put_le(at + 15, f[6], 2);
        put_le(at + 17, f[7], 2);
        put_le(at + 19, f[8], 1);
        put_le(at + 21, f[9], 4);
    } else {
        put_le(at + 9, f[3], 1);
        put_le(at + 11, f[5], 1);
        put_le(at + 13, f[6], 2);
    }
}

std::vector<uint64_t> rss_params_made_up(uint32_t i, int card) { return {i, i % 2, (i + card) & 0x3f, i % 4, i}; }
std::vector<uint64_t> s2h_made_up(uint32_t i, int card) { return {i, i % 2, 1, (i + card) % 2, i % 3 == 0}; }
std::vector<uint64_t> nacl_made_up(uint32_t i, int card) {
    return {i, i % 2, 100 + i, i % 4, 1 + i % 2, 1 + (i + card) % 6, i, 200 + i, i % 8, 1000 + i};
}
std::vector<uint64_t> h2s_made_up(uint32_t i, int card) {
    return {i, i % 4, 100 + i, 0, 1, i % 8, 0x020000000000ull + (uint64_t(card) << 8) + i, i % 2};
}
std::vector<uint64_t> mac_vlan_made_up(uint32_t i, int card) {
    return {i, i % 4, 0x020000000000ull + (uint64_t(card) << 16) + i, i % 4096, 0xFF, 0xFFFFFFFFFFFFull, 0x0FFF,
            i % 7, i % 2048};
}

const row_conf_s k_rss_params{"rss_params", {4, 1, 1, 1, 40}, rss_params_rsp_s::capacity, sizeof(rss_params_rsp_s),
                              RSS_PARAMS_TABLE_LAST + 1, rss_params_made_up};
const row_conf_s k_s2h{"lif_properties_s2h", {4, 1, 1, 1, 1}, lif_properties_s2h_rsp_s::capacity,
                       sizeof(lif_properties_s2h_rsp_s), LIF_PROPERTIES_S2H_TABLE_LAST + 1, s2h_made_up};
const row_conf_s k_nacl{"nacl", {4, 1, 2, 1, 4, 1, 2, 2, 1, 7}, nacl_rsp_s::capacity, sizeof(nacl_rsp_s),
                        NACL_TABLE_LAST + 1, nacl_made_up, nacl_encode};
const row_conf_s k_h2s{"lif_properties_h2s", {4, 1, 2, 1, 1, 1, 6, 1}, 1, sizeof(lif_properties_h2s_rsp_s), 0,
                       h2s_made_up};
const row_conf_s k_mac_vlan{"mac_vlan_filter", {4, 1, 6, 2, 1, 6, 2, 1, 2, 1, 2}, mac_vlan_filter_rsp_s::capacity,
                            sizeof(mac_vlan_filter_rsp_s), MAC_VLAN_FILTER_TABLE_SIZE, mac_vlan_made_up};

// The filter's list has no reserved fields: they are put in as zeros.
std::vector<uint64_t> mac_vlan_wire(const std::vector<uint64_t>& f) {
    return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], 0, f[7], 0, f[8]};
}

bool row_entries_parse(const row_conf_s& conf, const std::string& v, table_entries_s* out) {
    table_conf_s as{conf.key, conf.widths, conf.capacity, conf.rsp_size, conf.end, conf.made_up};
    if (&conf == &k_mac_vlan) as.widths.resize(9);  // its list leaves out the reserved fields
    return entries_parse(as, v, out);
}

std::string row_check(const row_conf_s& conf, const std::string& v) {
    table_entries_s e;
    const size_t fields = &conf == &k_mac_vlan ? 9 : conf.widths.size();
    return row_entries_parse(conf, v, &e) ? "" : "a count of entries, or entries of " + std::to_string(fields) +
                                                     " ':'-separated fields, ','-separated";
}

void row_entry_put(const row_conf_s& conf, const std::vector<uint64_t>& fields, uint8_t* at) {
    if (conf.encode) {
        conf.encode(fields, at);
    } else if (&conf == &k_mac_vlan) {
        put_fields(conf.widths, mac_vlan_wire(fields), at);
    } else {
        put_fields(conf.widths, fields, at);
    }
}

size_t row_entry_size(const row_conf_s& conf) {
    size_t n = 0;
    for (int w : conf.widths) n += static_cast<size_t>(w);
    return n;
}

// A page from start of the list the key names; the next index as the tables
// above have it.
void serve_rows(const row_conf_s& conf, const std::string& key, uint64_t default_page, emu::card_state& card,
                uint32_t start, emu::reply& rsp) {
    table_entries_s entries;
    row_entries_parse(conf, card.str(key), &entries);
    const auto put = [&conf](const std::vector<uint64_t>& fields, uint8_t* at) { row_entry_put(conf, fields, at); };
    serve_entries(conf, entries, default_page, row_entry_size(conf), put, card, start, rsp);
}

void serve_pass(const row_conf_s& conf, emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const pipeline_table_pass_req_s r = req.as<pipeline_table_pass_req_s>();
    const std::string key = r.pass ? std::string(conf.key) + "_pass1" : std::string(conf.key);
    serve_rows(conf, key, conf.capacity, card, r.start, rsp);
}

void rss_params_table_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    serve_pass(k_rss_params, card, req, rsp);
}
void lif_properties_s2h_table_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    serve_pass(k_s2h, card, req, rsp);
}
void nacl_table_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    serve_pass(k_nacl, card, req, rsp);
}
void mac_vlan_filter_table_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    serve_rows(k_mac_vlan, k_mac_vlan.key, 1, card, req.as<pipeline_table_req_s>().start, rsp);
}
void mac_vlan_filter_table_get_all(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    serve_rows(k_mac_vlan, k_mac_vlan.key, k_mac_vlan.capacity, card, req.as<pipeline_table_req_s>().start, rsp);
}

// One row: the status word, then the entry at the row's position.
void lif_properties_h2s_table_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const uint32_t row = req.as<pipeline_table_req_s>().start;
    table_entries_s entries;
    row_entries_parse(k_h2s, card.str(k_h2s.key), &entries);
    std::vector<uint8_t> out(k_h2s.rsp_size, 0);
    const uint64_t total = entries.made_up ? entries.count : entries.list.size();
    if (row < total) {
        row_entry_put(k_h2s, entries.made_up ? k_h2s.made_up(row, card.topo.index) : entries.list[row],
                      out.data() + offsetof(lif_properties_h2s_rsp_s, entry));
    }
    rsp.data = std::move(out);
}

std::string rss_params_default(const emu::card_topology& t) { return std::to_string(3 + t.index); }
std::string s2h_default(const emu::card_topology& t) { return std::to_string(16 - t.index); }
std::string nacl_default(const emu::card_topology& t) { return std::to_string(4 + t.index); }
std::string h2s_default(const emu::card_topology&) { return "16"; }
std::string mac_vlan_default(const emu::card_topology&) { return "1024"; }

std::string rss_params_set(emu::card_state&, const std::string& v) { return row_check(k_rss_params, v); }
std::string s2h_set(emu::card_state&, const std::string& v) { return row_check(k_s2h, v); }
std::string nacl_set(emu::card_state&, const std::string& v) { return row_check(k_nacl, v); }
std::string h2s_set(emu::card_state&, const std::string& v) { return row_check(k_h2s, v); }
std::string mac_vlan_set(emu::card_state&, const std::string& v) { return row_check(k_mac_vlan, v); }

bool row_table_opcode(uint32_t op) {
    for (uint32_t o : {RSS_PARAMS_TABLE_GET_OPCODE, LIF_PROPERTIES_S2H_TABLE_GET_OPCODE, NACL_TABLE_GET_OPCODE,
                       LIF_PROPERTIES_H2S_TABLE_GET_OPCODE, MAC_VLAN_FILTER_TABLE_GET_OPCODE,
                       MAC_VLAN_FILTER_TABLE_GET_ALL_OPCODE}) {
        if (op == (o & 0xffffff)) return true;
    }
    return false;
}

// The page a table read asks for, in its request-log line.
std::string pipeline_log_note(const emu::request& req) {
    const uint32_t op = req.opcode & 0xffffff;
    if (!row_table_opcode(op) && op != (DECODE_ROCE_OPCODE_TABLE_GET_OPCODE & 0xffffff) &&
        op != (CHECKSUM_TABLE_GET_OPCODE & 0xffffff) && op != (RSS_INDIR_TABLE_GET_OPCODE & 0xffffff)) {
        return "";
    }
    if (req.len < sizeof(pipeline_table_req_s)) return "";
    std::string note = " start=" + std::to_string(req.as<pipeline_table_req_s>().start);
    if (req.len > sizeof(pipeline_table_req_s)) note += " pass=" + std::to_string(req.data[4]);
    return note;
}

// --- the pipeline's debug knobs ---
//
//   cardemu ctl set 0 rdma_drop 1,100,0x3ff,1,0,0,0
//                      the drop test's parameters in wire order: enable, frequency, packet types, drop type,
//                      continuous count, drop after, ignore retx (any values, the card checks none)
//   cardemu ctl set 0 rdma_drop_counters 5000,50,0,0,3
//                      processed, dropped, continuous dropped, continuous active, retransmissions dropped
//   cardemu ctl set 0 auto_clear 3         the flags byte AUTO_CLEAR_GET carries (bit 0 valid, bit 1 enabled)
//   cardemu ctl set 0 rsq_ring 35          the log2 of the RSQ ring's size as RSQ_RING_GET carries it

namespace knobs {

const int k_rdma_drop_widths[] = {1, 4, 2, 1, 4, 4, 1};
const int k_rdma_drop_counter_widths[] = {8, 8, 4, 1, 4};

bool numbers_of(const std::string& v, const int* widths, size_t n, std::vector<uint64_t>* out) {
    const std::vector<std::string> parts = split(v, ',');
    if (parts.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        uint64_t x;
        if (!parse_u64(parts[i], &x)) return false;
        if (widths[i] < 8 && x >> (8 * widths[i])) return false;
        out->push_back(x);
    }
    return true;
}

std::string rdma_drop_default(const emu::card_topology&) { return "0,0,1023,0,0,0,0"; }
// Cards differ, so a view that mixes up cards shows it.
std::string rdma_drop_counters_default(const emu::card_topology& t) {
    return std::to_string(1000 * (t.index + 1)) + "," + std::to_string(10 * (t.index + 1)) + ",0,0," +
           std::to_string(t.index + 1);
}
std::string auto_clear_default(const emu::card_topology& t) { return t.index % 2 ? "3" : "1"; }
std::string rsq_ring_default(const emu::card_topology& t) { return std::to_string(10 + t.index); }

std::string rdma_drop_set(emu::card_state&, const std::string& v) {
    std::vector<uint64_t> x;
    return numbers_of(v, k_rdma_drop_widths, 7, &x) ? "" : "7 ','-separated numbers, each of its field's width";
}
std::string rdma_drop_counters_set(emu::card_state&, const std::string& v) {
    std::vector<uint64_t> x;
    return numbers_of(v, k_rdma_drop_counter_widths, 5, &x) ? "" : "5 ','-separated numbers, each of its field's width";
}
std::string auto_clear_set(emu::card_state&, const std::string& v) {
    uint64_t x;
    return parse_u64(v, &x) && x <= 0xff ? "" : "a number from 0 to 0xff";
}
std::string rsq_ring_set(emu::card_state&, const std::string& v) {
    uint64_t x;
    return parse_u64(v, &x) && x <= 0xFFFFFFFF ? "" : "a number up to 0xFFFFFFFF";
}

void rdma_drop_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const rdma_drop_params_s p = req.as<rdma_drop_params_s>();
    card.kv["rdma_drop"] = std::to_string(p.enable) + "," + std::to_string(p.frequency) + "," +
                           std::to_string(p.pkt_type_mask) + "," + std::to_string(p.drop_type) + "," +
                           std::to_string(p.cont_drop_count) + "," + std::to_string(p.drop_after) + "," +
                           std::to_string(p.ignore_retx);
    rsp.set(uint32_t{0});
}

void rdma_drop_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    std::vector<uint64_t> p;
    std::vector<uint64_t> c;
    numbers_of(card.str("rdma_drop"), k_rdma_drop_widths, 7, &p);
    numbers_of(card.str("rdma_drop_counters"), k_rdma_drop_counter_widths, 5, &c);
    std::vector<uint8_t> out(sizeof(rdma_drop_get_rsp_s), 0);
    uint8_t* at = out.data() + offsetof(rdma_drop_get_rsp_s, state);
    for (size_t i = 0; i < p.size(); i++) {
        put_le(at, p[i], k_rdma_drop_widths[i]);
        at += k_rdma_drop_widths[i];
    }
    for (size_t i = 0; i < c.size(); i++) {
        put_le(at, c[i], k_rdma_drop_counter_widths[i]);
        at += k_rdma_drop_counter_widths[i];
    }
    rsp.data = std::move(out);
}

void auto_clear_upd(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const bool on = req.as<auto_clear_upd_req_s>().flags & 1;
    card.kv["auto_clear"] = std::to_string(AUTO_CLEAR_VALID | (on ? AUTO_CLEAR_ENABLED : 0));
    rsp.set(uint32_t{0});
}

void auto_clear_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    auto_clear_get_rsp_s r{};
    r.flags = static_cast<uint8_t>(card.num("auto_clear"));
    rsp.set(r);
}

void rsq_ring_upd(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    card.kv["rsq_ring"] = std::to_string(req.as<rsq_ring_upd_req_s>().log2_size);
    rsp.set(uint32_t{0});
}

void rsq_ring_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    rsq_ring_get_rsp_s r{};
    r.log2_size = static_cast<uint32_t>(card.num("rsq_ring"));
    rsp.set(r);
}

}  // namespace knobs

}  // namespace

EMU_MSG_HANDLER(k_decode_roce_opcode_table_get_msg, decode_roce_opcode_table_get);
EMU_MSG_HANDLER(k_checksum_table_get_msg, checksum_table_get);
EMU_MSG_HANDLER(k_rss_indir_table_get_msg, rss_indir_table_get);
EMU_STATE_KEY("decode_roce_opcode", decode_default, decode_set);
EMU_STATE_KEY("checksum", checksum_default, checksum_set);
EMU_STATE_KEY("rss_indir", rss_indir_default, rss_indir_set);
EMU_STATE_KEY("decode_roce_opcode_page", no_default, numbers_set);
EMU_STATE_KEY("checksum_page", no_default, numbers_set);
EMU_STATE_KEY("rss_indir_page", no_default, numbers_set);
EMU_STATE_KEY("decode_roce_opcode_next", no_default, numbers_set);
EMU_STATE_KEY("checksum_next", no_default, numbers_set);
EMU_STATE_KEY("rss_indir_next", no_default, numbers_set);
EMU_LOG_NOTE(JVX_EP_PIPELINE, pipeline_log_note);

EMU_MSG_HANDLER(k_rss_params_table_get_msg, rss_params_table_get);
EMU_MSG_HANDLER(k_lif_properties_s2h_table_get_msg, lif_properties_s2h_table_get);
EMU_MSG_HANDLER(k_nacl_table_get_msg, nacl_table_get);
EMU_MSG_HANDLER(k_lif_properties_h2s_table_get_msg, lif_properties_h2s_table_get);
EMU_MSG_HANDLER(k_mac_vlan_filter_table_get_msg, mac_vlan_filter_table_get);
EMU_MSG_HANDLER(k_mac_vlan_filter_table_get_all_msg, mac_vlan_filter_table_get_all);
EMU_STATE_KEY("rss_params", rss_params_default, rss_params_set);
EMU_STATE_KEY("rss_params_pass1", rss_params_default, rss_params_set);
EMU_STATE_KEY("lif_properties_s2h", s2h_default, s2h_set);
EMU_STATE_KEY("lif_properties_s2h_pass1", s2h_default, s2h_set);
EMU_STATE_KEY("nacl", nacl_default, nacl_set);
EMU_STATE_KEY("nacl_pass1", nacl_default, nacl_set);
EMU_STATE_KEY("lif_properties_h2s", h2s_default, h2s_set);
EMU_STATE_KEY("mac_vlan_filter", mac_vlan_default, mac_vlan_set);
EMU_STATE_KEY("rss_params_page", no_default, numbers_set);
EMU_STATE_KEY("lif_properties_s2h_page", no_default, numbers_set);
EMU_STATE_KEY("nacl_page", no_default, numbers_set);
EMU_STATE_KEY("mac_vlan_filter_page", no_default, numbers_set);
EMU_STATE_KEY("rss_params_next", no_default, numbers_set);
EMU_STATE_KEY("lif_properties_s2h_next", no_default, numbers_set);
EMU_STATE_KEY("nacl_next", no_default, numbers_set);
EMU_STATE_KEY("mac_vlan_filter_next", no_default, numbers_set);

// --- the pipeline's global packet counters ---
//
//   cardemu ctl set 0 pipeline_global_stats 0,1,2,...,19   the 20 counters in reply order
//
// The clear zeroes them.
namespace {

std::string global_stats_default(const emu::card_topology& t) {
    std::string v;
    for (size_t k = 0; k < PIPELINE_GLOBAL_STATS_COUNT; k++) {
        v += (k ? "," : "") + std::to_string(1000 * (t.index + 1) + k);
    }
    return v;
}

std::string global_stats_set(emu::card_state&, const std::string& v) {
    const std::vector<std::string> items = split(v, ',');
    bool ok = items.size() == PIPELINE_GLOBAL_STATS_COUNT;
    for (const std::string& item : items) {
        uint64_t n;
        ok = ok && parse_u64(item, &n);
    }
    return ok ? "" : "20 numbers, ','-separated";
}

void host_nic_stats_global_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    host_nic_stats_global_get_rsp_s out{};
    const std::vector<std::string> items = split(card.str("pipeline_global_stats"), ',');
    for (size_t k = 0; k < PIPELINE_GLOBAL_STATS_COUNT && k < items.size(); k++) {
        uint64_t n = 0;
        parse_u64(items[k], &n);
        put_le(out.counters + 8 * k, n, 8);
    }
    rsp.set(out);
}

void host_nic_stats_global_clear(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    std::string zeros = "0";
    for (size_t k = 1; k < PIPELINE_GLOBAL_STATS_COUNT; k++) zeros += ",0";
    card.kv["pipeline_global_stats"] = zeros;
    const pipeline_status_rsp_s out{0};
    rsp.set(out);
}

}  // namespace

EMU_MSG_HANDLER(k_host_nic_stats_global_get_msg, host_nic_stats_global_get);
EMU_MSG_HANDLER(k_host_nic_stats_global_clear_msg, host_nic_stats_global_clear);
EMU_STATE_KEY("pipeline_global_stats", global_stats_default, global_stats_set);

EMU_MSG_HANDLER(k_rdma_drop_update_msg, knobs::rdma_drop_update);
EMU_MSG_HANDLER(k_rdma_drop_get_msg, knobs::rdma_drop_get);
EMU_MSG_HANDLER(k_auto_clear_upd_msg, knobs::auto_clear_upd);
EMU_MSG_HANDLER(k_auto_clear_get_msg, knobs::auto_clear_get);
EMU_MSG_HANDLER(k_rsq_ring_upd_msg, knobs::rsq_ring_upd);
EMU_MSG_HANDLER(k_rsq_ring_get_msg, knobs::rsq_ring_get);
EMU_STATE_KEY("rdma_drop", knobs::rdma_drop_default, knobs::rdma_drop_set);
EMU_STATE_KEY("rdma_drop_counters", knobs::rdma_drop_counters_default, knobs::rdma_drop_counters_set);
EMU_STATE_KEY("auto_clear", knobs::auto_clear_default, knobs::auto_clear_set);
EMU_STATE_KEY("rsq_ring", knobs::rsq_ring_default, knobs::rsq_ring_set);

// --- the RDMA engine's switches ---
//
//   cardemu ctl set 0 rdma_workaround 1        what RDMA_WORKAROUND_UPDATE last set (nothing reads it back)
//   cardemu ctl set 0 rdma_skip_data_copy 2,0  the tx and rx bytes RDMA_DATA_COPY_SKIP_GET carries (any byte:
//                                              the card reports what it holds)
//   cardemu ctl set 0 ack_timeout_mode 3       the mode byte ACK_TIMEOUT_MODE_GET carries (1 fixed, 2 adaptive,
//                                              others as a card may hold them)

namespace {
namespace rdma_switches {

std::string zero_default(const emu::card_topology&) { return "0"; }
std::string skip_default(const emu::card_topology&) { return "0,0"; }
std::string mode_default(const emu::card_topology&) { return "1"; }

std::string byte_set(emu::card_state&, const std::string& v) {
    uint64_t x;
    return parse_u64(v, &x) && x <= 0xff ? "" : "a number from 0 to 0xff";
}
std::string skip_set(emu::card_state&, const std::string& v) {
    const std::vector<std::string> parts = split(v, ',');
    uint64_t x;
    for (const std::string& p : parts) {
        if (!parse_u64(p, &x) || x > 0xff) return "tx,rx: two numbers from 0 to 0xff";
    }
    return parts.size() == 2 ? "" : "tx,rx: two numbers from 0 to 0xff";
}

rdma_data_copy_skip_s skip_of(const emu::card_state& card) {
    const std::vector<std::string> parts = split(card.str("rdma_skip_data_copy"), ',');
    rdma_data_copy_skip_s s{};
    uint64_t x = 0;
    if (parts.size() == 2 && parse_u64(parts[0], &x)) s.tx = static_cast<uint8_t>(x);
    if (parts.size() == 2 && parse_u64(parts[1], &x)) s.rx = static_cast<uint8_t>(x);
    return s;
}

void workaround_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    card.kv["rdma_workaround"] = std::to_string(req.as<rdma_workaround_update_req_s>().flags & 1);
    rsp.set(uint32_t{0});
}

void skip_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    rdma_data_copy_skip_get_rsp_s r{};
    r.skip = skip_of(card);
    rsp.set(r);
}

void skip_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const rdma_data_copy_skip_s s = req.as<rdma_data_copy_skip_s>();
    card.kv["rdma_skip_data_copy"] = std::to_string(s.tx) + "," + std::to_string(s.rx);
    rsp.set(uint32_t{0});
}

void mode_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    card.kv["ack_timeout_mode"] = std::to_string(req.as<ack_timeout_mode_update_req_s>().mode);
    rsp.set(uint32_t{0});
}

void mode_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    ack_timeout_mode_get_rsp_s r{};
    r.mode = static_cast<uint8_t>(card.num("ack_timeout_mode"));
    rsp.set(r);
}

}  // namespace rdma_switches
}  // namespace

EMU_MSG_HANDLER(k_rdma_workaround_update_msg, rdma_switches::workaround_update);
EMU_MSG_HANDLER(k_rdma_data_copy_skip_get_msg, rdma_switches::skip_get);
EMU_MSG_HANDLER(k_rdma_data_copy_skip_update_msg, rdma_switches::skip_update);
EMU_MSG_HANDLER(k_ack_timeout_mode_update_msg, rdma_switches::mode_update);
EMU_MSG_HANDLER(k_ack_timeout_mode_get_msg, rdma_switches::mode_get);
EMU_STATE_KEY("rdma_workaround", rdma_switches::zero_default, rdma_switches::byte_set);
EMU_STATE_KEY("rdma_skip_data_copy", rdma_switches::skip_default, rdma_switches::skip_set);
EMU_STATE_KEY("ack_timeout_mode", rdma_switches::mode_default, rdma_switches::byte_set);
