// The card's QoS service (endpoint 21): the card's capability and, per port
// (keyed by ifindex), the classification type, DSCP and PCP priority maps,
// no-drop priorities, headroom, scheduling, DSCP and PCP purposes, the
// per-priority packet-buffer settings and the queue map. Updates change the
// port's state and the reads report it; QOS_RESET puts the port back to the
// defaults below. An ifindex that is no port of the card is answered with
// SDK_RET_ENTRY_NOT_FOUND.
//
//   cardemu ctl set 0 qos_max_priorities 4
//   cardemu ctl set 0 qos_max_no_drop 3
//   cardemu ctl set 0 qos_count_claim 200   every QoS read reply claims 200
//                                           entries (queue map: 200 priorities
//                                           of 200 queues); "" is honest again
//   cardemu ctl set 0 qos_dscp_prio_reply 5:2,3:2,10:1,10:3
//                                           the DSCP priority map replies list
//                                           these DSCP:priority pairs, in this
//                                           order, whatever the ports hold
//   cardemu ctl set 0 qos_pcp_purpose_reply 3:0x1b
//                                           the same for the PCP purpose map
//                                           (PCP:purpose byte, any bits)
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cardmsg/jvx_qos_msg.h"
#include "emu/handlers/port.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

// One priority's scheduler: its type and its value. For DWRR the value is a weight that
// sched_update keeps at most 100.
struct sched_s {
    uint8_t type;
    uint64_t value;
};

// One port's QoS configuration, as a freshly reset card has it: DSCP
// classification with DSCP d on priority d/8, PCP p on priority p, priority 3
// no-drop and weighted up for RDMA traffic.
struct qos_port_s {
    uint8_t classification = QOS_CLASSIFICATION_DSCP;
    // Filled by the constructor as d >> 3, so DSCP 26 maps to priority 3 and DSCP 48 to priority
    // 6.
    uint8_t dscp_prio[QOS_MAX_DSCP];
    uint8_t pcp_prio[QOS_MAX_PCP];
    uint8_t no_drop = 1u << 3;  // bit p: priority p is no-drop
    // headroom_size and cable_length are stored exactly as headroom_update receives them, with no
    // range check.
    uint32_t headroom_size = 73728;
    uint16_t cable_length = 5;
    sched_s sched[QOS_MAX_PRIORITIES];
    // A zero byte means the code point has no purpose. purpose_get lists only the nonzero entries.
    uint8_t dscp_purpose[QOS_MAX_DSCP] = {};
    uint8_t pcp_purpose[QOS_MAX_PCP] = {};
    // One packet-buffer entry per priority, indexed by the priority itself. priority_get copies
    // the whole array.
    qos_priority_entry_s prio[QOS_MAX_PRIORITIES];
    qos_queue_map_priority_s queue_map[QOS_MAX_PRIORITIES];

    qos_port_s() {
        for (size_t d = 0; d < QOS_MAX_DSCP; d++) dscp_prio[d] = static_cast<uint8_t>(d >> 3);
        for (size_t p = 0; p < QOS_MAX_PCP; p++) pcp_prio[p] = static_cast<uint8_t>(p);
        dscp_purpose[26] = QOS_PURPOSE_DATA;
        dscp_purpose[48] = QOS_PURPOSE_RDMA_ACK;
        pcp_purpose[3] = QOS_PURPOSE_DATA;
        pcp_purpose[6] = QOS_PURPOSE_RDMA_ACK;
        // Priority 3 gets weight 30 and every other priority gets 10, for a total of 100.
        static constexpr uint64_t shares[QOS_MAX_PRIORITIES] = {10, 10, 10, 30, 10, 10, 10, 10};
        for (uint8_t p = 0; p < QOS_MAX_PRIORITIES; p++) {
            sched[p] = {QOS_SCHED_DWRR, shares[p]};
            prio[p] = {};
            prio[p].priority = p;
            // Only priority 0 carries the default purpose.
            prio[p].purpose = p == 0 ? QOS_PRIORITY_PURPOSE_DEFAULT : 0;
            prio[p].max_threshold = 2048;
            prio[p].alpha = 3;
            // Five queue entries per priority. For p = 2, the P4 egress entry carries 2 and 10,
            // and the DMA entry carries 10 and 2.
            const qos_queue_map_entry_s queues[] = {
                {QOS_BLOCK_UPLINK, 0, p, p},
                {QOS_BLOCK_UPLINK, 1, p, p},
                {QOS_BLOCK_P4_INGRESS, 0, p, p},
                {QOS_BLOCK_P4_EGRESS, 0, p, static_cast<uint8_t>(p + 8)},
                {QOS_BLOCK_DMA, 0, static_cast<uint8_t>(p + 8), p},
            };
            queue_map[p] = {};
            queue_map[p].priority = p;
            // count is 5, the number of entries in queues.
            queue_map[p].count = std::size(queues);
            memcpy(queue_map[p].queues, queues, sizeof(queues));
        }
    }
};

