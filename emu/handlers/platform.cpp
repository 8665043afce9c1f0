// The card's platform services: the board (endpoint 6: FRU, CPLD, LEDs,
// sensors, reset events), the QSFP modules (endpoint 7), and the SerDes bus
// behind the /dev/sbusN nodes and the rings' control/data register.
//
//   cardemu ctl set 0 cpld_id 0x3b
//   cardemu ctl set 0 reset_events 0x2020
//   cardemu ctl set 0 qsfp_present 0x1      (bit 0 = port 1, bit 1 = port 2)
//   cardemu ctl set 0 cpld_space 512        CPLD register bytes CPLD_REGISTER_GET gives (endpoint 4)
//   cardemu ctl set 0 cpld_chunk 256        register bytes per reply
//   cardemu ctl set 0 cpld_endless 1        the more flag never clears
//
// QSFP modules sit on ports 1 and 2 (the card counts from 1). Each has a
// lower page (bytes 0-127, byte 127 the page select) and upper pages 0-7
// (module bytes 128-255 of the selected page). A read or write continues
// linearly: module byte 128 + 128 * k + i is byte 128 + i of page
// (select + k). Upper page 0 is an SFF-8636 page 0 of a short-reach module;
// in upper pages 1 to 7, byte 128 + i of page P holds (P << 5) ^ i. The lower
// page holds its offset in every byte but 0 (identifier 0x11), 1 (revision)
// and 127.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_env_msg.h"
#include "cardmsg/pal_ipc_msg.h"
#include "emu/emu.h"
#include "sdk/platform/pal/src/ostrel/sbus.h"

