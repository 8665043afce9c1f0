// The counters of the card's ports (port service, endpoint 17): MAC
// counters with the link-down history, traffic rates, the counter reset, FEC
// counters and pre-FEC BER. Fields of the "port" key (numbers in C notation):
//
//   c<i>=N             MAC counter i (0 to 108)
//   last_down=S bringup=S      last link-down time (epoch seconds), bring-up
//                      duration (link_downs is the port record's count)
//   tx_pps tx_Bps rx_pps rx_Bps   rates, per second (bytes for _Bps)
//   f<i>=N             FEC counter i (0 to 87)
//   ber=0|1            the port reports pre-FEC BER
//   media_mask=01000080 host_mask=...   the four mask bytes, in hex
//   ber_media<L>=min,max,avg,curr ber_host<L>=...   lane L's encoded values
//
//   cardemu ctl set 0 port "1 c101=7 last_down=10 tx_Bps=125000000"
//
// PORT_METRICS_RESET zeroes the MAC counters and the link-down count of the
// port it names, or of every port for ifindex 0.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardmsg/jvx_port_msg.h"
#include "emu/handlers/port.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

using emu::port::port_s;

// Reads a number in C notation (decimal, 0x hex or leading-0 octal) into *out and returns false on
// an empty string, trailing characters or overflow. Signed values go through strtoll and are
// stored as their two's-complement bits, and max is not checked for them. Unsigned values must
// also be at most max, so "2" with max 1 fails.
bool parse_num(const std::string& v, bool is_signed, uint64_t max, uint64_t* out) {
    if (v.empty()) return false;
    char* end = nullptr;
    errno = 0;
    if (is_signed) {
        const long long n = strtoll(v.c_str(), &end, 0);
        if (*end || errno) return false;
        *out = static_cast<uint64_t>(n);
        return true;
    }
    // strtoull would take "-1" and wrap it to the top of the range, so a leading minus is refused
    // before the call.
    if (v[0] == '-') return false;
    const unsigned long long n = strtoull(v.c_str(), &end, 0);
    if (*end || errno || n > max) return false;
    *out = n;
    return true;
}

// "c12" with prefix "c" and count 109: 12; -1 otherwise.
int indexed(const std::string& name, const char* prefix, size_t count) {
    const size_t len = strlen(prefix);
    // The name needs one to three characters after the prefix, so "c" and "c0123" give -1. With at
    // most three digits, i stays below 1000 and cannot overflow.
    if (name.compare(0, len, prefix) != 0 || name.size() == len || name.size() > len + 3) return -1;
    int i = 0;
    for (size_t k = len; k < name.size(); k++) {
        if (name[k] < '0' || name[k] > '9') return -1;
        i = i * 10 + (name[k] - '0');
    }
    // The index must also be below count: "c109" with count 109 gives -1.
    return static_cast<size_t>(i) < count ? i : -1;
}

bool parse_mask(const std::string& v, uint8_t out[4]) {
    unsigned b[4];
    char tail;
    // The value must be exactly eight characters, and sscanf must fill exactly four fields. The
    // trailing %c would make the count 5 if anything followed. For example, "01000080" gives the
    // bytes 0x01, 0x00, 0x00, 0x80.
    if (v.size() != 8 || sscanf(v.c_str(), "%2x%2x%2x%2x%c", &b[0], &b[1], &b[2], &b[3], &tail) != 4) return false;
    for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(b[i]);
    return true;
}

bool parse_lane(const std::string& v, uint16_t* min, uint16_t* max, uint16_t* avg, uint16_t* curr) {
    // The four values are written in the order min, max, avg, curr, the order in which they appear
    // in the string.
    uint16_t* dst[] = {min, max, avg, curr};
    size_t start = 0;
    for (int i = 0; i < 4; i++) {
        const size_t comma = v.find(',', start);
        // A comma must follow each of the first three values and none may follow the fourth, so
        // "1,2,3" and "1,2,3,4,5" both fail.
        if ((i < 3) != (comma != std::string::npos)) return false;
        uint64_t n;
        // For the last value comma is npos, so comma - start wraps around, and substr then takes
        // the rest of the string. Each value must fit 0 to 65535.
        if (!parse_num(v.substr(start, comma - start), false, UINT16_MAX, &n)) return false;
        *dst[i] = static_cast<uint16_t>(n);
        start = comma + 1;
    }
    return true;
}