struct qos_card_s {
    // Kept in the card's state through card.get. port_of creates an entry through operator[] only
    // after is_port has accepted the ifindex. qos_reset erases the entry, so the next access
    // rebuilds it from the constructor's defaults.
    std::map<uint32_t, qos_port_s> ports;  // by ifindex, created on first use
};

std::string default_max_priorities(const emu::card_topology&) { return "8"; }
std::string default_max_no_drop(const emu::card_topology&) { return "2"; }
// An empty value turns the knob off, and the readers then report the ports' true state.
std::string empty_default(const emu::card_topology&) { return ""; }

// The validator returns "" to accept the value, or otherwise the message naming the allowed range.
// An empty value is refused.
std::string set_u8(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    unsigned long n = strtoul(v.c_str(), &end, 0);
    return !v.empty() && !*end && !errno && v[0] != '-' && n <= 0xff ? "" : "a number from 0 to 255";
}

// An empty value is accepted and makes the read replies carry their true counts again.
std::string set_claim(emu::card_state& card, const std::string& v) {
    if (v.empty()) return "";
    char* end = nullptr;
    errno = 0;
    unsigned long long n = strtoull(v.c_str(), &end, 0);
    return !*end && !errno && v[0] != '-' && n <= 0xffffffffull ? "" : "empty, or a number from 0 to 4294967295";
}

// "A:B,C:D,...": pairs of bytes, at most the 64 of the largest map reply.
bool pairs_parse(const std::string& v, std::vector<std::pair<uint8_t, uint8_t>>* out) {
    size_t at = 0;
    // An empty string gives zero pairs and success. A trailing comma is accepted ("1:2,"), but an
    // empty item in the middle ("1:2,,3:4") has no colon and fails.
    while (at < v.size()) {
        size_t end = v.find(',', at);
        if (end == std::string::npos) end = v.size();
        const std::string item = v.substr(at, end - at);
        const size_t colon = item.find(':');
        if (colon == std::string::npos) return false;
        unsigned long n[2];
        const std::string parts[2] = {item.substr(0, colon), item.substr(colon + 1)};
        for (int i = 0; i < 2; i++) {
            char* e = nullptr;
            errno = 0;
            n[i] = strtoul(parts[i].c_str(), &e, 0);
            // A second colon, as in "1:2:3", leaves ":3" after the number in the second part, so
            // *e is set and the item fails.
            if (parts[i].empty() || *e || errno || parts[i][0] == '-' || n[i] > 0xff) return false;
        }
        if (out) out->emplace_back(static_cast<uint8_t>(n[0]), static_cast<uint8_t>(n[1]));
        at = end + 1;
    }
    // With out null only the syntax is checked. Otherwise at most QOS_MAX_DSCP pairs are accepted.
    return !out || out->size() <= QOS_MAX_DSCP;
}

std::string set_pairs(emu::card_state&, const std::string& v) {
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    // "" parses to zero pairs and is accepted. pairs_knob treats an empty knob as unset before it
    // parses anything.
    return pairs_parse(v, &pairs) ? "" : "empty, or up to 64 pairs A:B of numbers from 0 to 255, comma-separated";
}