namespace {

// ---- board (endpoint 6) ----

constexpr size_t FRU_IMAGE_SIZE = 1024;

struct board_state_s {
    uint8_t cpld_regs[256] = {};
    uint8_t system_led[256] = {};
    uint8_t card_status = 0;
    uint8_t fw_version[4] = {};
    uint32_t fwsel = 0;
};

std::string default_cpld_id(const emu::card_topology&) { return "0x39"; }
std::string default_cpld_rev(const emu::card_topology&) { return "0x12"; }
std::string default_reset_events(const emu::card_topology&) { return "0x400000"; }  // cold boot
std::string default_qsfp_present(const emu::card_topology&) { return "0x3"; }

EMU_STATE_KEY("cpld_id", default_cpld_id);
EMU_STATE_KEY("cpld_rev", default_cpld_rev);
EMU_STATE_KEY("reset_events", default_reset_events);
EMU_STATE_KEY("qsfp_present", default_qsfp_present);

pal_ipc_board_msg_s board_reply(uint32_t value) {
    pal_ipc_board_msg_s m;
    memset(&m, 0, sizeof(m));
    m.value = value;
    return m;
}

// The FRU image: maker and serial number up front, a pattern after them.
std::vector<uint8_t> fru_image(const emu::card_state& card) {
    std::vector<uint8_t> img(FRU_IMAGE_SIZE);
    for (size_t i = 0; i < img.size(); i++) img[i] = static_cast<uint8_t>(i ^ 0x5a);
    memcpy(img.data(), "KORVEX", 6);
    const std::string& serial = card.str("serial");
    memcpy(img.data() + 16, serial.data(), std::min<size_t>(serial.size(), 16));
    return img;
}

void fru_read(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    uint32_t offset = req.as<uint32_t>();
    pal_ipc_fru_rsp_s out;
    memset(&out, 0xff, sizeof(out));
    out.status = 0;
    std::vector<uint8_t> img = fru_image(card);
    for (uint32_t i = 0; i < PAL_IPC_FRU_SIZE && offset + i < img.size(); i++) out.data[i] = img[offset + i];
    rsp.set(out);
}

void get_system_led(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    rsp.set(board_reply(card.get<board_state_s>().system_led[0]));
}

void set_system_led(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto m = req.as<pal_ipc_board_msg_s>();
    card.get<board_state_s>().system_led[m.arg[0]] = m.arg[1];
    rsp.set(board_reply(0));
}

void set_card_status(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    card.get<board_state_s>().card_status = req.as<pal_ipc_board_msg_s>().arg[0];
    rsp.set(board_reply(0));
}

void write_fw_ver(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto m = req.as<pal_ipc_board_msg_s>();
    memcpy(card.get<board_state_s>().fw_version, m.arg, sizeof(m.arg));
    rsp.set(board_reply(0));
}

void cpld_rev(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    rsp.set(board_reply(static_cast<uint32_t>(card.num("cpld_rev"))));
}
void cpld_id(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    rsp.set(board_reply(static_cast<uint32_t>(card.num("cpld_id"))));
}
void cpld_minor_rev(emu::card_state&, const emu::request&, emu::reply& rsp) { rsp.set(board_reply(3)); }
void cpld_boot_status(emu::card_state&, const emu::request&, emu::reply& rsp) { rsp.set(board_reply(1)); }
void get_rst_cause(emu::card_state&, const emu::request&, emu::reply& rsp) { rsp.set(board_reply(0)); }
void get_rst_event(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    rsp.set(board_reply(static_cast<uint32_t>(card.num("reset_events"))));
}

void get_cpld_reg(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    uint8_t reg = req.as<pal_ipc_board_msg_s>().arg[0];
    rsp.set(board_reply(static_cast<uint32_t>(card.get<board_state_s>().cpld_regs[reg]) << 8));
}

void set_cpld_reg(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto m = req.as<pal_ipc_board_msg_s>();
    card.get<board_state_s>().cpld_regs[m.arg[0]] = m.arg[1];
    rsp.set(board_reply(0));
}

void fwsel(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    card.get<board_state_s>().fwsel = req.as<uint32_t>();
    rsp.data.assign(PAL_IPC_FWSEL_RSP_LEN, 0);
}

// pin, pout1, pout2 (mW), vin, vout1, vout2 (mV), board, die and trip
// temperatures (degrees C).
void sensor(emu::card_state&, const emu::request& req, emu::reply& rsp) {
    static const uint32_t values[] = {45000, 18000, 17500, 12000, 850, 900, 41, 63, 120};
    rsp.set(pal_ipc_sensor_rsp_s{0, 0, values[req.opcode - PAL_IPC_OP_SENSOR_FIRST]});
}

// CPLD_REGISTER_GET on endpoint 4: the register space in chunks. The first
// 256 bytes are the board's CPLD registers, the rest a pattern.
void cpld_register_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const uint64_t space = card.num("cpld_space");
    const bool endless = card.str("cpld_endless") == "1";
    const uint16_t offset = req.as<cpld_register_get_req_s>().offset;
    uint64_t n = std::min<uint64_t>(card.num("cpld_chunk"), CPLD_REGISTER_DATA_MAX);
    if (!endless) n = offset < space ? std::min<uint64_t>(n, space - offset) : 0;
    cpld_register_get_rsp_s r{};
    const auto& regs = card.get<board_state_s>().cpld_regs;
    for (uint64_t i = 0; i < n; i++) {
        const uint64_t reg = offset + i;
        r.data[i] = reg < sizeof(regs) ? regs[reg] : static_cast<uint8_t>(reg * 13 + card.topo.index);
    }
    r.count = static_cast<uint16_t>(n);
    r.flags = endless || offset + n < space ? CPLD_REGISTER_FLAG_MORE : 0;
    // The reply is as long as its data: 7 bytes of head, at least 8 in all.
    rsp.set(r);
    rsp.data.resize(std::max<size_t>(CPLD_REGISTER_RSP_MIN, offsetof(cpld_register_get_rsp_s, data) + n));
}

std::string default_cpld_space(const emu::card_topology&) { return "256"; }
std::string default_cpld_chunk(const emu::card_topology&) { return std::to_string(CPLD_REGISTER_DATA_MAX); }
std::string zero_text(const emu::card_topology&) { return "0"; }

EMU_STATE_KEY("cpld_space", default_cpld_space);
EMU_STATE_KEY("cpld_chunk", default_cpld_chunk);
EMU_STATE_KEY("cpld_endless", zero_text);

