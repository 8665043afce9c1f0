// The serdes views of the card's port service (endpoint 17): per port, each
// lane's signal detect and CDR lock, the lanes' transmit settings, the
// receive eyes, the PMA debug and FFE words of one lane, the PRBS generator,
// checker and BER timer, and the paged captures: the GTA register log, the
// ANLT record, Y-K scan and ADC samples.
//
//   cardemu ctl set 0 serdes "2 first_lane=4 lanes=4 detect=1,0,1,0"
//                                      fields of port 2's serdes, see below
//
// Port n (1 to port_count, emu/handlers/port.cpp) starts as a 4-lane port on
// lanes 4(n-1) to 4(n-1)+3, every lane detecting a signal and locked, with
// four eye records; fields of the "serdes" key (numbers in C notation):
//
//   first_lane=N lanes=N      first lane and the lane count the replies
//                             report (0 to 255: more than the reply holds)
//   detect=F,F,...            the signal-detect flags of lanes 0 to 7 of the
//   locked=F,F,...            port (flags not listed: 0); CDR lock likewise
//   hw<L>=pre3,pre2,pre1,main,post,rate,width,pstate,rx_pol,tx_pol
//                             the hardware configuration of lane slot L (0-7);
//                             words may be negative (-4 is 0xfffffffc)
//   eye_lanes=N               the eye reply's lane count (0 to 2^32-1)
//   snr<L>=X                  lane record L's signal-to-noise ratio
//   pma<L>@<offset>=V         the PMA debug reply word at that reply offset
//   ffe<L>@<offset>=V         (4 to 364, 4 to 436) for lane L; V may be
//                             negative
//
//   prbs_lanes=N              the PRBS reply's lane count (0 stands for 8)
//   prbs_cdr=F,... prbs_lock=F,...
//                             per-lane CDR and PRBS lock of the PRBS reply
//                             (PRBS lock unless set: the checker runs the
//                             generator's pattern)
//   prbs_err<L>=N prbs_ber<L>=X
//                             lane L's PRBS error count and bit error rate
//   prbs_status=N             the status word at the PRBS replies' end
//   gta<S>=N                  entries of GTA section S (0-1 PHY quads, 2-9
//                             UPI2 lanes; default 0); entry j of section S
//                             reads (S << 24) | j
//   yk=N adc=N                samples the Y-K scan and the ADC capture have
//                             (defaults 800 and 450); sample i reads i
//   yk_greedy=1               the scan's pages ignore how many are wanted
//   page=N                    the count a page claims at most (unless set,
//                             its room: 250, 200, 600); above the room it
//                             carries the room's worth
//   empty=N                   the next N pages of any capture claim nothing
//                             and announce more
//
// The PRBS messages answer ifindex 0 for port 1. Generate and check keep
// their pattern per port, ber-timer its value, and the checker its timer.
// Unless set, the PMA word at reply offset o of lane L is (L << 16) | o, and
// the FFE word its negative: every field of a dump tells where it came from.
// A port that is not the card's gets status 4 (not found), a lane above 7 of
// a dump status 2 (invalid argument).
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cardmsg/jvx_serdes_msg.h"
#include "emu/emu.h"
#include "emu/handlers/port.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

constexpr uint32_t k_max_ports = 255;
constexpr size_t k_lanes = PORT_SERDES_MAX_LANES;

struct serdes_port_s {
    uint8_t first_lane = 0;
    uint8_t lane_count = 4;
    std::array<uint8_t, k_lanes> detect{};
    std::array<uint8_t, k_lanes> locked{};
    std::array<port_serdes_lane_hw_config_s, k_lanes> hw{};
    uint32_t eye_lanes = 4;
    std::array<double, k_lanes> snr{};
    // Words set by hand, by lane and reply offset; the others are derived.
    std::array<std::map<uint32_t, uint32_t>, k_lanes> pma, ffe;
    // PRBS.
    uint8_t prbs_lanes = 4;
    std::array<uint8_t, k_lanes> prbs_cdr{};
    std::array<uint8_t, k_lanes> prbs_lock{};
    bool prbs_lock_set = false;
    std::array<uint64_t, k_lanes> prbs_err{};
    std::array<double, k_lanes> prbs_ber{};
    uint32_t prbs_status = 0;
    uint8_t gen_pattern = 0, chk_pattern = 0;
    uint32_t ber_timer = 0;
    // Captures.
    std::array<uint64_t, 10> gta{};
    uint64_t yk = 800, adc = 450;
    bool yk_greedy = false;
    uint64_t page = 0;  // 0: the page's room
    uint64_t empty = 0;
};