// A reply's pairs from the test's knob, when it is set: true, and *n pairs
// (cut to the reply's room) are in place.
template <class Pair, size_t N>
bool pairs_knob(const emu::card_state& card, const char* key, Pair (&pairs)[N], size_t* n) {
    std::vector<std::pair<uint8_t, uint8_t>> knob;
    // The knob is parsed on every read. An unset or unparsable knob returns false, so the caller
    // fills the reply from the port's state.
    if (card.str(key).empty() || !pairs_parse(card.str(key), &knob)) return false;
    *n = std::min(knob.size(), N);
    for (size_t i = 0; i < *n; i++) pairs[i] = {knob[i].first, knob[i].second};
    return true;
}

// The count a read reply carries: the true one, or the test's claim.
uint32_t claim(const emu::card_state& card, size_t honest) {
    const std::string& c = card.str("qos_count_claim");
    // The claim is taken as a 32-bit number. Some callers cut it further to a byte: a claim of 300
    // gives a count of 44 in the DSCP priority reply.
    return c.empty() ? static_cast<uint32_t>(honest) : static_cast<uint32_t>(card.num("qos_count_claim"));
}

// The port a request names; otherwise a full-size reply with the status word
// alone, so that the host sees the card's status rather than a short reply.
template <class Rsp>
qos_port_s* port_of(emu::card_state& card, uint32_t ifindex, emu::reply& rsp) {
    // An ifindex that is no port of the card gets no entry in the QoS map.
    if (!emu::port::is_port(card, ifindex)) {
        Rsp r{};
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
        rsp.set(r);
        return nullptr;
    }
    // operator[] default-constructs the port's configuration on its first reference.
    return &card.get<qos_card_s>().ports[ifindex];
}

void status(emu::reply& rsp, sdk::sdk_ret_t ret) { rsp.set(qos_status_rsp_s{ret}); }

// ---- reads ----

void capability_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    qos_capability_get_rsp_s r{};
    // set_u8 keeps both knobs within 0 to 255, so the byte casts lose nothing.
    r.max_priorities = static_cast<uint8_t>(card.num("qos_max_priorities"));
    r.max_no_drop_priorities = static_cast<uint8_t>(card.num("qos_max_no_drop"));
    rsp.set(r);
}

void classification_type_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    qos_port_s* port = port_of<qos_classification_type_get_rsp_s>(card, req.as<qos_port_req_s>().ifindex, rsp);
    if (!port) return;
    qos_classification_type_get_rsp_s r{};
    r.type = port->classification;
    rsp.set(r);
}

void dscp_to_prio_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    qos_port_s* port = port_of<qos_dscp_to_prio_get_rsp_s>(card, req.as<qos_port_req_s>().ifindex, rsp);
    if (!port) return;
    qos_dscp_to_prio_get_rsp_s r{};
    // n starts at all 64 code points. A set knob replaces it with the knob's pair count, cut to
    // the reply's room.
    size_t n = QOS_MAX_DSCP;
    if (!pairs_knob(card, "qos_dscp_prio_reply", r.pairs, &n)) {
        for (uint8_t d = 0; d < QOS_MAX_DSCP; d++) r.pairs[d] = {d, port->dscp_prio[d]};
    }
    r.count = static_cast<uint8_t>(claim(card, n));
    rsp.set(r);
}

void pcp_to_prio_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    qos_port_s* port = port_of<qos_pcp_to_prio_get_rsp_s>(card, req.as<qos_port_req_s>().ifindex, rsp);
    if (!port) return;
    qos_pcp_to_prio_get_rsp_s r{};
    r.count = static_cast<uint8_t>(claim(card, QOS_MAX_PCP));
    // The PCP map always lists every code point in order, and it has no reply knob.
    for (uint8_t p = 0; p < QOS_MAX_PCP; p++) r.pairs[p] = {p, port->pcp_prio[p]};
    rsp.set(r);
}

