// The transceiver cages of the card (port service, endpoint 17): the module
// memory of front-panel ports 1 and 2, read page by page (PORT_QSFP_GET: the
// walk the card drives, or one bank and page) and written byte by byte
// (PORT_DEBUG_XCVR_EEPROM_UPDATE); and the transceiver block of the port
// record, built from the cage's memory and the module state.
//
// A cage holds the lower page (bytes 0-127, shared by every page) and an
// upper page (bytes 128-255) per bank 0-3 and page 0-3; anything else
// answers status 2. The record's EEPROM image is the lower page and upper
// page 0 of bank 0. Fields of the "port" key:
//
//   ee<offset>=<hex bytes>   bytes of that image (bank 0, page 0) from offset
//   dom=0|1                  digital monitoring values valid
//
//   cardemu ctl set 0 qsfp_walk third    the walk also names port 3
//                                        (page5: names page code 5;
//                                        endless: never says it is over)
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cardmsg/jvx_port_msg.h"
#include "emu/handlers/port.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

constexpr uint8_t k_cages = 2;
constexpr uint8_t k_banks = 4;
constexpr uint8_t k_pages = 4;

struct cage_s {
    std::array<uint8_t, 128> lower{};
    std::array<std::array<uint8_t, 128>, k_banks * k_pages> upper{};
};

struct cages_s {
    std::map<uint8_t, cage_s> by_port;
};

void text_at(uint8_t* dst, const char* text, size_t width) {
    memset(dst, ' ', width);
    memcpy(dst, text, strnlen(text, width));
}

// A module as it comes: identifier, vendor fields in the layouts of every
// kind, the page number in each upper page's first byte.
cage_s cage_default(uint8_t port) {
    cage_s c;
    c.lower[0] = 0x18;  // CMIS identifier
    for (size_t i = 1; i < c.lower.size(); i++) c.lower[i] = static_cast<uint8_t>(i);
    for (size_t u = 0; u < c.upper.size(); u++) {
        c.upper[u].fill(0);
        c.upper[u][0] = static_cast<uint8_t>(u);
    }
    uint8_t* p0 = c.upper[0].data() - 128;  // addressed as image offsets 128-255
    text_at(p0 + 129, "JVX OPTICS", 16);
    text_at(p0 + 148, "JVX-QDD-400G-FR4", 16);
    char serial[17];
    snprintf(serial, sizeof(serial), "JVX000%u", port);
    text_at(p0 + 166, serial, 16);
    text_at(p0 + 164, "A1", 2);
    return c;
}

cage_s* cage_of(emu::card_state& card, uint8_t port) {
    if (port < 1 || port > k_cages) return nullptr;
    auto& cages = card.get<cages_s>().by_port;
    auto it = cages.find(port);
    if (it == cages.end()) it = cages.emplace(port, cage_default(port)).first;
    return &it->second;
}

uint8_t* image_byte(cage_s& c, uint8_t bank, uint8_t page, uint8_t offset) {
    if (offset < 128) return &c.lower[offset];
    return &c.upper[bank * k_pages + page][offset - 128];
}

void qsfp_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_qsfp_get_req_s>();
    port_qsfp_get_rsp_s r{};
    if (q.flags & PORT_QSFP_EXPLICIT) {
        const emu::port::port_s* p = emu::port::port_find(card, q.ifindex);
        cage_s* c = p ? cage_of(card, static_cast<uint8_t>(p->physical_port)) : nullptr;
        if (!c) {
            r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
        } else if (q.bank >= k_banks || q.page >= k_pages) {
            r.status = 2;
        } else {
            r.physical_port = p->physical_port;
            memcpy(r.data, c->lower.data(), 128);
            memcpy(r.data + 128, c->upper[q.bank * k_pages + q.page].data(), 128);
        }
        rsp.set(r);
        return;
    }
    // The walk: (port, code) is what is asked; the reply names what follows.
    uint8_t port = q.physical_port, code = q.page;
    const bool all = port == PORT_QSFP_ALL_PORTS;
    if (port == 0) {
        const emu::port::port_s* p = emu::port::port_find(card, q.ifindex);
        port = p ? static_cast<uint8_t>(p->physical_port) : 0;
    }
    if (all) {
        port = 1;
        code = PORT_QSFP_PAGE_LOW;
    } else if (q.physical_port == 0) {
        code = PORT_QSFP_PAGE_LOW;
    }
    cage_s* c = cage_of(card, port);
    if (!c || code > PORT_QSFP_PAGE_LOW) {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
        rsp.set(r);
        return;
    }
    memcpy(r.data, code == PORT_QSFP_PAGE_LOW ? c->lower.data() : c->upper[code].data(), 128);
    const std::string fault = card.str("qsfp_walk");
    // Lower page, then upper pages 0-3; then the next cage (walk over all).
    uint8_t next_port = port, next_code = code == PORT_QSFP_PAGE_LOW ? 0 : static_cast<uint8_t>(code + 1);
    if (code == 3) {
        next_port = PORT_QSFP_WALK_END;
        if (fault == "endless") {
            next_port = port;
            next_code = 0;
        } else if (port < k_cages || fault == "third") {
            next_port = static_cast<uint8_t>(port + 1);
            next_code = PORT_QSFP_PAGE_LOW;
        }
    }
    if (fault == "page5" && code == PORT_QSFP_PAGE_LOW) next_code = 5;
    r.next_port = next_port;
    r.next = next_code;
    rsp.set(r);
}

