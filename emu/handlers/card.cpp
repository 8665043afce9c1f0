// The card's device identity and health monitor (device service, endpoint
// 19) and device role (PCIe service, endpoint 11), answered from settable
// per-card state:
//
//   cardemu ctl set 1 generation_id 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0
//   cardemu ctl set 0 mac 00:11:22:33:44:55
//   cardemu ctl set 0 fw_running 3
//   cardemu ctl set 0 health_monitor 0        (HEALTH_MONITOR 0/1 sets it too)
//   cardemu ctl set 0 card_reset_word 1       CARD_RESET's reply: asks for another cycle
//
// CARD_RESET and CPLD_RELOAD are counted in the card's reset_cycle_s; the
// host's remove and rescan (emu/pcie.cpp) do the rest of a reset cycle.
//
// Text keys take up to the field's full width, so a field without its NUL can
// be served. The serial number is the card's VPD serial ("serial" key); the
// card id follows it unless "card_id" is set.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardmsg/jvx_card_reset_msg.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_env_msg.h"
#include "emu/emu.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

// Defaults a freshly reset card reports.
std::string default_mac(const emu::card_topology& t) {
    // The fifth byte is the card index plus one, cut to a byte, so card 0 gets 02:4b:56:a0:01:00
    // and card 1 gets 02:4b:56:a0:02:00; the 18 bytes hold the 17 characters and the NUL.
    char b[18];
    snprintf(b, sizeof(b), "02:4b:56:a0:%02x:00", (t.index + 1) & 0xff);
    return b;
}

std::string default_generation_id(const emu::card_topology& t) {
    // The 37 bytes hold the 36 characters and the NUL. The last group ends in six hexadecimal
    // digits of 0x1000 plus the index, so card 2 ends in c7e2b0001002. Each card thus gets its own
    // default, and parse_uuid accepts it.
    char b[37];
    snprintf(b, sizeof(b), "5d3a9c71-6e2b-4f08-9a41-c7e2b0%06x", 0x1000 + t.index);
    return b;
}

// The default of card_id: an empty key fails parse_uuid at its length test, so device_info_get
// derives the card id from the serial.
std::string empty(const emu::card_topology&) { return ""; }
std::string product_name(const emu::card_topology&) { return "VELNOR 2x200GbE QSFP112 Adapter"; }
std::string sku(const emu::card_topology&) { return "KVX-VLN-400G"; }
std::string hw_revision(const emu::card_topology&) { return "A1"; }
std::string mfg_date(const emu::card_topology&) { return "1718236800"; }  // 2024-06-13
std::string vendor(const emu::card_topology&) { return "Korvex"; }
std::string asic_type(const emu::card_topology&) { return "5"; }  // ostrel
std::string fw_version(const emu::card_topology&) { return "1.0.0-1"; }
std::string reset_reason(const emu::card_topology&) { return "Power-on reset"; }
std::string fw_partition(const emu::card_topology&) { return "1"; }  // A
std::string p4_pipeline(const emu::card_topology&) { return "velnor"; }
std::string p4_program(const emu::card_topology&) { return "velnor_rdma"; }
std::string fw_image_side(const emu::card_topology&) { return "0"; }
std::string device_role(const emu::card_topology&) { return "1"; }
std::string health_monitor_on(const emu::card_topology&) { return "1"; }

// UUID text (8-4-4-4-12 hexadecimal digits) -> 16 bytes.
bool parse_uuid(const std::string& text, uint8_t out[16]) {
    // Dashes sit at 8, 13, 18 and 23, and every group has an even number of digits. A pair
    // therefore never straddles a dash, and text[i + 1] stays inside the 36 characters. Bytes are
    // stored as they parse, so on a failure the earlier ones stay in out.
    if (text.size() != 36) return false;
    int n = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != '-') return false;
            continue;
        }
        if (!isxdigit(static_cast<unsigned char>(text[i])) || !isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            return false;
        }
        out[n++] = static_cast<uint8_t>(strtoul(text.substr(i, 2).c_str(), nullptr, 16));
        i += 2;
    }
    return n == 16;
}

bool parse_number(const std::string& text, uint64_t max) {
    char* end = nullptr;
    errno = 0;
    // Base 0 takes decimal, 0x hexadecimal and leading-0 octal. The '-' test is needed because
    // strtoull accepts a minus sign and wraps it to a large value. errno catches values past
    // unsigned long long. For example, "0x100" against max 0xff is refused.
    unsigned long long v = strtoull(text.c_str(), &end, 0);
    return !text.empty() && !*end && !errno && v <= max && text[0] != '-';
}