void pfc_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    qos_port_s* port = port_of<qos_pfc_get_rsp_s>(card, req.as<qos_port_req_s>().ifindex, rsp);
    if (!port) return;
    qos_pfc_get_rsp_s r{};
    size_t n = 0;
    // One entry per no-drop bit, in ascending priority. The default mask 0x08 gives a single entry
    // for priority 3.
    for (uint8_t p = 0; p < QOS_MAX_PRIORITIES; p++) {
        if (port->no_drop & (1u << p)) {
            r.entries[n].priority = r.entries[n].priority_copy = p;
            n++;
        }
    }
    r.count = claim(card, n);
    rsp.set(r);
}

void headroom_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    qos_port_s* port = port_of<qos_headroom_get_rsp_s>(card, req.as<qos_port_req_s>().ifindex, rsp);
    if (!port) return;
    qos_headroom_get_rsp_s r{};
    r.headroom_size = port->headroom_size;
    r.cable_length = port->cable_length;
    rsp.set(r);
}

void sched_get_all(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    qos_port_s* port = port_of<qos_sched_get_rsp_s>(card, req.as<qos_port_req_s>().ifindex, rsp);
    if (!port) return;
    qos_sched_get_rsp_s r{};
    r.count = claim(card, QOS_MAX_PRIORITIES);
    // All eight priorities are listed, whatever qos_max_priorities says.
    for (uint8_t p = 0; p < QOS_MAX_PRIORITIES; p++) {
        r.entries[p].priority = p;
        r.entries[p].type = port->sched[p].type;
        r.entries[p].value = port->sched[p].value;
    }
    rsp.set(r);
}

// Purpose maps list the code points that have a purpose, in ascending order.
template <class Rsp, size_t N>
void purpose_get(emu::card_state& card, const emu::request& req, emu::reply& rsp,
                 uint8_t (qos_port_s::*purposes)[N], const char* knob) {
    qos_port_s* port = port_of<Rsp>(card, req.as<qos_port_req_s>().ifindex, rsp);
    if (!port) return;
    Rsp r{};
    size_t n = 0;
    // A null knob means the reply always comes from the port. A set knob replaces the whole list.
    if (!knob || !pairs_knob(card, knob, r.pairs, &n)) {
        // With the defaults, the DSCP list is (26, DATA) and (48, RDMA_ACK), so n is 2.
        for (uint8_t v = 0; v < N; v++) {
            if ((port->*purposes)[v]) r.pairs[n++] = {v, (port->*purposes)[v]};
        }
    }
    r.count = claim(card, n);
    rsp.set(r);
}

void dscp_to_purpose_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    purpose_get<qos_dscp_to_purpose_get_rsp_s>(card, req, rsp, &qos_port_s::dscp_purpose, nullptr);
}

void pcp_to_purpose_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    purpose_get<qos_pcp_to_purpose_get_rsp_s>(card, req, rsp, &qos_port_s::pcp_purpose, "qos_pcp_purpose_reply");
}

// Every entry at its priority's index, whichever priority was asked for.
void priority_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto q = req.as<qos_priority_get_req_s>();
    qos_port_s* port = port_of<qos_priority_get_rsp_s>(card, q.ifindex, rsp);
    if (!port) return;
    qos_priority_get_rsp_s r{};
    // Priorities from QOS_MAX_PRIORITIES upward are refused unless they equal QOS_PRIORITY_ALL,
    // and the reply then carries the status alone.
    if (q.priority >= QOS_MAX_PRIORITIES && q.priority != QOS_PRIORITY_ALL) {
        r.status = sdk::SDK_RET_INVALID_ARG;
    } else {
        r.count = claim(card, QOS_MAX_PRIORITIES);
        memcpy(r.entries, port->prio, sizeof(r.entries));
    }
    rsp.set(r);
}

