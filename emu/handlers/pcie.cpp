// The card's PCIe side as its firmware keeps it: the ATS setting (PCIe
// service, endpoint 11), the ATS entry table (LIF service, endpoint 18) and
// the PCIe up monitor (device service, endpoint 19). ATS_ENTRY_UPDATE
// replaces the table, ATS_ENTRY_GET reads it in pages of at most 60 from a
// start index, ATS_ENTRY_CLEAR empties it. A card fresh from reset has ATS
// disabled, an empty table and the up monitor disabled with a 900 s time-out.
//
//   cardemu ctl set 0 pcie_ats 1                 ATS enabled (any byte)
//   cardemu ctl set 0 ats_entries 130            130 made-up entries (entry i at
//                                                0x4000000000 + i * 0x100000, i + 1 pages long)
//   cardemu ctl set 0 ats_entries 0x1000:0x100,0x2000:0x40   these entries
//   cardemu ctl set 0 ats_page_fault count61     the first page claims 61 entries
//   cardemu ctl set 0 ats_page_fault empty_more  every page: no entries, more follow
//   cardemu ctl set 0 pcie_up_monitor 1          the up monitor on
//   cardemu ctl set 0 pcie_up_monitor_timeout 1800
//
// The telemetry service (endpoint 26) keeps per port and dataset what the
// firmware would gather: a 32-byte header (magic, dataset, port, size) and
// the payload, by default the payload record's size of zeros. A trigger
// gathers the dataset asked and restarts the polls; a poll of that dataset
// answers pending pcie_tm_pending times, then ready with its size; a read
// answers its bytes from the offset asked, at most 984 of them.
//
//   cardemu ctl set 0 pcie_tm_data 1:9:0a0014001e00280032003c00   port 1, dataset 9: this payload (hex)
//   cardemu ctl set 0 pcie_tm_pending 3          three pending polls after each trigger
//   cardemu ctl set 0 pcie_tm_trigger_status 2   the trigger's status word
//   cardemu ctl set 0 pcie_tm_poll_size 32       the size the ready poll gives (empty: the dataset's)
//   cardemu ctl set 0 pcie_tm_chunk 2000         the chunk length every read gives (empty: the bytes it carries)
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cardmsg/jvx_pcie_msg.h"
#include "emu/emu.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

constexpr uint32_t UP_MONITOR_TIMEOUT_DEFAULT = 900;
// A seeded table long enough for any page walk, small enough for the emulator.
constexpr unsigned long ATS_TABLE_MAX = 1u << 20;

struct ats_table_s {
    std::vector<ats_entry_s> entries;
};

bool number_parse(const std::string& v, unsigned long max, unsigned long* out) {
    if (v.empty() || v[0] == '-' || v[0] == ' ') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long n = strtoul(v.c_str(), &end, 0);
    if (*end || errno || n > max) return false;
    *out = n;
    return true;
}

bool u64_parse(const std::string& v, uint64_t* out) {
    if (v.empty() || v[0] == '-' || v[0] == ' ') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = strtoull(v.c_str(), &end, 0);
    if (*end || errno) return false;
    *out = n;
    return true;
}

std::string table_text(const std::vector<ats_entry_s>& entries) {
    std::string text;
    char b[48];
    for (const ats_entry_s& e : entries) {
        snprintf(b, sizeof(b), "%s0x%llx:0x%llx", text.empty() ? "" : ",", static_cast<unsigned long long>(e.address),
                 static_cast<unsigned long long>(e.length));
        text += b;
    }
    return text;
}

std::string zero(const emu::card_topology&) { return "0"; }
std::string empty(const emu::card_topology&) { return ""; }
std::string none(const emu::card_topology&) { return "none"; }
std::string monitor_timeout_default(const emu::card_topology&) { return std::to_string(UP_MONITOR_TIMEOUT_DEFAULT); }

std::string set_byte(emu::card_state&, const std::string& v) {
    unsigned long n;
    return number_parse(v, 255, &n) ? "" : "a number from 0 to 255";
}

std::string set_u32(emu::card_state&, const std::string& v) {
    unsigned long n;
    return number_parse(v, 0xffffffffu, &n) ? "" : "a number from 0 to 4294967295";
}