void eeprom_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_xcvr_eeprom_update_req_s>();
    cage_s* c = cage_of(card, q.physical_port);
    port_status_rsp_s r{};
    if (!c || q.bank >= k_banks || q.page >= k_pages) {
        r.status = sdk::SDK_RET_INVALID_ARG;
    } else {
        *image_byte(*c, q.bank, q.page, q.offset) = q.data;
    }
    rsp.set(r);
}

std::string walk_default(const emu::card_topology&) { return "normal"; }
std::string set_walk(emu::card_state&, const std::string& v) {
    return v == "normal" || v == "third" || v == "page5" || v == "endless" ? ""
                                                                          : "normal, third, page5 or endless";
}

}  // namespace

namespace emu::port {

void xcvr_block_fill(card_state& card, const port_s& p, port_info_get_rsp_s& r) {
    if (cage_s* c = cage_of(card, static_cast<uint8_t>(p.physical_port))) {
        memcpy(r.eeprom, c->lower.data(), 128);
        memcpy(r.eeprom + 128, c->upper[0].data(), 128);
    }
    const float copper = 0.0f, smf = 2.0f, aoc = 0.0f;
    memcpy(&r.copper_length_m, &copper, sizeof(float));
    memcpy(&r.smf_length_km, &smf, sizeof(float));
    memcpy(&r.aoc_length_m, &aoc, sizeof(float));
    r.om1_length_m = 0;
    r.om2_length_m = 0;
    r.om3_length_m = 70;
    r.om4_length_m = 100;
    r.om5_length_m = 150;
    r.dom_valid = p.dom_valid ? 1 : 0;
    const float thresholds[PORT_XCVR_THRESHOLDS] = {13.0f, 3.0f, 12.0f, 4.0f, 4.0f, -8.0f,
                                                    3.5f,  -7.5f, 4.0f, -10.0f, 3.5f, -9.5f};
    memcpy(r.thresholds, thresholds, sizeof(thresholds));
    for (size_t l = 0; l < PORT_XCVR_LANES; l++) {
        port_xcvr_lane_s lane{};
        lane.rx_los = l >= 4 ? 1 : 0;
        lane.tx_bias_ma = 7.5f + static_cast<float>(l);
        lane.tx_power_dbm = 1.25f;
        lane.rx_power_dbm = -2.5f;
        memcpy(&r.lanes[l], &lane, sizeof(lane));
    }
}

int xcvr_field_set(card_state& card, port_s& p, const std::string& name, const std::string& value) {
    if (name == "dom") {
        if (value != "0" && value != "1") return 0;
        p.dom_valid = value == "1";
        return 1;
    }
    if (name.compare(0, 2, "ee") != 0 || name.size() < 3 || name.size() > 5) return -1;
    char* end = nullptr;
    const unsigned long off = strtoul(name.c_str() + 2, &end, 10);
    if (*end || off > 255 || value.empty() || value.size() % 2 || off + value.size() / 2 > 256) return 0;
    cage_s* c = cage_of(card, static_cast<uint8_t>(p.physical_port));
    if (!c) return 0;
    for (size_t i = 0; i < value.size(); i += 2) {
        unsigned b;
        char tail;
        if (sscanf(value.substr(i, 2).c_str(), "%2x%c", &b, &tail) != 1) return 0;
        *image_byte(*c, 0, 0, static_cast<uint8_t>(off + i / 2)) = static_cast<uint8_t>(b);
    }
    return 1;
}

}  // namespace emu::port

EMU_MSG_HANDLER(k_port_qsfp_get_msg, qsfp_get);
EMU_MSG_HANDLER(k_port_debug_xcvr_eeprom_update_msg, eeprom_update);
EMU_STATE_KEY("qsfp_walk", walk_default, set_walk);