struct serdes_state_s {
    std::map<uint32_t, serdes_port_s> ports;  // by port number, made on first use
};

serdes_port_s serdes_default(uint32_t n) {
    serdes_port_s s;
    s.first_lane = static_cast<uint8_t>(4 * (n - 1));
    s.detect.fill(1);
    s.locked.fill(1);
    for (size_t l = 0; l < k_lanes; l++) {
        port_serdes_lane_hw_config_s& h = s.hw[l];
        h.txfir_tx_eq_pre1 = static_cast<uint32_t>(-8);
        h.txfir_tx_eq_main = 52;
        h.txfir_tx_eq_post = static_cast<uint32_t>(-4);
        h.tx_rate = 2;
        h.tx_width = 5;
        h.rx_polarity = static_cast<uint32_t>(l & 1);
        s.snr[l] = 20.0 + 0.5 * static_cast<double>(l);
    }
    s.prbs_cdr.fill(1);
    return s;
}

serdes_port_s& serdes_at(emu::card_state& card, uint32_t n) {
    auto& ports = card.get<serdes_state_s>().ports;
    auto it = ports.find(n);
    if (it == ports.end()) it = ports.emplace(n, serdes_default(n)).first;
    return it->second;
}

// The serdes of the card's port with this ifindex, or null.
serdes_port_s* serdes_find(emu::card_state& card, uint32_t ifindex) {
    const std::vector<uint32_t> ports = emu::port::ifindexes(card);
    auto it = std::find(ports.begin(), ports.end(), ifindex);
    if (it == ports.end()) return nullptr;
    return &serdes_at(card, static_cast<uint32_t>(it - ports.begin()) + 1);
}

uint32_t pma_word(const serdes_port_s& s, uint32_t lane, uint32_t offset) {
    auto it = s.pma[lane].find(offset);
    return it != s.pma[lane].end() ? it->second : (lane << 16 | offset);
}

uint32_t ffe_word(const serdes_port_s& s, uint32_t lane, uint32_t offset) {
    auto it = s.ffe[lane].find(offset);
    return it != s.ffe[lane].end() ? it->second : 0u - (lane << 16 | offset);
}

// --- the "serdes" key ---

bool parse_u64(const std::string& v, uint64_t max, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = strtoull(v.c_str(), &end, 0);
    if (v.empty() || *end || errno || v[0] == '-' || n > max) return false;
    *out = n;
    return true;
}

// A 32-bit word, unsigned or negative.
bool parse_word(const std::string& v, uint32_t* out) {
    if (!v.empty() && v[0] == '-') {
        uint64_t n;
        if (!parse_u64(v.substr(1), 0x80000000u, &n)) return false;
        *out = 0u - static_cast<uint32_t>(n);
        return true;
    }
    uint64_t n;
    if (!parse_u64(v, UINT32_MAX, &n)) return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

std::vector<std::string> split(const std::string& v) {
    std::vector<std::string> out;
    std::istringstream in(v);
    for (std::string item; std::getline(in, item, ',');) out.push_back(item);
    return out;
}

bool parse_flags(const std::string& v, std::array<uint8_t, k_lanes>* flags) {
    const std::vector<std::string> items = split(v);
    if (items.empty() || items.size() > k_lanes) return false;
    std::array<uint8_t, k_lanes> f{};
    for (size_t i = 0; i < items.size(); i++) {
        uint64_t n;
        if (!parse_u64(items[i], UINT8_MAX, &n)) return false;
        f[i] = static_cast<uint8_t>(n);
    }
    *flags = f;
    return true;
}

// "<prefix><lane>" with a lane 0 to 7: the lane, or -1.
int lane_of(const std::string& name, const char* prefix) {
    const size_t len = strlen(prefix);
    if (name.size() != len + 1 || name.compare(0, len, prefix) != 0) return -1;
    const char c = name[len];
    return c >= '0' && c < static_cast<char>('0' + k_lanes) ? c - '0' : -1;
}

bool hw_set(port_serdes_lane_hw_config_s* hw, const std::string& v) {
    const std::vector<std::string> items = split(v);
    if (items.size() != 10) return false;
    uint32_t w[10];
    for (size_t i = 0; i < 10; i++) {
        if (!parse_word(items[i], &w[i])) return false;
    }
    *hw = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9]};
    return true;
}

