// The card's port service (endpoint 17): the port UUID list and the
// transceiver reset and loopback of a physical port.
//
//   cardemu ctl set 0 port_count 20    the card claims 20 ports (the reply
//                                      has room for 11 UUIDs)
//
// Physical ports are numbered 1 to port_count. Transceiver resets and
// loopback modes are kept per physical port for the views that show them.
#include "emu/handlers/port.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "cardmsg/jvx_port_msg.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

constexpr uint32_t k_eth_slot1 = 0x11000000;  // type 1 (eth), slot 1
constexpr uint32_t k_max_ports = 255;

struct xcvr_s {
    uint32_t resets = 0;
    uint8_t loopback = PORT_XCVR_LOOPBACK_NONE;
};

struct port_state_s {
    std::map<uint8_t, xcvr_s> xcvrs;  // by physical port
};

std::string default_port_count(const emu::card_topology&) { return "2"; }

std::string set_port_count(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    unsigned long n = strtoul(v.c_str(), &end, 0);
    return !v.empty() && !*end && !errno && v[0] != '-' && n <= k_max_ports ? "" : "a number from 0 to 255";
}

uint32_t port_count(const emu::card_state& card) { return static_cast<uint32_t>(card.num("port_count")); }

// The card's FRU MAC ("mac" key), which leads its port UUIDs.
void fru_mac(const emu::card_state& card, uint8_t out[6]) {
    unsigned b[6] = {};
    sscanf(card.str("mac").c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    for (int i = 0; i < 6; i++) out[i] = static_cast<uint8_t>(b[i]);
}

bool physical_port_ok(const emu::card_state& card, uint8_t port) { return port >= 1 && port <= port_count(card); }

void port_uuid_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    port_uuid_get_rsp_s r{};
    const std::vector<uint32_t> ports = emu::port::ifindexes(card);
    r.count = static_cast<uint32_t>(ports.size());
    uint8_t mac[6];
    fru_mac(card, mac);
    for (size_t i = 0; i < ports.size() && i < PORT_UUID_GET_MAX_PORTS; i++) {
        uint8_t* u = r.uuids[i];
        memcpy(u, mac, 6);
        u[6] = u[7] = u[8] = u[9] = 0x42;
        u[10] = u[11] = 0;
        for (int b = 0; b < 4; b++) u[12 + b] = static_cast<uint8_t>(ports[i] >> (24 - 8 * b));
    }
    rsp.set(r);
}

void xcvr_reset(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto r = req.as<port_xcvr_reset_req_s>();
    if (!physical_port_ok(card, r.physical_port)) {
        rsp.set(port_status_rsp_s{sdk::SDK_RET_INVALID_ARG});
        return;
    }
    card.get<port_state_s>().xcvrs[r.physical_port].resets++;
    rsp.set(port_status_rsp_s{sdk::SDK_RET_OK});
}

void xcvr_loopback_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto r = req.as<port_xcvr_loopback_mode_update_req_s>();
    const bool mode_ok = r.mode == PORT_XCVR_LOOPBACK_NONE ||
                         (r.mode >= PORT_XCVR_LOOPBACK_HOST_INPUT && r.mode <= PORT_XCVR_LOOPBACK_MEDIA_OUTPUT);
    if (!physical_port_ok(card, r.physical_port) || !mode_ok) {
        rsp.set(port_status_rsp_s{sdk::SDK_RET_INVALID_ARG});
        return;
    }
    card.get<port_state_s>().xcvrs[r.physical_port].loopback = r.mode;
    rsp.set(port_status_rsp_s{sdk::SDK_RET_OK});
}

}  // namespace

namespace emu::port {

std::vector<uint32_t> ifindexes(const card_state& card) {
    std::vector<uint32_t> v;
    const uint32_t n = port_count(card);
    v.reserve(n);
    for (uint32_t i = 1; i <= n; i++) v.push_back(k_eth_slot1 | (i << 16));
    return v;
}

bool is_port(const card_state& card, uint32_t ifindex) {
    const uint32_t parent = (ifindex >> 16) & 0xff;
    return (ifindex & 0xff00ffffu) == k_eth_slot1 && parent >= 1 && parent <= port_count(card);
}

}  // namespace emu::port

EMU_HANDLER(JVX_EP_PORT, PORT_UUID_GET_OPCODE, port_uuid_get);
EMU_HANDLER(JVX_EP_PORT, PORT_XCVR_RESET_OPCODE, xcvr_reset);
EMU_HANDLER(JVX_EP_PORT, PORT_XCVR_LOOPBACK_MODE_UPDATE_OPCODE, xcvr_loopback_update);

EMU_STATE_KEY("port_count", default_port_count, set_port_count);