void queue_map_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    zipc_qos_queue_map_get_msg_u m{};
    // The reply is a union m, so port_of writes the status-only reply type, and the line below
    // pads it to the union's size.
    qos_port_s* port = port_of<qos_status_rsp_s>(card, req.as<qos_port_req_s>().ifindex, rsp);
    if (!port) {
        rsp.data.resize(sizeof(m));  // a full-size reply with the status alone
        return;
    }
    m.rsp.count = claim(card, QOS_MAX_PRIORITIES);
    memcpy(m.rsp.entries, port->queue_map, sizeof(m.rsp.entries));
    // Under a claim, each priority's entry count also takes the claim, cut to a byte. A claim of
    // 300 makes each of the eight priorities claim 44 queues.
    if (!card.str("qos_count_claim").empty()) {
        for (auto& e : m.rsp.entries) e.count = static_cast<uint8_t>(m.rsp.count);
    }
    rsp.set(m);
}

void qos_reset(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const uint32_t ifindex = req.as<qos_port_req_s>().ifindex;
    if (!port_of<qos_status_rsp_s>(card, ifindex, rsp)) return;
    // Erasing drops every QoS change for this port, and the next access recreates the defaults.
    // The port record and its counters are untouched.
    card.get<qos_card_s>().ports.erase(ifindex);
    status(rsp, sdk::SDK_RET_OK);
}

// ---- updates ----

void classification_type_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto u = req.as<qos_classification_type_upd_req_s>();
    qos_port_s* port = port_of<qos_status_rsp_s>(card, u.ifindex, rsp);
    if (!port) return;
    // Only the DSCP and PCP types are accepted, and any other value leaves the port unchanged.
    if (u.type != QOS_CLASSIFICATION_DSCP && u.type != QOS_CLASSIFICATION_PCP) {
        return status(rsp, sdk::SDK_RET_INVALID_ARG);
    }
    port->classification = u.type;
    status(rsp, sdk::SDK_RET_OK);
}

// The listed code points all move to one priority.
void prio_map_update(qos_port_s* port, uint8_t* map, size_t room, uint8_t count, const uint8_t* values,
                     uint8_t priority, emu::reply& rsp) {
    // A count of 0, a count beyond the map, or a priority of 8 or more is refused.
    if (count < 1 || count > room || priority >= QOS_MAX_PRIORITIES) return status(rsp, sdk::SDK_RET_INVALID_ARG);
    for (size_t i = 0; i < count; i++) {
        // Every code point is checked before any is written, so a bad request changes nothing.
        // Duplicate code points are harmless.
        if (values[i] >= room) return status(rsp, sdk::SDK_RET_INVALID_ARG);
    }
    for (size_t i = 0; i < count; i++) map[values[i]] = priority;
    status(rsp, sdk::SDK_RET_OK);
}

void dscp_to_prio_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto u = req.as<qos_dscp_to_prio_upd_req_s>();
    if (qos_port_s* port = port_of<qos_status_rsp_s>(card, u.ifindex, rsp)) {
        prio_map_update(port, port->dscp_prio, QOS_MAX_DSCP, u.count, u.dscp, u.priority, rsp);
    }
}

void pcp_to_prio_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto u = req.as<qos_pcp_to_prio_upd_req_s>();
    if (qos_port_s* port = port_of<qos_status_rsp_s>(card, u.ifindex, rsp)) {
        prio_map_update(port, port->pcp_prio, QOS_MAX_PCP, u.count, u.pcp, u.priority, rsp);
    }
}

void pfc_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto u = req.as<qos_pfc_upd_req_s>();
    qos_port_s* port = port_of<qos_status_rsp_s>(card, u.ifindex, rsp);
    if (!port) return;
    // More than eight entries are refused before any entry is read.
    if (u.count > QOS_MAX_PRIORITIES) return status(rsp, sdk::SDK_RET_INVALID_ARG);
    uint8_t listed = 0;
    for (size_t i = 0; i < u.count; i++) {
        if (u.entries[i].priority >= QOS_MAX_PRIORITIES) return status(rsp, sdk::SDK_RET_INVALID_ARG);
        listed |= static_cast<uint8_t>(1u << u.entries[i].priority);
    }
    // Enabling adds the listed bits and disabling removes them. From the default 0x08, enabling
    // priorities 1 and 3 gives 0x0a, which is two bits and within the default limit of 2. Enabling
    // 1 and 5 gives 0x2a, which is three bits and is answered with OOB, leaving the mask
    // unchanged.
    const uint8_t next = u.no_drop ? port->no_drop | listed : port->no_drop & ~listed;
    if (std::popcount(next) > static_cast<int>(card.num("qos_max_no_drop"))) {
        return status(rsp, sdk::SDK_RET_OOB);
    }
    port->no_drop = next;
    status(rsp, sdk::SDK_RET_OK);
}