EMU_MSG_HANDLER(k_cpld_register_get_msg, cpld_register_get);
EMU_MSG_HANDLER(k_pal_fru_read_msg, fru_read);
EMU_MSG_HANDLER(k_pal_get_system_led_msg, get_system_led);
EMU_MSG_HANDLER(k_pal_set_system_led_msg, set_system_led);
EMU_MSG_HANDLER(k_pal_set_card_status_msg, set_card_status);
EMU_MSG_HANDLER(k_pal_write_fw_ver_msg, write_fw_ver);
EMU_MSG_HANDLER(k_pal_cpld_rev_msg, cpld_rev);
EMU_MSG_HANDLER(k_pal_cpld_id_msg, cpld_id);
EMU_MSG_HANDLER(k_pal_cpld_minor_rev_msg, cpld_minor_rev);
EMU_MSG_HANDLER(k_pal_cpld_boot_status_msg, cpld_boot_status);
EMU_MSG_HANDLER(k_pal_get_rst_cause_msg, get_rst_cause);
EMU_MSG_HANDLER(k_pal_get_rst_event_msg, get_rst_event);
EMU_MSG_HANDLER(k_pal_get_cpld_reg_msg, get_cpld_reg);
EMU_MSG_HANDLER(k_pal_set_cpld_reg_msg, set_cpld_reg);
EMU_MSG_HANDLER(k_pal_fwsel_msg, fwsel);
EMU_MSG_HANDLER(k_pal_sensor_msgs[0], sensor);
EMU_MSG_HANDLER(k_pal_sensor_msgs[1], sensor);
EMU_MSG_HANDLER(k_pal_sensor_msgs[2], sensor);
EMU_MSG_HANDLER(k_pal_sensor_msgs[3], sensor);
EMU_MSG_HANDLER(k_pal_sensor_msgs[4], sensor);
EMU_MSG_HANDLER(k_pal_sensor_msgs[5], sensor);
EMU_MSG_HANDLER(k_pal_sensor_msgs[6], sensor);
EMU_MSG_HANDLER(k_pal_sensor_msgs[7], sensor);
EMU_MSG_HANDLER(k_pal_sensor_msgs[8], sensor);

// ---- QSFP modules (endpoint 7) ----

constexpr uint32_t QSFP_PORTS = 2;
constexpr uint32_t QSFP_PAGES = 8;
constexpr uint32_t QSFP_PAGE_SEL = 127;
constexpr uint32_t QSFP_STATUS_ERR = 2;

struct qsfp_module_s {
    uint8_t lower[128];
    uint8_t upper[QSFP_PAGES][128];
    bool in_reset = false;
    bool low_power = false;
    bool powered = true;
    bool intr_pending = false;
    uint8_t led[2] = {};
    uint8_t temperature = 0;
    uint8_t link_status = 0;
};

struct qsfp_state_s {
    qsfp_module_s module[QSFP_PORTS];
};

void qsfp_text(uint8_t* page, size_t off, size_t width, const std::string& s) {
    memset(page + off - 128, ' ', width);
    memcpy(page + off - 128, s.data(), std::min(width, s.size()));
}

void qsfp_init(emu::card_state& card) {
    auto& st = card.get<qsfp_state_s>();
    for (uint32_t p = 0; p < QSFP_PORTS; p++) {
        qsfp_module_s& m = st.module[p];
        m = qsfp_module_s{};
        for (uint32_t i = 0; i < 128; i++) m.lower[i] = static_cast<uint8_t>(i);
        m.lower[0] = 0x11;
        m.lower[1] = 0x08;
        m.lower[QSFP_PAGE_SEL] = 0;
        for (uint32_t pg = 1; pg < QSFP_PAGES; pg++) {
            for (uint32_t i = 0; i < 128; i++) m.upper[pg][i] = static_cast<uint8_t>((pg << 5) ^ i);
        }
        uint8_t* p0 = m.upper[0];
        memset(p0, 0, 128);
        p0[0] = 0x11;    // identifier: QSFP28
        p0[2] = 0x0c;    // connector: MPO
        p0[19] = 0x40;   // transmitter technology: 850 nm VCSEL
        qsfp_text(p0, 148, 16, "KORVEX");
        qsfp_text(p0, 168, 16, "KVX-QSFP-SR4");
        char serial[17];
        snprintf(serial, sizeof(serial), "KVXQ%02d%010u", card.topo.index, p + 1);
        qsfp_text(p0, 196, 16, serial);
        qsfp_text(p0, 212, 8, "240613");
    }
}
EMU_CARD_INIT(qsfp_init);