// "pma<L>@<offset>" or "ffe<L>@<offset>": its word map and offset, or null.
std::map<uint32_t, uint32_t>* dump_word(serdes_port_s& s, const std::string& name, uint32_t* offset) {
    const size_t at = name.find('@');
    if (at == std::string::npos) return nullptr;
    const std::string head = name.substr(0, at);
    int lane = lane_of(head, "pma");
    uint32_t last = sizeof(port_serdes_pma_dump_rsp_s) - 4;
    std::array<std::map<uint32_t, uint32_t>, k_lanes>* words = &s.pma;
    if (lane < 0) {
        lane = lane_of(head, "ffe");
        last = sizeof(port_serdes_ffe_dump_rsp_s) - 4;
        words = &s.ffe;
    }
    uint64_t off;
    if (lane < 0 || !parse_u64(name.substr(at + 1), last, &off) || off < 4 || off % 4 != 0) return nullptr;
    *offset = static_cast<uint32_t>(off);
    return &(*words)[lane];
}

// One field=value of the key: 1 set, 0 a bad value, -1 no such field.
int field_set(serdes_port_s& s, const std::string& name, const std::string& value) {
    uint64_t n;
    if (name == "first_lane" || name == "lanes") {
        if (!parse_u64(value, UINT8_MAX, &n)) return 0;
        (name == "lanes" ? s.lane_count : s.first_lane) = static_cast<uint8_t>(n);
        return 1;
    }
    if (name == "prbs_lanes") {
        if (!parse_u64(value, UINT8_MAX, &n)) return 0;
        s.prbs_lanes = static_cast<uint8_t>(n);
        return 1;
    }
    if (name == "prbs_cdr") return parse_flags(value, &s.prbs_cdr);
    if (name == "prbs_lock") return s.prbs_lock_set = parse_flags(value, &s.prbs_lock);
    if (name == "prbs_status") {
        if (!parse_u64(value, UINT32_MAX, &n)) return 0;
        s.prbs_status = static_cast<uint32_t>(n);
        return 1;
    }
    if (const int l = lane_of(name, "prbs_err"); l >= 0) {
        if (!parse_u64(value, UINT64_MAX, &n)) return 0;
        s.prbs_err[l] = n;
        return 1;
    }
    if (const int l = lane_of(name, "prbs_ber"); l >= 0) {
        char* end = nullptr;
        const double d = strtod(value.c_str(), &end);
        if (value.empty() || *end) return 0;
        s.prbs_ber[l] = d;
        return 1;
    }
    if (name.size() == 4 && name.compare(0, 3, "gta") == 0 && name[3] >= '0' && name[3] <= '9') {
        if (!parse_u64(value, UINT64_MAX, &n)) return 0;
        s.gta[name[3] - '0'] = n;
        return 1;
    }
    for (auto [key, field] : {std::pair{"yk", &s.yk}, {"adc", &s.adc}, {"page", &s.page}, {"empty", &s.empty}}) {
        if (name != key) continue;
        if (!parse_u64(value, UINT64_MAX, &n)) return 0;
        *field = n;
        return 1;
    }
    if (name == "yk_greedy") {
        if (!parse_u64(value, 1, &n)) return 0;
        s.yk_greedy = n != 0;
        return 1;
    }
    if (name == "detect") return parse_flags(value, &s.detect);
    if (name == "locked") return parse_flags(value, &s.locked);
    if (name == "eye_lanes") {
        if (!parse_u64(value, UINT32_MAX, &n)) return 0;
        s.eye_lanes = static_cast<uint32_t>(n);
        return 1;
    }
    if (const int l = lane_of(name, "hw"); l >= 0) return hw_set(&s.hw[l], value);
    if (const int l = lane_of(name, "snr"); l >= 0) {
        char* end = nullptr;
        const double d = strtod(value.c_str(), &end);
        if (value.empty() || *end) return 0;
        s.snr[l] = d;
        return 1;
    }
    uint32_t offset = 0;
    if (auto* words = dump_word(s, name, &offset)) {
        uint32_t w;
        if (!parse_word(value, &w)) return 0;
        (*words)[offset] = w;
        return 1;
    }
    return -1;
}

std::string none(const emu::card_topology&) { return ""; }

