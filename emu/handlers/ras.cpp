// The card's RAS service (endpoint 25): a catalogue of blocks, their
// sub-blocks with their properties, the four type maps, an error report per
// sub-block, and error injection, which counts the injected error in the
// sub-block's report (one more error, and one more of its error type for a
// method that takes one).
//
// Each card starts with a small catalogue of its own (k_default_catalogue);
// a test loads another from a text file, one item a line:
//
//   cardemu ctl set 0 ras_catalogue /tmp/cat.txt
//
//   # a comment
//   map KIND ID NAME                     an entry of type map KIND (0 blocks, 1 errors, 2 targets, 3 methods);
//                                        an id given twice is sent twice
//   mapcount KIND N                      the entry count the map's reply states (default: its entries)
//   block HANDLE NAME TYPE [subs=N]      a block; subs: the sub-blocks it announces (default: its own)
//   sub HANDLE NAME TARGET METHODS [errtypes=N]
//                                        a sub-block of the last block, METHODS its method mask;
//                                        errtypes: its num_error_types (default: its errtype lines)
//   method ID KIND MIN MAX ALIGN         the argument of method ID of the last sub-block
//   errtype ID NAME                      an error type of the last sub-block (16 at most)
//   count HANDLE ID COUNT CORRECTED UNCORRECTED SYNDROME
//                                        error type ID's counters in the report of sub-block HANDLE
//   total HANDLE ERRORS CORRECTED UNCORRECTED
//
// Numbers in C notation; a NAME of "" is the empty name, one of 32
// characters or more fills its field without a terminator. An unknown
// sub-block handle is answered with status 4 (lookup failure).
//
//   cardemu ctl set 0 ras_loop block        GET_NEXT_BLOCK answers the first block, always
//   cardemu ctl set 0 ras_loop sub-block    GET_NEXT_SUB_BLOCK answers the block's first sub-block, always
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cardmsg/jvx_ras_msg.h"
#include "emu/emu.h"

namespace {

constexpr uint32_t k_lookup_failed = 4;  // sdk::SDK_RET_ENTRY_NOT_FOUND

struct ras_sub_s {
    ras_ipc_sub_block_desc_s desc{};
    int64_t error_types = -1;  // num_error_types as the fixture gives it; -1: its errtype lines
    uint32_t lines = 0;        // its errtype lines
};

struct ras_block_s {
    uint64_t handle = 0;
    std::string name;
    uint32_t type = 0;
    int64_t announced = -1;  // -1: as many as it has
    std::vector<ras_sub_s> subs;
};

struct ras_catalogue_s {
    std::vector<ras_block_s> blocks;
    std::vector<ras_error_type_s> maps[RAS_TYPE_MAP_KINDS];
    int64_t map_count[RAS_TYPE_MAP_KINDS] = {-1, -1, -1, -1};
    std::map<uint64_t, ras_error_report_s> reports;  // by sub-block handle
};

struct ras_state_s {
    bool loaded = false;
    ras_catalogue_s cat;
};

const char* const k_default_catalogue = R"(
map 0 1 memory
map 0 2 fabric
map 1 1 ecc_1b
map 1 2 ecc_2b
map 1 3 parity
map 1 4 interface
map 2 1 sram
map 2 2 ddr
map 2 3 link
map 3 0 none
map 3 1 parity
map 3 2 poison
map 3 3 interface
block 0x10 B0 1
sub 0x1e S0 1 0x6
method 1 1 0x1000 0x1fff 0x40
method 2 1 0 0 0
sub 0x1f S1 2 0xa
method 1 1 0x1000 0x1fff 0x40
method 3 2 0 0 0
errtype 1 ecc_1b
errtype 4 interface
block 0x20 B1 2
sub 0x2e L0 3 0
count 0x1f 1 3 3 0 0xbeef
count 0x1f 3 1 0 1 0x1
total 0x1f 4 3 1
)";

void name_put(char (&field)[RAS_NAME_MAX], const std::string& name) {
    memset(field, 0, sizeof(field));
    memcpy(field, name.data(), name.size() < RAS_NAME_MAX ? name.size() : RAS_NAME_MAX);
}

bool num(const std::string& s, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(s.c_str(), &end, 0);
    if (s.empty() || *end || errno) return false;
    *out = v;
    return true;
}