// The module on the request's port, or null (no such port, or no module).
qsfp_module_s* qsfp_module(emu::card_state& card, const pal_ipc_qsfp_msg_s& m) {
    if (m.port < 1 || m.port > QSFP_PORTS || !(card.num("qsfp_present") & (1u << (m.port - 1)))) return nullptr;
    return &card.get<qsfp_state_s>().module[m.port - 1];
}

// Module byte at a linear module offset; pages past the last read as 0xFF.
uint8_t* qsfp_byte(qsfp_module_s& m, uint32_t offset) {
    if (offset < 128) return &m.lower[offset];
    uint32_t page = m.lower[QSFP_PAGE_SEL] + (offset - 128) / 128;
    return page < QSFP_PAGES ? &m.upper[page][(offset - 128) % 128] : nullptr;
}

// Status, port, value: what a query or an action answers.
void qsfp_reply(emu::reply& rsp, uint32_t status, uint32_t value) {
    const uint32_t words[3] = {status, 0, value};
    rsp.set(words);
}

// Queries and actions that answer a value: the module must be there.
template <uint32_t (*fn)(qsfp_module_s&)>
void qsfp_query(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    qsfp_module_s* m = qsfp_module(card, req.as<pal_ipc_qsfp_msg_s>());
    if (!m) return qsfp_reply(rsp, QSFP_STATUS_ERR, 0);
    qsfp_reply(rsp, 0, fn(*m));
}

void qsfp_present(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    qsfp_reply(rsp, 0, qsfp_module(card, req.as<pal_ipc_qsfp_msg_s>()) ? 1 : 0);
}

// Actions answer 0 once done.
template <bool qsfp_module_s::*flag, bool value>
uint32_t qsfp_set(qsfp_module_s& m) {
    m.*flag = value;
    return 0;
}
template <bool qsfp_module_s::*flag>
uint32_t qsfp_get(qsfp_module_s& m) {
    return m.*flag ? 1 : 0;
}
uint32_t qsfp_power_failure(qsfp_module_s&) { return 0; }
uint32_t qsfp_power_ctrl(qsfp_module_s&) { return 1; }

void qsfp_set_led(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto in = req.as<pal_ipc_qsfp_msg_s>();
    qsfp_module_s* m = qsfp_module(card, in);
    if (!m) return qsfp_reply(rsp, QSFP_STATUS_ERR, 0);
    memcpy(m->led, in.req.data, 2);
    qsfp_reply(rsp, 0, 0);
}

void qsfp_temp(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto in = req.as<pal_ipc_qsfp_msg_s>();
    qsfp_module_s* m = qsfp_module(card, in);
    if (!m) return qsfp_reply(rsp, QSFP_STATUS_ERR, 0);
    m->temperature = in.req.data[0];
    qsfp_reply(rsp, 0, 0);
}

void qsfp_link_status(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto in = req.as<pal_ipc_qsfp_msg_s>();
    qsfp_module_s* m = qsfp_module(card, in);
    if (!m) return qsfp_reply(rsp, QSFP_STATUS_ERR, 0);
    m->link_status = in.req.data[0];
    qsfp_reply(rsp, 0, 0);
}