// "N field=value ...": all fields are checked before any is applied.
std::string set_serdes(emu::card_state& card, const std::string& v) {
    std::istringstream in(v);
    std::string word;
    uint64_t n;
    if (!(in >> word) || !parse_u64(word, k_max_ports, &n) || n == 0) {
        return "\"N field=value ...\" with a port number N from 1 to 255";
    }
    serdes_port_s s = serdes_at(card, static_cast<uint32_t>(n));
    while (in >> word) {
        const size_t eq = word.find('=');
        const int set = eq == std::string::npos ? -1 : field_set(s, word.substr(0, eq), word.substr(eq + 1));
        if (set < 0) return "unknown serdes field " + word;
        if (set == 0) return "bad value for serdes field " + word;
    }
    serdes_at(card, static_cast<uint32_t>(n)) = s;
    return "";
}

// --- handlers ---

// A per-port reply: status 4 for a port the card does not have.
template <class Rsp, class Fill>
void serdes_reply(emu::card_state& card, uint32_t ifindex, emu::reply& rsp, Fill fill) {
    Rsp r;
    memset(&r, 0, sizeof(r));
    if (serdes_port_s* s = serdes_find(card, ifindex)) {
        fill(*s, r);
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

void lane_flags_get(emu::card_state& card, const emu::request& req, emu::reply& rsp, bool cdr) {
    serdes_reply<port_serdes_lane_flags_rsp_s>(card, req.as<port_ifindex_req_s>().ifindex, rsp,
                                               [&](const serdes_port_s& s, port_serdes_lane_flags_rsp_s& r) {
                                                   r.first_lane = s.first_lane;
                                                   r.lane_count = s.lane_count;
                                                   const auto& flags = cdr ? s.locked : s.detect;
                                                   std::copy(flags.begin(), flags.end(), r.flags);
                                               });
}

void signal_detect_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    lane_flags_get(card, req, rsp, false);
}

void cdr_lock_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    lane_flags_get(card, req, rsp, true);
}

void hw_config_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    serdes_reply<port_serdes_hw_config_get_rsp_s>(
        card, req.as<port_ifindex_req_s>().ifindex, rsp,
        [](const serdes_port_s& s, port_serdes_hw_config_get_rsp_s& r) { std::copy(s.hw.begin(), s.hw.end(), r.lanes); });
}

void eye_info_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    serdes_reply<serdes_eye_info_get_rsp_s>(card, req.as<port_ifindex_req_s>().ifindex, rsp,
                                            [](const serdes_port_s& s, serdes_eye_info_get_rsp_s& r) {
                                                r.count = s.eye_lanes;
                                                for (size_t l = 0; l < k_lanes; l++) {
                                                    // The bytes the host does not read carry the lane.
                                                    memset(&r.lanes[l], static_cast<int>(l + 1), sizeof(r.lanes[l]));
                                                    r.lanes[l].snr = s.snr[l];
                                                }
                                            });
}

template <class Rsp>
void lane_dump(emu::card_state& card, const emu::request& req, emu::reply& rsp,
               uint32_t (*word)(const serdes_port_s&, uint32_t, uint32_t)) {
    const auto q = req.as<port_serdes_lane_req_s>();
    serdes_reply<Rsp>(card, q.ifindex, rsp, [&](const serdes_port_s& s, Rsp& r) {
        if (q.lane >= k_lanes) {
            r.status = sdk::SDK_RET_INVALID_ARG;
            return;
        }
        for (uint32_t off = 4; off < sizeof(Rsp); off += 4) {
            const uint32_t w = word(s, q.lane, off);
            memcpy(reinterpret_cast<uint8_t*>(&r) + off, &w, sizeof(w));
        }
    });
}

void pma_dump(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    lane_dump<port_serdes_pma_dump_rsp_s>(card, req, rsp, pma_word);
}

void ffe_dump(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    lane_dump<port_serdes_ffe_dump_rsp_s>(card, req, rsp, ffe_word);
}

// --- PRBS ---