std::string set_mac(emu::card_state&, const std::string& v) {
    uint8_t b[6];
    // b is only a check buffer; the key keeps the text, and device_info_get parses it again at
    // each request.
    return emu::parse_mac(v, b) ? "" : "a MAC address is six hexadecimal bytes aa:bb:cc:dd:ee:ff";
}

std::string set_uuid(emu::card_state&, const std::string& v) {
    uint8_t b[16];
    return parse_uuid(v, b) ? "" : "a UUID is 8-4-4-4-12 hexadecimal digits";
}

std::string set_card_id(emu::card_state& card, const std::string& v) {
    // An empty value is accepted and restores the serial-derived card id; anything else must be a
    // full UUID.
    return v.empty() ? "" : set_uuid(card, v);
}

std::string set_u8(emu::card_state&, const std::string& v) {
    return parse_number(v, 0xff) ? "" : "a number from 0 to 255";
}

std::string set_u32(emu::card_state&, const std::string& v) {
    return parse_number(v, 0xffffffffull) ? "" : "a number from 0 to 4294967295";
}

template <size_t N>
std::string set_text(emu::card_state&, const std::string& v) {
    // N is the width of the device_info_s field, so a value that passes always fits put_text's
    // copy.
    return v.size() <= N ? "" : "at most " + std::to_string(N) + " characters";
}

// Copies a text into its field; a text of the field's full width has no NUL.
template <size_t N>
void put_text(char (&field)[N], const std::string& v) {
    // At most N bytes are copied. A shorter text ends in a NUL only because the field was zeroed
    // first, as device_info_get does. A text of exactly N characters, such as 16 in a 16-byte
    // field, gets none.
    memcpy(field, v.data(), v.size() < N ? v.size() : N);
}

void device_info_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    device_info_get_rsp_s r;
    // Zeroing the whole reply also zeroes padding and every field a key leaves short or unparsed.
    memset(&r, 0, sizeof(r));
    device_info_s& d = r.info;
    const std::string& serial = card.str("serial");
    // When card_id is not a UUID, the id becomes 0x42 0x42 followed by up to 14 serial characters
    // and zeros. A serial "ABC" gives 42 42 41 42 43 and then eleven zero bytes.
    if (!parse_uuid(card.str("card_id"), d.card_id)) {
        // What the host derives as the card UUID: 0x42 0x42 and the serial's characters.
        d.card_id[0] = d.card_id[1] = 0x42;
        memcpy(d.card_id + 2, serial.data(), serial.size() < 14 ? serial.size() : 14);
    }
    // When the key does not parse, parse_mac leaves fru_mac as the zeros set above.
    emu::parse_mac(card.str("mac"), d.fru_mac);
    put_text(d.product_name, card.str("product_name"));
    put_text(d.sku, card.str("sku"));
    put_text(d.serial_num, serial);
    put_text(d.hw_revision, card.str("hw_revision"));
    put_text(d.mfg_date, card.str("mfg_date"));
    put_text(d.vendor_name, card.str("vendor"));
    // num's value is cut to a byte here; set_u8 keeps settable values within 0 to 255.
    d.asic_type = static_cast<uint8_t>(card.num("asic_type"));
    put_text(d.fw_version, card.str("fw_version"));
    parse_uuid(card.str("generation_id"), d.generation_id);
    put_text(d.reset_reason, card.str("reset_reason"));
    d.cur_fw_partition = static_cast<uint8_t>(card.num("fw_running"));
    d.next_fw_partition = static_cast<uint8_t>(card.num("fw_next"));
    put_text(d.p4_pipeline, card.str("p4_pipeline"));
    put_text(d.p4_program, card.str("p4_program"));
    d.fw_image_side = static_cast<uint8_t>(card.num("fw_image_side"));
    rsp.set(r);
}

void device_role_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    // The first field is sent as 0, the second carries the device_role key.
    device_role_get_rsp_s r{0, static_cast<uint32_t>(card.num("device_role"))};
    rsp.set(r);
}

std::string set_flag(emu::card_state&, const std::string& v) { return v == "0" || v == "1" ? "" : "0 or 1"; }