// One piece of a module read: at most 512 bytes from where the host says it
// is, status 1 while more remains.
void qsfp_read(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto in = req.as<pal_ipc_qsfp_msg_s>();
    qsfp_module_s* m = qsfp_module(card, in);
    if (!m || in.status > in.req.size) return qsfp_reply(rsp, QSFP_STATUS_ERR, 0);
    uint32_t n = std::min(in.req.size - in.status, PAL_IPC_QSFP_DATA_MAX);
    pal_ipc_qsfp_msg_s out;
    memset(&out, 0, sizeof(out));
    out.status = in.status + n < in.req.size ? PAL_IPC_QSFP_STATUS_MORE : 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t* b = qsfp_byte(*m, in.req.offset + in.status + i);
        out.rsp_data[i] = b ? *b : 0xff;
    }
    rsp.data.assign(reinterpret_cast<uint8_t*>(&out),
                    reinterpret_cast<uint8_t*>(&out) + PAL_IPC_QSFP_RSP_HDR + n);
}

void qsfp_write(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto in = req.as<pal_ipc_qsfp_msg_s>();
    qsfp_module_s* m = qsfp_module(card, in);
    if (!m || in.req.size > PAL_IPC_QSFP_WRITE_MAX) return qsfp_reply(rsp, QSFP_STATUS_ERR, 0);
    for (uint32_t i = 0; i < in.req.size; i++) {
        // The page select changes where the bytes after it land.
        if (uint8_t* b = qsfp_byte(*m, in.req.offset + i)) *b = in.req.data[i];
    }
    qsfp_reply(rsp, 0, 0);
}

EMU_MSG_HANDLER(k_pal_qsfp_present_msg, qsfp_present);
EMU_MSG_HANDLER(k_pal_qsfp_is_reset_msg, qsfp_query<qsfp_get<&qsfp_module_s::in_reset>>);
EMU_MSG_HANDLER(k_pal_qsfp_set_port_msg, (qsfp_query<qsfp_set<&qsfp_module_s::in_reset, false>>));
EMU_MSG_HANDLER(k_pal_qsfp_reset_port_msg, (qsfp_query<qsfp_set<&qsfp_module_s::in_reset, true>>));
EMU_MSG_HANDLER(k_pal_qsfp_set_lpmode_msg, (qsfp_query<qsfp_set<&qsfp_module_s::low_power, true>>));
EMU_MSG_HANDLER(k_pal_qsfp_reset_lpmode_msg,
            (qsfp_query<qsfp_set<&qsfp_module_s::low_power, false>>));
EMU_MSG_HANDLER(k_pal_qsfp_set_led_msg, qsfp_set_led);
EMU_MSG_HANDLER(k_pal_qsfp_read_msg, qsfp_read);
EMU_MSG_HANDLER(k_pal_qsfp_write_msg, qsfp_write);
EMU_MSG_HANDLER(k_pal_qsfp_dom_read_msg, qsfp_read);
EMU_MSG_HANDLER(k_pal_qsfp_temp_msg, qsfp_temp);
EMU_MSG_HANDLER(k_pal_qsfp_link_status_msg, qsfp_link_status);
EMU_MSG_HANDLER(k_pal_qsfp_power_on_msg, (qsfp_query<qsfp_set<&qsfp_module_s::powered, true>>));
EMU_MSG_HANDLER(k_pal_qsfp_power_off_msg, (qsfp_query<qsfp_set<&qsfp_module_s::powered, false>>));
EMU_MSG_HANDLER(k_pal_qsfp_powered_up_msg, qsfp_query<qsfp_get<&qsfp_module_s::powered>>);
EMU_MSG_HANDLER(k_pal_qsfp_power_failure_msg, qsfp_query<qsfp_power_failure>);
EMU_MSG_HANDLER(k_pal_qsfp_power_ctrl_msg, qsfp_query<qsfp_power_ctrl>);
EMU_MSG_HANDLER(k_pal_qsfp_intr_pending_msg, qsfp_query<qsfp_get<&qsfp_module_s::intr_pending>>);
EMU_MSG_HANDLER(k_pal_qsfp_intr_clear_msg,
            (qsfp_query<qsfp_set<&qsfp_module_s::intr_pending, false>>));

// ---- SerDes bus ----