// The PRBS replies: the port's state, the status word at the end; ifindex 0
// stands for port 1.
template <class Apply>
void prbs_reply(emu::card_state& card, const emu::request& req, emu::reply& rsp, Apply apply) {
    const auto q = req.as<port_prbs_req_s>();
    port_prbs_rsp_s r;
    memset(&r, 0, sizeof(r));
    const std::vector<uint32_t> ports = emu::port::ifindexes(card);
    serdes_port_s* s = q.ifindex == 0 && !ports.empty() ? &serdes_at(card, 1) : serdes_find(card, q.ifindex);
    if (!s) {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
        rsp.set(r);
        return;
    }
    apply(*s, q);
    port_prbs_stats_s& st = r.stats;
    st.lane_count = s->prbs_lanes;
    const bool locked = s->gen_pattern != 0 && s->chk_pattern == s->gen_pattern;
    for (size_t l = 0; l < k_lanes; l++) {
        st.cdr_lock[l] = s->prbs_cdr[l];
        st.prbs_lock[l] = s->prbs_lock_set ? s->prbs_lock[l] : locked;
        st.err_count[l] = s->prbs_err[l];
        st.ber[l] = s->prbs_ber[l];
    }
    for (size_t b = 0; b < PORT_PRBS_FEC_HIST_BINS; b++) st.pre_fec_hist[b] = static_cast<uint32_t>(b);
    r.status = s->prbs_status;
    rsp.set(r);
}

void prbs_status_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    prbs_reply(card, req, rsp, [](serdes_port_s&, const port_prbs_req_s&) {});
}

void prbs_generator_enable(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    prbs_reply(card, req, rsp, [](serdes_port_s& s, const port_prbs_req_s& q) { s.gen_pattern = q.pattern; });
}

void prbs_checker_enable(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    prbs_reply(card, req, rsp, [](serdes_port_s& s, const port_prbs_req_s& q) {
        s.chk_pattern = q.pattern;
        s.ber_timer = q.ber_timer;
    });
}

void prbs_timer_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    prbs_reply(card, req, rsp, [](serdes_port_s& s, const port_prbs_req_s& q) { s.ber_timer = q.ber_timer; });
}

// --- paged captures ---

// One page of a capture of total items from first on, at most room (or the
// count "page" sets) and at most wanted: the count it claims, and whether
// more follows. An "empty" page claims nothing and announces more.
uint64_t page_count(serdes_port_s& s, uint64_t total, uint64_t first, uint64_t wanted, uint64_t room, bool* more) {
    if (s.empty > 0) {
        s.empty--;
        *more = true;
        return 0;
    }
    const uint64_t left = first < total ? total - first : 0;
    const uint64_t cap = s.page ? s.page : room;
    const uint64_t count = std::min({left, wanted, cap});
    const uint64_t end = wanted == UINT64_MAX ? total : std::min(total, first + wanted);
    *more = first + count < end;
    return count;
}

void gta_log_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_serdes_gta_log_get_req_s>();
    serdes_reply<port_serdes_gta_log_get_rsp_s>(card, q.ifindex, rsp, [&](serdes_port_s& s, auto& r) {
        const bool quad = q.kind == PORT_SERDES_GTA_PHY_QUAD, upi2 = q.kind == PORT_SERDES_GTA_UPI2_LANE;
        if ((!quad && !upi2) || q.section >= (quad ? PORT_SERDES_GTA_PHY_QUADS : PORT_SERDES_GTA_UPI2_LANES)) {
            r.status = sdk::SDK_RET_INVALID_ARG;
            return;
        }
        const uint32_t sec = quad ? q.section : 2u + q.section;
        bool more = false;
        const uint64_t count = page_count(s, s.gta[sec], q.first, UINT64_MAX, PORT_SERDES_GTA_PAGE, &more);
        r.count = static_cast<uint16_t>(count);
        for (uint64_t j = 0; j < std::min<uint64_t>(count, PORT_SERDES_GTA_PAGE); j++) {
            r.entries[j] = sec << 24 | static_cast<uint32_t>((q.first + j) & 0xffffff);
        }
        r.more = more;
    });
}

void anlt_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_serdes_lane_req_s>();
    serdes_reply<port_serdes_anlt_get_rsp_s>(card, q.ifindex, rsp, [&](serdes_port_s&, auto& r) {
        // Word w of lane L reads (L << 16) | w.
        for (uint32_t w = 0; w < PORT_SERDES_ANLT_WORDS; w++) r.words[w] = static_cast<uint32_t>(q.lane) << 16 | w;
    });
}

template <class Rsp>
void samples_fill(Rsp& r, uint64_t first, uint64_t count) {
    const uint64_t room = sizeof(r.samples) / sizeof(r.samples[0]);
    for (uint64_t i = 0; i < std::min(count, room); i++) r.samples[i] = static_cast<uint16_t>(first + i);
    r.count = count;
}