void headroom_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto u = req.as<qos_headroom_upd_req_s>();
    qos_port_s* port = port_of<qos_status_rsp_s>(card, u.ifindex, rsp);
    if (!port) return;
    port->headroom_size = u.headroom_size;
    port->cable_length = u.cable_length;
    status(rsp, sdk::SDK_RET_OK);
}

void sched_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto u = req.as<qos_sched_upd_req_s>();
    qos_port_s* port = port_of<qos_status_rsp_s>(card, u.ifindex, rsp);
    if (!port) return;
    // The count must fit both the qos_max_priorities knob (8 by default) and the arrays.
    if (u.count > card.num("qos_max_priorities") || u.count > QOS_MAX_PRIORITIES) {
        return status(rsp, sdk::SDK_RET_INVALID_ARG);
    }
    for (size_t i = 0; i < u.count; i++) {
        const qos_sched_entry_s& e = u.entries[i];
        const bool ok = e.priority < QOS_MAX_PRIORITIES &&
                        ((e.type == QOS_SCHED_DWRR && e.value <= 100) || e.type == QOS_SCHED_STRICT);
        if (!ok) return status(rsp, sdk::SDK_RET_INVALID_ARG);
    }
    // Writing starts only after every entry has passed, so a bad entry changes nothing. A priority
    // listed twice ends with its last entry.
    for (size_t i = 0; i < u.count; i++) {
        port->sched[u.entries[i].priority] = {u.entries[i].type, u.entries[i].value};
    }
    status(rsp, sdk::SDK_RET_OK);
}

// One key (code point or priority) below room, one value within mask.
template <class Apply>
void key_value_update(emu::card_state& card, const emu::request& req, emu::reply& rsp, size_t room, uint8_t mask,
                      Apply apply) {
    auto u = req.as<qos_key_value_upd_req_s>();
    qos_port_s* port = port_of<qos_status_rsp_s>(card, u.ifindex, rsp);
    if (!port) return;
    // The key must be below room, and the value may have no bits outside mask.
    if (u.key >= room || (u.value & ~mask)) return status(rsp, sdk::SDK_RET_INVALID_ARG);
    apply(*port, u.key, u.value);
    status(rsp, sdk::SDK_RET_OK);
}

void dscp_to_purpose_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    key_value_update(card, req, rsp, QOS_MAX_DSCP, QOS_DSCP_PURPOSE_MASK,
                     [](qos_port_s& p, uint8_t k, uint8_t v) { p.dscp_purpose[k] = v; });
}

void pcp_to_purpose_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    key_value_update(card, req, rsp, QOS_MAX_PCP, QOS_PCP_PURPOSE_MASK,
                     [](qos_port_s& p, uint8_t k, uint8_t v) { p.pcp_purpose[k] = v; });
}

void priority_purpose_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    // The mask is QOS_PRIORITY_PURPOSE_DEFAULT, so no other purpose bit can be set.
    key_value_update(card, req, rsp, QOS_MAX_PRIORITIES, QOS_PRIORITY_PURPOSE_DEFAULT,
                     [](qos_port_s& p, uint8_t k, uint8_t v) { p.prio[k].purpose = v; });
}

void oversubscription_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    key_value_update(card, req, rsp, QOS_MAX_PRIORITIES, 0xff,
                     [](qos_port_s& p, uint8_t k, uint8_t v) { p.prio[k].oversubscribed = v ? 1 : 0; });
}