std::string set_page_fault(emu::card_state&, const std::string& v) {
    return v == "none" || v == "count61" || v == "empty_more" ? "" : "none, count61 or empty_more";
}

// A count of made-up entries, or a list of ADDRESS:LENGTH pairs.
std::string set_ats_entries(emu::card_state& card, const std::string& v) {
    std::vector<ats_entry_s> entries;
    unsigned long n;
    if (v.empty()) {
    } else if (v.find(':') == std::string::npos) {
        if (!number_parse(v, ATS_TABLE_MAX, &n)) return "a count up to 1048576, or ADDRESS:LENGTH pairs";
        entries.resize(n);
        for (unsigned long i = 0; i < n; i++) entries[i] = {0x4000000000ull + i * 0x100000ull, (i + 1) * 0x1000ull};
    } else {
        size_t at = 0;
        while (at <= v.size()) {
            size_t comma = v.find(',', at);
            if (comma == std::string::npos) comma = v.size();
            const std::string pair = v.substr(at, comma - at);
            const size_t colon = pair.find(':');
            ats_entry_s e{};
            uint64_t address, length;
            if (colon == std::string::npos || !u64_parse(pair.substr(0, colon), &address) ||
                !u64_parse(pair.substr(colon + 1), &length)) {
                return "a count up to 1048576, or ADDRESS:LENGTH pairs";
            }
            e.address = address;
            e.length = length;
            entries.push_back(e);
            at = comma + 1;
        }
    }
    card.get<ats_table_s>().entries = std::move(entries);
    return "";
}

void pcie_ats_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    pcie_ats_get_rsp_s r{};
    r.ats_enabled = static_cast<uint8_t>(card.num("pcie_ats"));
    rsp.set(r);
}

void pcie_ats_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    card.kv["pcie_ats"] = std::to_string(req.as<pcie_ats_update_req_s>().ats_enable);
    rsp.set(pcie_status_rsp_s{});
}

void ats_entry_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const std::vector<ats_entry_s>& entries = card.get<ats_table_s>().entries;
    const size_t start = req.as<ats_entry_get_req_s>().ats_start_index;
    const std::string& fault = card.str("ats_page_fault");
    ats_entry_get_rsp_s r{};
    if (fault == "empty_more") {
        r.flags = ATS_ENTRY_GET_MORE;
        rsp.set(r);
        return;
    }
    const size_t left = start < entries.size() ? entries.size() - start : 0;
    const size_t count = left < ATS_ENTRY_MAX_PER_MSG ? left : ATS_ENTRY_MAX_PER_MSG;
    for (size_t i = 0; i < count; i++) r.entries[i] = entries[start + i];
    r.count = static_cast<uint32_t>(count);
    if (left > count) r.flags = ATS_ENTRY_GET_MORE;
    if (fault == "count61" && start == 0) r.count = ATS_ENTRY_MAX_PER_MSG + 1;
    rsp.set(r);
}

void ats_entry_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const ats_entry_update_req_s u = req.as<ats_entry_update_req_s>();
    pcie_status_rsp_s r{};
    if (u.count > ATS_ENTRY_MAX_PER_MSG) {
        r.status = sdk::SDK_RET_INVALID_ARG;
    } else {
        std::vector<ats_entry_s>& entries = card.get<ats_table_s>().entries;
        entries.assign(u.entries, u.entries + u.count);
        card.kv["ats_entries"] = table_text(entries);
    }
    rsp.set(r);
}

void ats_entry_clear(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    card.get<ats_table_s>().entries.clear();
    card.kv["ats_entries"] = "";
    rsp.set(pcie_status_rsp_s{});
}