// The catalogue of a text; "" or what is wrong with it.
std::string catalogue_parse(std::istream& in, ras_catalogue_s* cat) {
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word == "\"\"" ? "" : word);
        if (w.empty() || w[0][0] == '#') continue;
        const std::string where = "line " + std::to_string(n) + ": ";
        // The numbers of the line from word `from` on, and a key=value word at its end.
        std::vector<uint64_t> v;
        int64_t opt = -1;
        for (size_t i = 1; i < w.size(); i++) {
            uint64_t x = 0;
            const size_t eq = w[i].find('=');
            if (i + 1 == w.size() && eq != std::string::npos && num(w[i].substr(eq + 1), &x)) {
                opt = static_cast<int64_t>(x);
            } else if (num(w[i], &x)) {
                v.push_back(x);
            } else {
                v.push_back(UINT64_MAX);  // a name: its place is kept
            }
        }
        auto need = [&](size_t count) { return w.size() - (opt >= 0 ? 1 : 0) == count + 1; };
        ras_block_s* block = cat->blocks.empty() ? nullptr : &cat->blocks.back();
        ras_sub_s* sub = block && !block->subs.empty() ? &block->subs.back() : nullptr;
        if (w[0] == "map" && need(3) && v[0] < RAS_TYPE_MAP_KINDS) {
            ras_error_type_s e{};
            e.id = static_cast<uint32_t>(v[1]);
            name_put(e.name, w[3]);
            cat->maps[v[0]].push_back(e);
        } else if (w[0] == "mapcount" && need(2) && v[0] < RAS_TYPE_MAP_KINDS) {
            cat->map_count[v[0]] = static_cast<int64_t>(v[1] & 0xffffffff);
        } else if (w[0] == "block" && need(3)) {
            ras_block_s b;
            b.handle = v[0];
            b.name = w[2];
            b.type = static_cast<uint32_t>(v[2]);
            b.announced = opt;
            cat->blocks.push_back(std::move(b));
        } else if (w[0] == "sub" && need(4) && block) {
            ras_sub_s d;
            d.desc.handle = v[0];
            name_put(d.desc.name, w[2]);
            d.desc.target_type = static_cast<uint32_t>(v[2]);
            d.desc.inject_methods = static_cast<uint32_t>(v[3]);
            d.error_types = opt;
            block->subs.push_back(d);
        } else if (w[0] == "method" && need(5) && sub && v[0] < RAS_METHODS_MAX) {
            sub->desc.method_arg_kind[v[0]] = static_cast<uint32_t>(v[1]);
            sub->desc.method_params[v[0]] = {v[2], v[3], v[4]};
        } else if (w[0] == "errtype" && need(2) && sub) {
            if (sub->lines >= RAS_ERROR_TYPES_MAX) return where + "more than 16 error types";
            sub->desc.error_types[sub->lines].id = static_cast<uint32_t>(v[0]);
            name_put(sub->desc.error_types[sub->lines].name, w[2]);
            sub->lines++;
        } else if (w[0] == "count" && need(6) && v[1] < RAS_ERROR_COUNTS_MAX) {
            ras_error_count_s& e = cat->reports[v[0]].error_counts[v[1]];
            e.count = v[2], e.corrected = v[3], e.uncorrected = v[4], e.syndrome = v[5];
        } else if (w[0] == "total" && need(4)) {
            ras_error_report_s& r = cat->reports[v[0]];
            r.total_errors = v[1], r.total_corrected = v[2], r.total_uncorrected = v[3];
        } else {
            return where + "not understood: " + line;
        }
    }
    for (auto& b : cat->blocks) {
        for (auto& d : b.subs) d.desc.num_error_types = d.error_types >= 0 ? static_cast<uint32_t>(d.error_types) : d.lines;
    }
    return "";
}

ras_catalogue_s& catalogue(emu::card_state& card) {
    ras_state_s& s = card.get<ras_state_s>();
    if (!s.loaded) {
        std::istringstream in(k_default_catalogue);
        catalogue_parse(in, &s.cat);
        s.loaded = true;
    }
    return s.cat;
}

std::string set_catalogue(emu::card_state& card, const std::string& path) {
    std::ifstream in(path);
    if (!in) return "cannot read " + path;
    ras_catalogue_s cat;
    std::string err = catalogue_parse(in, &cat);
    if (!err.empty()) return path + ": " + err;
    ras_state_s& s = card.get<ras_state_s>();
    s.cat = std::move(cat);
    s.loaded = true;
    return "";
}

std::string set_loop(emu::card_state&, const std::string& v) {
    return v.empty() || v == "block" || v == "sub-block" ? "" : "one of block, sub-block or the empty text";
}

// The sub-block of a handle, and its block; null when none has it.
ras_ipc_sub_block_desc_s* sub_find(ras_catalogue_s& cat, uint64_t handle, ras_block_s** block = nullptr) {
    for (auto& b : cat.blocks) {
        for (auto& d : b.subs) {
            if (d.desc.handle != handle) continue;
            if (block) *block = &b;
            return &d.desc;
        }
    }
    return nullptr;
}