// Registers of the SerDes-bus receivers, by ring: what the /dev/sbusN nodes
// and the rings' control/data register reach.
struct sbus_state_s {
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> regs;  // (ring, receiver, register)
};

bool sbus_record(const emu::request& req, emu::reply& rsp, pal_sbus_ioctl_s* rec) {
    if (req.len != sizeof(*rec) || req.endpoint >= PAL_SBUS_RINGS) {
        rsp.err = EINVAL;
        return false;
    }
    *rec = req.as<pal_sbus_ioctl_s>();
    return true;
}

void sbus_reset_receiver(sbus_state_s& st, uint32_t ring, uint32_t receiver) {
    for (auto it = st.regs.begin(); it != st.regs.end();) {
        it = std::get<0>(it->first) == ring && std::get<1>(it->first) == receiver ? st.regs.erase(it) : std::next(it);
    }
}

void sbus_read(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    pal_sbus_ioctl_s rec;
    if (!sbus_record(req, rsp, &rec)) return;
    rec.value = card.get<sbus_state_s>().regs[{req.endpoint, rec.sbus_addr, rec.reg}];
    rsp.set(rec);
}

void sbus_write(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    pal_sbus_ioctl_s rec;
    if (!sbus_record(req, rsp, &rec)) return;
    card.get<sbus_state_s>().regs[{req.endpoint, rec.sbus_addr, rec.reg}] = rec.value;
    rsp.set(rec);
}

void sbus_reset(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    pal_sbus_ioctl_s rec;
    if (!sbus_record(req, rsp, &rec)) return;
    sbus_reset_receiver(card.get<sbus_state_s>(), req.endpoint, rec.sbus_addr);
    rsp.set(rec);
}

EMU_SBUS_HANDLER(PAL_SBUS_IOCTL_READ, sbus_read);
EMU_SBUS_HANDLER(PAL_SBUS_IOCTL_WRITE, sbus_write);
EMU_SBUS_HANDLER(PAL_SBUS_IOCTL_RESET, sbus_reset);

// The rings' control/data register, one register for both: a control word
// (command in bits 16-23, register in 8-15, receiver in 0-7) either loads the
// receiver's register into it (read, 0x22) or announces that the next write
// is data (write 0x21, reset 0x20). Rings 0 to 2 share the register at
// 0x10680000; it reaches ring 0's receivers. Ring 3 has its own.
constexpr uint64_t SBUS_CTL_RING0 = 0x10680000;
constexpr uint64_t SBUS_CTL_RING3 = 0x60340000;

struct sbus_ctl_state_s {
    uint32_t pending[2] = {};  // control word waiting for its data write; 0 for none
};

void sbus_ctl_write(emu::card_state& card, uint64_t pa, uint32_t value) {
    const uint32_t ring = pa == SBUS_CTL_RING3 ? 3 : 0;
    uint32_t& pending = card.get<sbus_ctl_state_s>().pending[ring ? 1 : 0];
    auto& st = card.get<sbus_state_s>();
    if (pending) {
        const uint32_t receiver = pending & 0xff, reg = (pending >> 8) & 0xff;
        if ((pending & 0xff0000) == 0x210000) st.regs[{ring, receiver, reg}] = value;
        if ((pending & 0xff0000) == 0x200000) sbus_reset_receiver(st, ring, receiver);
        pending = 0;
        emu::reg_write32(card, pa, value);
        return;
    }
    const uint32_t cmd = value & 0xff0000, receiver = value & 0xff, reg = (value >> 8) & 0xff;
    if (cmd == 0x220000) {
        emu::reg_write32(card, pa, st.regs[{ring, receiver, reg}]);
        return;
    }
    if (cmd == 0x210000 || cmd == 0x200000) pending = value;
    emu::reg_write32(card, pa, value);
}

EMU_REG_HOOK(SBUS_CTL_RING0, SBUS_CTL_RING0 + 3, sbus_ctl_write);
EMU_REG_HOOK(SBUS_CTL_RING3, SBUS_CTL_RING3 + 3, sbus_ctl_write);

}  // namespace