void alpha_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto u = req.as<qos_alpha_upd_req_s>();
    qos_port_s* port = port_of<qos_status_rsp_s>(card, u.ifindex, rsp);
    if (!port) return;
    // alpha must be 0 to 7 or the unchanged marker. max_threshold must be 64 to 10240 or its
    // unchanged marker. Both are checked before either is written.
    const bool alpha_ok = u.alpha == QOS_ALPHA_UNCHANGED || u.alpha <= 7;
    const bool threshold_ok =
        u.max_threshold == QOS_THRESHOLD_UNCHANGED || (u.max_threshold >= 64 && u.max_threshold <= 10240);
    if (u.priority >= QOS_MAX_PRIORITIES || !alpha_ok || !threshold_ok) return status(rsp, sdk::SDK_RET_INVALID_ARG);
    if (u.alpha != QOS_ALPHA_UNCHANGED) port->prio[u.priority].alpha = u.alpha;
    if (u.max_threshold != QOS_THRESHOLD_UNCHANGED) port->prio[u.priority].max_threshold = u.max_threshold;
    status(rsp, sdk::SDK_RET_OK);
}

}  // namespace

// Each line ties a QoS message to its handler. The reads come first, then reset, then the updates.
EMU_MSG_HANDLER(k_qos_capability_get_msg, capability_get);
EMU_MSG_HANDLER(k_qos_classification_type_get_msg, classification_type_get);
EMU_MSG_HANDLER(k_qos_dscp_to_prio_get_msg, dscp_to_prio_get);
EMU_MSG_HANDLER(k_qos_pcp_to_prio_get_msg, pcp_to_prio_get);
EMU_MSG_HANDLER(k_qos_pfc_get_msg, pfc_get);
EMU_MSG_HANDLER(k_qos_headroom_get_msg, headroom_get);
EMU_MSG_HANDLER(k_qos_sched_get_msg, sched_get_all);
EMU_MSG_HANDLER(k_qos_dscp_to_purpose_get_msg, dscp_to_purpose_get);
EMU_MSG_HANDLER(k_qos_pcp_to_purpose_get_msg, pcp_to_purpose_get);
EMU_MSG_HANDLER(k_qos_priority_get_msg, priority_get);
EMU_MSG_HANDLER(k_qos_queue_map_get_msg, queue_map_get);
EMU_MSG_HANDLER(k_qos_reset_msg, qos_reset);

EMU_MSG_HANDLER(k_qos_classification_type_upd_msg, classification_type_update);
EMU_MSG_HANDLER(k_qos_dscp_to_prio_upd_msg, dscp_to_prio_update);
EMU_MSG_HANDLER(k_qos_pcp_to_prio_upd_msg, pcp_to_prio_update);
EMU_MSG_HANDLER(k_qos_pfc_upd_msg, pfc_update);
EMU_MSG_HANDLER(k_qos_headroom_upd_msg, headroom_update);
EMU_MSG_HANDLER(k_qos_sched_upd_msg, sched_update);
EMU_MSG_HANDLER(k_qos_dscp_to_purpose_upd_msg, dscp_to_purpose_update);
EMU_MSG_HANDLER(k_qos_pcp_to_purpose_upd_msg, pcp_to_purpose_update);
EMU_MSG_HANDLER(k_qos_priority_purpose_upd_msg, priority_purpose_update);
EMU_MSG_HANDLER(k_qos_oversubscription_upd_msg, oversubscription_update);
EMU_MSG_HANDLER(k_qos_alpha_upd_msg, alpha_update);

// Each knob is registered with its default and its validator. The three reply knobs default to "",
// which means off.
EMU_STATE_KEY("qos_max_priorities", default_max_priorities, set_u8);
EMU_STATE_KEY("qos_max_no_drop", default_max_no_drop, set_u8);
EMU_STATE_KEY("qos_count_claim", empty_default, set_claim);
EMU_STATE_KEY("qos_dscp_prio_reply", empty_default, set_pairs);
EMU_STATE_KEY("qos_pcp_purpose_reply", empty_default, set_pairs);