// An unknown ifindex still gets a full-size, zeroed reply carrying only the status.
void metrics_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_ifindex_req_s>();
    port_metrics_get_rsp_s r{};
    const port_s* p = emu::port::port_find(card, q.ifindex);
    if (!p) {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    } else {
        memcpy(r.counters, p->counters, sizeof(r.counters));
        r.link_down_count = p->link_down_count;
        r.last_down_time = p->last_down_time;
        r.bringup_duration = p->bringup_duration;
    }
    rsp.set(r);
}

void rate_metrics_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_ifindex_req_s>();
    port_rate_metrics_get_rsp_s r{};
    if (const port_s* p = emu::port::port_find(card, q.ifindex)) {
        r.tx_pps = p->tx_pps;
        r.tx_bytes_ps = p->tx_bytes_ps;
        r.rx_pps = p->rx_pps;
        r.rx_bytes_ps = p->rx_bytes_ps;
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

void reset_counters(port_s& p) {
    memset(p.counters, 0, sizeof(p.counters));
    p.link_down_count = 0;
}

// Only the MAC counters and the link-down count are cleared. Rates, FEC counters, BER, the last
// down time and the bring-up duration keep their values.
void metrics_reset(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_ifindex_req_s>();
    if (q.ifindex == 0) {
        for (uint32_t ifindex : emu::port::ifindexes(card)) reset_counters(*emu::port::port_find(card, ifindex));
    } else if (port_s* p = emu::port::port_find(card, q.ifindex)) {
        reset_counters(*p);
    } else {
        // An unknown nonzero ifindex is answered with ENTRY_NOT_FOUND, and no port is touched.
        rsp.set(port_status_rsp_s{sdk::SDK_RET_ENTRY_NOT_FOUND});
        return;
    }
    rsp.set(port_status_rsp_s{sdk::SDK_RET_OK});
}

void fec_stats_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_ifindex_req_s>();
    port_fec_stats_get_rsp_s r{};
    if (const port_s* p = emu::port::port_find(card, q.ifindex)) {
        memcpy(r.counters, p->fec, sizeof(r.counters));
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

void pre_fec_ber_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_ifindex_req_s>();
    port_pre_fec_ber_get_rsp_s r{};
    if (const port_s* p = emu::port::port_find(card, q.ifindex)) {
        r.ber = p->ber;
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

}  // namespace

namespace emu::port {

// The indexed prefixes are tried first, then the two mask names, then the plain numbers. The
// result is 1 when the field is set. It is 0 when the name matched but the value did not parse,
// leaving the port unchanged. It is -1 only when no name matched.
int stats_field_set(port_s& p, const std::string& name, const std::string& value) {
    uint64_t n = 0;
    int i;
    if ((i = indexed(name, "c", PORT_MAC_STATS)) >= 0) {
        if (!parse_num(value, false, UINT64_MAX, &n)) return 0;
        p.counters[i] = n;
        return 1;
    }
    if ((i = indexed(name, "f", PORT_FEC_STATS)) >= 0) {
        if (!parse_num(value, false, UINT64_MAX, &n)) return 0;
        p.fec[i] = n;
        return 1;
    }
    if ((i = indexed(name, "ber_media", PORT_BER_LANES)) >= 0) {
        port_ber_lane_s l = p.ber.lanes[i];  // the reply's lanes are not aligned
        // A failed parse may already have written some of the four values into the copy l. Only a
        // full success copies it back, so a bad value leaves the lane as it was.
        if (!parse_lane(value, &l.media_min, &l.media_max, &l.media_avg, &l.media_curr)) return 0;
        p.ber.lanes[i] = l;
        return 1;
    }
    if ((i = indexed(name, "ber_host", PORT_BER_LANES)) >= 0) {
        port_ber_lane_s l = p.ber.lanes[i];
        if (!parse_lane(value, &l.host_min, &l.host_max, &l.host_avg, &l.host_curr)) return 0;
        p.ber.lanes[i] = l;
        return 1;
    }
    // parse_mask writes the four bytes only after the whole string has parsed.
    if (name == "media_mask") return parse_mask(value, p.ber.media_mask) ? 1 : 0;
    if (name == "host_mask") return parse_mask(value, p.ber.host_mask) ? 1 : 0;
    struct num_s {
        const char* name;
        bool is_signed;
        uint64_t max;
        void (*put)(port_s&, uint64_t);
    };
    // last_down and bringup parse as signed, so they accept negatives and ignore max. "ber"
    // accepts only 0 or 1.
    static const num_s nums[] = {
        {"last_down", true, 0, [](port_s& q, uint64_t v) { q.last_down_time = static_cast<int64_t>(v); }},
        {"bringup", true, 0, [](port_s& q, uint64_t v) { q.bringup_duration = static_cast<int64_t>(v); }},
        {"tx_pps", false, UINT64_MAX, [](port_s& q, uint64_t v) { q.tx_pps = v; }},
        {"tx_Bps", false, UINT64_MAX, [](port_s& q, uint64_t v) { q.tx_bytes_ps = v; }},
        {"rx_pps", false, UINT64_MAX, [](port_s& q, uint64_t v) { q.rx_pps = v; }},
        {"rx_Bps", false, UINT64_MAX, [](port_s& q, uint64_t v) { q.rx_bytes_ps = v; }},
        {"ber", false, 1, [](port_s& q, uint64_t v) { q.ber.supported = static_cast<uint8_t>(v); }},
    };
    for (const num_s& f : nums) {
        if (name != f.name) continue;
        if (!parse_num(value, f.is_signed, f.max, &n)) return 0;
        f.put(p, n);
        return 1;
    }
    return -1;
}

// The values derive from the port number n, so each port shows different ones. For port 2, MAC
// counter 0 is 2001, MAC counter 108 is 2109, FEC counter 5 is 205, and tx_Bps is 250000000.
void stats_default(port_s& p, uint32_t n) {
    for (size_t i = 0; i < PORT_MAC_STATS; i++) p.counters[i] = n * 1000 + i + 1;
    p.last_down_time = 1700000000;
    p.bringup_duration = 5;
    p.tx_pps = 1000000ull * n;
    p.tx_bytes_ps = 125000000ull * n;
    p.rx_pps = 999ull * n;
    p.rx_bytes_ps = 1234ull * n;
    for (size_t i = 0; i < PORT_FEC_STATS; i++) p.fec[i] = n * 100 + i;
    // Four media and four host lanes, each at about 2e-8.
    p.ber.supported = 1;
    // 0x0f sets the low four bits of the first byte of each mask, matching the four lanes filled
    // below.
    p.ber.media_mask[0] = 0x0f;
    p.ber.host_mask[0] = 0x0f;
    const uint16_t e16 = 16 << 11;  // 10^-8
    // Each lane gets the same exponent bits e16. The low bits vary (1,4,2,2 then 1,3,2,2), listed
    // in the member order of port_ber_lane_s.
    for (size_t l = 0; l < 4; l++) p.ber.lanes[l] = {e16 | 1, e16 | 4, e16 | 2, e16 | 2, e16 | 1, e16 | 3, e16 | 2, e16 | 2};
}

}  // namespace emu::port

// Each line ties a port-service message to its handler.
EMU_MSG_HANDLER(k_port_metrics_get_msg, metrics_get);
EMU_MSG_HANDLER(k_port_metrics_reset_msg, metrics_reset);
EMU_MSG_HANDLER(k_port_rate_metrics_get_msg, rate_metrics_get);
EMU_MSG_HANDLER(k_port_fec_stats_get_msg, fec_stats_get);
EMU_MSG_HANDLER(k_port_pre_fec_ber_get_msg, pre_fec_ber_get);