// One request byte: 0 disable, 1 enable, 2 read; the reply carries the state.
void health_monitor(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    health_monitor_rsp_s r{};
    // A request of any other length gives op 0xff, which matches none of the three ops. It is
    // answered with SDK_RET_INVALID_ARG and the current state.
    const uint8_t op = req.len == sizeof(health_monitor_req_s) ? req.as<health_monitor_req_s>().op : 0xff;
    if (op == HEALTH_MONITOR_DISABLE || op == HEALTH_MONITOR_ENABLE) {
        // The request stores the key itself, so a later `cardemu ctl` read or READ request sees
        // the change.
        card.kv["health_monitor"] = op == HEALTH_MONITOR_ENABLE ? "1" : "0";
    } else if (op != HEALTH_MONITOR_READ) {
        r.status = sdk::SDK_RET_INVALID_ARG;
    }
    // The reply reports the state after any change made above.
    r.enabled = card.str("health_monitor") == "1";
    rsp.set(r);
}

void reset_requested(emu::card_state& card, const emu::request& req) {
    // The host's remove and rescan read these counts and clear them once the card is back.
    auto& cycle = card.get<emu::reset_cycle_s>();
    cycle.resets++;
    // Only the last delay is kept: requests with delays 5 and then 2 leave resets at 2 and delay
    // at 2. A payload shorter than card_reset_req_s reads its missing bytes as zero.
    cycle.delay = req.as<card_reset_req_s>().delay_s;
}

void card_reset(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    reset_requested(card, req);
    // The reply word comes straight from card_reset_word, default 0. It does not change how the
    // request is counted.
    rsp.set(card_reset_rsp_s{static_cast<uint32_t>(card.num("card_reset_word"))});
}

void cpld_reload(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    reset_requested(card, req);
    // CPLD_RELOAD is counted like CARD_RESET but always answers SDK_RET_OK.
    rsp.set(cpld_reload_rsp_s{sdk::SDK_RET_OK});
}

std::string zero(const emu::card_topology&) { return "0"; }

}  // namespace

EMU_MSG_HANDLER(k_device_info_get_msg, device_info_get);
EMU_MSG_HANDLER(k_card_reset_msg, card_reset);
EMU_MSG_HANDLER(k_cpld_reload_msg, cpld_reload);
EMU_MSG_HANDLER(k_health_monitor_msg, health_monitor);
EMU_MSG_HANDLER(k_device_role_get_msg, device_role_get);

// Values are kept as text and parsed again at each request. A setter only decides whether `cardemu
// ctl set` accepts a value.
EMU_STATE_KEY("mac", default_mac, set_mac);
EMU_STATE_KEY("generation_id", default_generation_id, set_uuid);
EMU_STATE_KEY("card_id", empty, set_card_id);
EMU_STATE_KEY("product_name", product_name, set_text<sizeof(device_info_s::product_name)>);
EMU_STATE_KEY("sku", sku, set_text<sizeof(device_info_s::sku)>);
EMU_STATE_KEY("hw_revision", hw_revision, set_text<sizeof(device_info_s::hw_revision)>);
EMU_STATE_KEY("mfg_date", mfg_date, set_text<sizeof(device_info_s::mfg_date)>);
EMU_STATE_KEY("vendor", vendor, set_text<sizeof(device_info_s::vendor_name)>);
EMU_STATE_KEY("asic_type", asic_type, set_u8);
EMU_STATE_KEY("fw_version", fw_version, set_text<sizeof(device_info_s::fw_version)>);
EMU_STATE_KEY("reset_reason", reset_reason, set_text<sizeof(device_info_s::reset_reason)>);
EMU_STATE_KEY("fw_running", fw_partition, set_u8);
EMU_STATE_KEY("fw_next", fw_partition, set_u8);
EMU_STATE_KEY("p4_pipeline", p4_pipeline, set_text<sizeof(device_info_s::p4_pipeline)>);
EMU_STATE_KEY("p4_program", p4_program, set_text<sizeof(device_info_s::p4_program)>);
EMU_STATE_KEY("fw_image_side", fw_image_side, set_u8);
EMU_STATE_KEY("device_role", device_role, set_u32);
EMU_STATE_KEY("health_monitor", health_monitor_on, set_flag);
EMU_STATE_KEY("card_reset_word", zero, set_u32);

bool emu::parse_mac(const std::string& text, uint8_t out[6]) {
    unsigned b[6];
    char tail;
    // The text must be exactly 17 characters, and the trailing %c makes sscanf return 7 when
    // anything follows the sixth byte, so only an exact six-byte form counts 6.
    if (text.size() != 17 ||
        sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6) {
        return false;
    }
    // out is written only after all six bytes have parsed, so a failure leaves it untouched.
    for (int i = 0; i < 6; i++) out[i] = static_cast<uint8_t>(b[i]);
    return true;
}