void ras_get_next_block(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    ras_catalogue_s& cat = catalogue(card);
    const uint64_t cursor = req.as<ras_handle_req_s>().handle;
    ras_get_next_block_rsp_s r{};
    r.handle = RAS_BLOCK_END;
    size_t next = cat.blocks.size();
    if (cursor == RAS_BLOCK_CURSOR_FIRST || card.str("ras_loop") == "block") {
        next = 0;
    } else {
        for (size_t i = 0; i < cat.blocks.size(); i++) {
            if (cat.blocks[i].handle == cursor) next = i + 1;
        }
    }
    if (next < cat.blocks.size()) {
        const ras_block_s& b = cat.blocks[next];
        r.handle = b.handle;
        name_put(r.name, b.name);
        r.type = b.type;
        r.num_sub_blocks = b.announced >= 0 ? static_cast<uint32_t>(b.announced) : static_cast<uint32_t>(b.subs.size());
    }
    rsp.set(r);
}

void ras_get_next_sub_block(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    ras_catalogue_s& cat = catalogue(card);
    const uint64_t cursor = req.as<ras_handle_req_s>().handle;
    ras_get_next_sub_block_rsp_s r{};
    ras_block_s* block = nullptr;
    size_t next = 0;
    if (static_cast<uint32_t>(cursor) == RAS_SUB_BLOCK_CURSOR_FIRST) {
        for (auto& b : cat.blocks) {
            if (b.handle == cursor >> 32 && !block) block = &b;
        }
    } else if (sub_find(cat, cursor, &block)) {
        for (size_t i = 0; i < block->subs.size(); i++) {
            if (block->subs[i].desc.handle == cursor) next = i + 1;
        }
        if (card.str("ras_loop") == "sub-block") next = 0;
    }
    r.handle = block && next < block->subs.size() ? block->subs[next].desc.handle : (cursor & ~0xffffffffull) | RAS_SUB_BLOCK_END;
    rsp.set(r);
}

void ras_get_sub_block_props(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    ras_get_sub_block_props_rsp_s r{};
    if (const ras_ipc_sub_block_desc_s* d = sub_find(catalogue(card), req.as<ras_handle_req_s>().handle)) {
        r.desc = *d;
    } else {
        r.status = k_lookup_failed;
    }
    rsp.set(r);
}

void ras_get_type_map(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    ras_catalogue_s& cat = catalogue(card);
    const uint32_t kind = req.as<ras_get_type_map_req_s>().kind;
    ras_get_type_map_rsp_s r{};
    if (kind < RAS_TYPE_MAP_KINDS) {
        const auto& map = cat.maps[kind];
        for (size_t i = 0; i < map.size() && i < RAS_TYPE_MAP_ENTRIES_MAX; i++) r.entries[i] = map[i];
        r.count = cat.map_count[kind] >= 0 ? static_cast<uint32_t>(cat.map_count[kind])
                                           : static_cast<uint32_t>(std::min<size_t>(map.size(), RAS_TYPE_MAP_ENTRIES_MAX));
    } else {
        r.status = k_lookup_failed;
    }
    rsp.set(r);
}

void ras_get_error_report(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    ras_catalogue_s& cat = catalogue(card);
    const uint64_t handle = req.as<ras_handle_req_s>().handle;
    ras_get_error_report_rsp_s r{};
    if (sub_find(cat, handle)) {
        r.report = cat.reports[handle];
        r.report.handle = handle;
    } else {
        r.status = k_lookup_failed;
    }
    rsp.set(r);
}

void ras_inject_error(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    ras_catalogue_s& cat = catalogue(card);
    const ras_ipc_inject_req_s in = req.as<ras_ipc_inject_req_s>();
    ras_inject_error_rsp_s r{};
    const ras_ipc_sub_block_desc_s* d = sub_find(cat, in.handle);
    if (!d || in.method >= RAS_METHODS_MAX || !(d->inject_methods & (1u << in.method))) {
        r.status = k_lookup_failed;
    } else {
        ras_error_report_s& report = cat.reports[in.handle];
        report.total_errors++;
        report.total_uncorrected++;
        if (d->method_arg_kind[in.method] == RAS_ARG_ERROR_TYPE && in.arg < RAS_ERROR_COUNTS_MAX) {
            report.error_counts[in.arg].count++;
            report.error_counts[in.arg].uncorrected++;
        }
    }
    rsp.set(r);
}

std::string none(const emu::card_topology&) { return ""; }

}  // namespace

EMU_MSG_HANDLER(k_ras_get_next_block_msg, ras_get_next_block);
EMU_MSG_HANDLER(k_ras_get_next_sub_block_msg, ras_get_next_sub_block);
EMU_MSG_HANDLER(k_ras_get_sub_block_props_msg, ras_get_sub_block_props);
EMU_MSG_HANDLER(k_ras_get_type_map_msg, ras_get_type_map);
EMU_MSG_HANDLER(k_ras_get_error_report_msg, ras_get_error_report);
EMU_MSG_HANDLER(k_ras_inject_error_msg, ras_inject_error);
EMU_STATE_KEY("ras_catalogue", none, set_catalogue);
EMU_STATE_KEY("ras_loop", none, set_loop);