void pcie_up_monitor(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const pcie_up_monitor_req_s q = req.as<pcie_up_monitor_req_s>();
    pcie_up_monitor_rsp_s r{};
    switch (q.action) {
        case PCIE_UP_MONITOR_DISABLE: card.kv["pcie_up_monitor"] = "0"; break;
        case PCIE_UP_MONITOR_ENABLE:
            card.kv["pcie_up_monitor"] = "1";
            // No time-out asked for: the one in force stays.
            if (q.timeout) card.kv["pcie_up_monitor_timeout"] = std::to_string(q.timeout);
            break;
        case PCIE_UP_MONITOR_QUERY: break;
        case PCIE_UP_MONITOR_RESET:
            card.kv["pcie_up_monitor"] = "0";
            card.kv["pcie_up_monitor_timeout"] = std::to_string(UP_MONITOR_TIMEOUT_DEFAULT);
            break;
        default: r.status = sdk::SDK_RET_INVALID_ARG; break;
    }
    r.enabled = card.num("pcie_up_monitor") ? 1 : 0;
    r.timeout = static_cast<uint32_t>(card.num("pcie_up_monitor_timeout"));
    rsp.set(r);
}

// --- telemetry ---

constexpr uint32_t TELEMETRY_MAGIC = 0x544d4453;
// A payload the tests may set: larger than any record, small for the log.
constexpr size_t TELEMETRY_PAYLOAD_MAX = 4096;
constexpr unsigned long TELEMETRY_PENDING_MAX = 1000;
constexpr uint32_t TELEMETRY_POLL_UNKNOWN = 2;  // a poll of nothing gathered

struct telemetry_s {
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> payloads;  // by (port, dataset)
    // The last dataset gathered, header included.
    uint32_t dataset = 0, port = 0;
    std::vector<uint8_t> gathered;
    unsigned long polls_pending = 0;
};

size_t payload_record_size(uint32_t dataset) {
    switch (dataset) {
        case TELEMETRY_DATASET_TROX: return sizeof(pcie_trox_record_s);
        case TELEMETRY_DATASET_CREDIT: return sizeof(pcie_credit_record_s);
        case TELEMETRY_DATASET_LTSSM: return sizeof(pcie_ltssm_record_s);
    }
    return 0;
}

bool telemetry_known(uint32_t dataset, uint32_t port) { return payload_record_size(dataset) && (port == 1 || port == 2); }

std::vector<uint8_t> dataset_gather(const telemetry_s& tm, uint32_t dataset, uint32_t port) {
    auto it = tm.payloads.find({port, dataset});
    const std::vector<uint8_t> payload =
        it != tm.payloads.end() ? it->second : std::vector<uint8_t>(payload_record_size(dataset), 0);
    std::vector<uint8_t> blob(TELEMETRY_HEADER_SIZE, 0);
    const uint32_t head[4] = {TELEMETRY_MAGIC, dataset, port, static_cast<uint32_t>(blob.size() + payload.size())};
    memcpy(blob.data(), head, sizeof(head));
    blob.insert(blob.end(), payload.begin(), payload.end());
    return blob;
}

void telemetry_trigger(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const telemetry_dataset_req_s q = req.as<telemetry_dataset_req_s>();
    telemetry_s& tm = card.get<telemetry_s>();
    telemetry_trigger_rsp_s r{};
    r.status = static_cast<uint32_t>(card.num("pcie_tm_trigger_status"));
    if (r.status < TELEMETRY_TRIGGER_REJECTED && !telemetry_known(q.dataset, q.port)) {
        r.status = TELEMETRY_TRIGGER_REJECTED;
    } else if (r.status < TELEMETRY_TRIGGER_REJECTED) {
        tm.dataset = q.dataset;
        tm.port = q.port;
        tm.gathered = dataset_gather(tm, q.dataset, q.port);
        tm.polls_pending = card.num("pcie_tm_pending");
    }
    rsp.set(r);
}

void telemetry_poll(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const telemetry_dataset_req_s q = req.as<telemetry_dataset_req_s>();
    telemetry_s& tm = card.get<telemetry_s>();
    telemetry_poll_rsp_s r{};
    if (tm.gathered.empty() || q.dataset != tm.dataset || q.port != tm.port) {
        r.state = TELEMETRY_POLL_UNKNOWN;
    } else if (tm.polls_pending > 0) {
        tm.polls_pending--;
        r.state = TELEMETRY_POLL_PENDING;
    } else {
        r.state = TELEMETRY_POLL_READY;
        const std::string& size = card.str("pcie_tm_poll_size");
        r.size = size.empty() ? static_cast<uint32_t>(tm.gathered.size()) : static_cast<uint32_t>(card.num("pcie_tm_poll_size"));
    }
    rsp.set(r);
}