void yk_scan_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_serdes_yk_scan_get_req_s>();
    serdes_reply<port_serdes_yk_scan_get_rsp_s>(card, q.ifindex, rsp, [&](serdes_port_s& s, auto& r) {
        bool more = false;
        const uint64_t count =
            page_count(s, s.yk, q.first, s.yk_greedy ? UINT64_MAX : q.wanted, PORT_SERDES_YK_PAGE, &more);
        samples_fill(r, q.first, count);
        r.more = more;
    });
}

void adc_info_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_serdes_adc_info_get_req_s>();
    serdes_reply<port_serdes_adc_info_get_rsp_s>(card, q.ifindex, rsp, [&](serdes_port_s& s, auto& r) {
        bool more = false;
        const uint64_t count = page_count(s, s.adc, q.first, UINT64_MAX, PORT_SERDES_ADC_PAGE, &more);
        samples_fill(r, q.first, count);
        r.more = more;
    });
}

// The request fields of the port service's PRBS and capture messages, for
// the request log.
std::string serdes_log_note(const emu::request& req) {
    char note[96];
    const uint32_t op = req.opcode & 0xffffff;
    if (op >= PORT_DEBUG_PRBS_GENERATOR_ENABLE_OPCODE && op <= PORT_DEBUG_PRBS_STATUS_GET_OPCODE) {
        const auto q = req.as<port_prbs_req_s>();
        snprintf(note, sizeof(note), " ifindex=0x%x pattern=%u timer=%u", q.ifindex, q.pattern, q.ber_timer);
    } else if (op == PORT_SERDES_GTA_LOG_GET_OPCODE) {
        const auto q = req.as<port_serdes_gta_log_get_req_s>();
        snprintf(note, sizeof(note), " kind=%u section=%u first=%llu", q.kind, q.section,
                 static_cast<unsigned long long>(q.first));
    } else if (op == PORT_SERDES_YK_SCAN_GET_OPCODE) {
        const auto q = req.as<port_serdes_yk_scan_get_req_s>();
        snprintf(note, sizeof(note), " lane=%u first=%u wanted=%u", q.lane, q.first, q.wanted);
    } else if (op == PORT_SERDES_ADC_INFO_GET_OPCODE) {
        const auto q = req.as<port_serdes_adc_info_get_req_s>();
        snprintf(note, sizeof(note), " lane=%u first=%u", q.lane, q.first);
    } else if (op == PORT_SERDES_ANLT_GET_OPCODE) {
        snprintf(note, sizeof(note), " lane=%u", req.as<port_serdes_lane_req_s>().lane);
    } else {
        return "";
    }
    return note;
}

}  // namespace

EMU_LOG_NOTE(JVX_EP_PORT, serdes_log_note);
EMU_MSG_HANDLER(k_port_debug_prbs_status_get_msg, prbs_status_get);
EMU_MSG_HANDLER(k_port_debug_prbs_generator_enable_msg, prbs_generator_enable);
EMU_MSG_HANDLER(k_port_debug_prbs_checker_enable_msg, prbs_checker_enable);
EMU_MSG_HANDLER(k_port_debug_prbs_timer_update_msg, prbs_timer_update);
EMU_MSG_HANDLER(k_port_serdes_gta_log_get_msg, gta_log_get);
EMU_MSG_HANDLER(k_port_serdes_anlt_get_msg, anlt_get);
EMU_MSG_HANDLER(k_port_serdes_yk_scan_get_msg, yk_scan_get);
EMU_MSG_HANDLER(k_port_serdes_adc_info_get_msg, adc_info_get);
EMU_MSG_HANDLER(k_port_serdes_signal_detect_get_msg, signal_detect_get);
EMU_MSG_HANDLER(k_port_serdes_cdr_lock_get_msg, cdr_lock_get);
EMU_MSG_HANDLER(k_port_serdes_hw_config_get_msg, hw_config_get);
EMU_MSG_HANDLER(k_serdes_eye_info_get_msg, eye_info_get);
EMU_MSG_HANDLER(k_port_debug_serdes_pma_dump_msg, pma_dump);
EMU_MSG_HANDLER(k_port_debug_serdes_ffe_dump_msg, ffe_dump);
EMU_STATE_KEY("serdes", none, set_serdes);