void telemetry_read(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const telemetry_read_req_s q = req.as<telemetry_read_req_s>();
    const std::vector<uint8_t>& blob = card.get<telemetry_s>().gathered;
    telemetry_read_rsp_s r{};
    r.total = static_cast<uint32_t>(blob.size());
    const size_t at = std::min<size_t>(q.offset, blob.size());
    const size_t n = std::min<size_t>({blob.size() - at, TELEMETRY_CHUNK_MAX, q.length});
    memcpy(r.data, blob.data() + at, n);
    const std::string& chunk = card.str("pcie_tm_chunk");
    r.chunk_len = chunk.empty() ? static_cast<uint32_t>(n) : static_cast<uint32_t>(card.num("pcie_tm_chunk"));
    rsp.set(r);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// PORT:DATASET:HEX, the payload of one dataset of one port.
std::string set_tm_data(emu::card_state& card, const std::string& v) {
    const char* usage = "PORT:DATASET:HEX, port 1 or 2, dataset 7, 9 or 10, at most 4096 payload bytes";
    const size_t a = v.find(':');
    const size_t b = a == std::string::npos ? a : v.find(':', a + 1);
    unsigned long port, dataset;
    if (b == std::string::npos || !number_parse(v.substr(0, a), 2, &port) ||
        !number_parse(v.substr(a + 1, b - a - 1), 0xffffffffu, &dataset) ||
        !telemetry_known(static_cast<uint32_t>(dataset), static_cast<uint32_t>(port))) {
        return usage;
    }
    const std::string hex = v.substr(b + 1);
    if (hex.size() % 2 || hex.size() / 2 > TELEMETRY_PAYLOAD_MAX) return usage;
    std::vector<uint8_t> payload;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return usage;
        payload.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    card.get<telemetry_s>().payloads[{static_cast<uint32_t>(port), static_cast<uint32_t>(dataset)}] = std::move(payload);
    return "";
}

std::string set_tm_pending(emu::card_state&, const std::string& v) {
    unsigned long n;
    return number_parse(v, TELEMETRY_PENDING_MAX, &n) ? "" : "a number from 0 to 1000";
}

// Empty, or a number up to 2^32 - 1: the card's word in place of the true one.
std::string set_u32_or_empty(emu::card_state& card, const std::string& v) {
    return v.empty() ? "" : set_u32(card, v);
}

}  // namespace

EMU_MSG_HANDLER(k_pcie_ats_get_msg, pcie_ats_get);
EMU_MSG_HANDLER(k_pcie_ats_update_msg, pcie_ats_update);
EMU_MSG_HANDLER(k_ats_entry_get_msg, ats_entry_get);
EMU_MSG_HANDLER(k_ats_entry_update_msg, ats_entry_update);
EMU_MSG_HANDLER(k_ats_entry_clear_msg, ats_entry_clear);
EMU_MSG_HANDLER(k_pcie_up_monitor_msg, pcie_up_monitor);
EMU_STATE_KEY("pcie_ats", zero, set_byte);
EMU_STATE_KEY("ats_entries", empty, set_ats_entries);
EMU_STATE_KEY("ats_page_fault", none, set_page_fault);
EMU_STATE_KEY("pcie_up_monitor", zero, set_byte);
EMU_STATE_KEY("pcie_up_monitor_timeout", monitor_timeout_default, set_u32);
EMU_MSG_HANDLER(k_telemetry_trigger_msg, telemetry_trigger);
EMU_MSG_HANDLER(k_telemetry_poll_msg, telemetry_poll);
EMU_MSG_HANDLER(k_telemetry_read_msg, telemetry_read);
EMU_STATE_KEY("pcie_tm_data", empty, set_tm_data);
EMU_STATE_KEY("pcie_tm_pending", zero, set_tm_pending);
EMU_STATE_KEY("pcie_tm_trigger_status", zero, set_u32);
EMU_STATE_KEY("pcie_tm_poll_size", empty, set_u32_or_empty);
EMU_STATE_KEY("pcie_tm_chunk", empty, set_u32_or_empty);
