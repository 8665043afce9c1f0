/*
 * Host-side requests to the card's platform service: board and CPLD registers, LEDs, reset causes,
 * sensors, firmware selection, FRU bytes and QSFP modules. Every request goes through
 * pal_ipc_send_msg on a channel each thread opens on first use; the request is written into a
 * buffer and the reply lands in that same buffer. The helpers for each family fill a zeroed
 * message, send it, refuse through pal_ipc_check_len any reply too short for the field they read,
 * then return the card's value or its status negated. Host-side failures are -2 when the channel
 * cannot be opened and -EPROTO when the exchange fails or the reply is short.
 */
#include "sdk/platform/pal/src/ipc/pal_ipc.h"

#include <errno.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "cardmsg/pal_ipc_msg.h"
#include "nic_ipc/card_channel.h"
#include "sdk/lib/logger/logger.h"
#include "sdk/platform/pal/src/ipc/x86_64/palx86.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

// Kept apart from PAL_IPC_ERR_EXCHANGE so a caller can tell a channel that never opened from a
// failed exchange.
constexpr int32_t PAL_IPC_ERR_OPEN = -2;
constexpr int32_t PAL_IPC_ERR_EXCHANGE = -EPROTO;  // -71

// One channel per thread, so requests from different threads never share a channel and need no
// lock; a close after a failure touches only the calling thread's channel.
thread_local card_channel_s g_pal_ipc_channel;

// The card's status word as the negative result the requests return.
int32_t pal_ipc_neg(uint32_t status) { return static_cast<int32_t>(0u - status); }

// One exchange of a platform request on the thread's channel (see
// pal_ipc_send_cmd).
int32_t pal_ipc_send_msg(const card_msg_s& msg, void* buffer, uint64_t request_length, uint64_t reply_capacity,
                         uint32_t* reply_errno) {
    // Opened on the thread's first request, or again after a failed exchange closed it; HYVO_BDF,
    // when set, picks the card in place of palx86ctx.card_bdf.
    if (!g_pal_ipc_channel.is_open) {
        const char* bdf = getenv("HYVO_BDF");
        if (card_channel_open(&g_pal_ipc_channel, bdf ? bdf : palx86ctx.card_bdf) != 0) {
            pal_log(SDK_TRACE_ERR, "pal ipc open failed");
            return PAL_IPC_ERR_OPEN;
        }
    }
    // The platform requests check the reply's length and status word
    // themselves, field by field, and the card's errno whatever
    // IGNORE_IPC_ERR says.
    const card_msg_result_s r =
        card_msg_exchange(&g_pal_ipc_channel, msg, buffer, request_length, buffer, reply_capacity,
                          {.rsp_min = 0, .strict = true});
    *reply_errno = r.card_err;
    // Fails both when the transfer itself fails (r.len negative) and when the card reports an
    // errno; the log shows whichever applies, and reply_errno already holds the card's errno in
    // both cases.
    if (!r.ok()) {
        pal_log(SDK_TRACE_ERR, "ipc send cmd failed ep:%d opcode:0x%x err:%d", static_cast<int>(msg.endpoint),
                msg.opcode, r.len < 0 ? static_cast<int>(r.len) : static_cast<int>(r.card_err));
        // A channel that failed may be left mid-message: the next request
        // opens a fresh one.
        if (r.len < 0) g_pal_ipc_channel.close();
        return PAL_IPC_ERR_EXCHANGE;
    }
    // What did not fit the buffer was dropped.
    return static_cast<int32_t>(std::min<int64_t>(r.len, static_cast<int64_t>(reply_capacity)));
}

// A reply that ends before the field the request reads would leave the
// request's own bytes there (the exchange uses one buffer): refuse it rather
// than read them as the card's answer.
int32_t pal_ipc_check_len(const card_msg_s& m, int32_t rc, uint32_t need) {
    // A negative rc passes through unchanged. Example: need 12 with rc 8 gives -71 and a log line,
    // while rc 16 comes back as 16.
    if (rc < 0 || static_cast<uint32_t>(rc) >= need) return rc;
    pal_log(SDK_TRACE_ERR, "pal ipc ep:%u opcode:0x%x reply of %d bytes, expected at least %u", m.endpoint, m.opcode,
            rc, need);
    return PAL_IPC_ERR_EXCHANGE;
}

// One board request (endpoint 6) in msg: 12 bytes out, 16 back, of which at
// least need must arrive.
int32_t pal_ipc_board_cmd(const card_msg_s& request, pal_ipc_board_msg_s* msg, uint32_t need, const char* fail_fmt) {
    // The request length is fixed at PAL_IPC_BOARD_REQ_LEN whatever the caller filled in; the
    // reply may use the whole structure.
    uint32_t err = 0;
    int32_t rc = pal_ipc_send_msg(request, msg, PAL_IPC_BOARD_REQ_LEN, sizeof(*msg), &err);
    rc = pal_ipc_check_len(request, rc, need);
    if (rc < 0) pal_log(SDK_TRACE_ERR, fail_fmt, rc);
    return rc;
}

// Minimum reply lengths handed to pal_ipc_check_len: 4 covers the status word, 12 reaches the end
// of the value.
constexpr uint32_t PAL_IPC_STATUS_LEN = 4;
constexpr uint32_t PAL_IPC_VALUE_LEN = 12;  // status, reserved, value

const char* const PAL_IPC_CPLD_FAIL = "pal ipc send cpld command failed to send err:%d";
const char* const PAL_IPC_RST_FAIL = "failed to GET_RESET_CAUSE command, err:%u";

// Board request whose answer is the status alone.
int32_t pal_ipc_board_status(const card_msg_s& request, const uint8_t (&args)[4], const char* fail_fmt) {
    // Zeroing first sends the reserved fields and unused argument bytes as 0.
    pal_ipc_board_msg_s msg;
    memset(&msg, 0, sizeof(msg));
    memcpy(msg.arg, args, sizeof(args));
    int32_t rc = pal_ipc_board_cmd(request, &msg, PAL_IPC_STATUS_LEN, fail_fmt);
    // Status 0 yields 0; status 5 yields -5.
    return rc < 0 ? rc : pal_ipc_neg(msg.status);
}

// Board request whose answer is the value, status not looked at.
int32_t pal_ipc_board_value(const card_msg_s& request, const char* fail_fmt) {
    pal_ipc_board_msg_s msg;
    memset(&msg, 0, sizeof(msg));
    // The status word is not looked at, so even when the card reports an error this returns
    // whatever value field the reply carried.
    int32_t rc = pal_ipc_board_cmd(request, &msg, PAL_IPC_VALUE_LEN, fail_fmt);
    return rc < 0 ? rc : static_cast<int32_t>(msg.value);
}

// CPLD query: the value into out, the negated status.
int32_t pal_ipc_cpld_value(const card_msg_s& request, uint32_t* out) {
    pal_ipc_board_msg_s msg;
    memset(&msg, 0, sizeof(msg));
    // *out is written whenever the exchange succeeded, even when the status is nonzero and the
    // return is negative.
    int32_t rc = pal_ipc_board_cmd(request, &msg, PAL_IPC_VALUE_LEN, PAL_IPC_CPLD_FAIL);
    if (rc < 0) return rc;
    *out = msg.value;
    return pal_ipc_neg(msg.status);
}

// index picks the sensor message from k_pal_sensor_msgs; the pal_ipc_c_read_* wrappers below pass
// 0 to 8. The request has no body, and the reply must fill all of rsp before value and status are
// used.
int32_t pal_ipc_sensor(uint32_t index, uint32_t* out) {
    const card_msg_s& request = k_pal_sensor_msgs[index];
    pal_ipc_sensor_rsp_s rsp;
    memset(&rsp, 0, sizeof(rsp));
    uint32_t err = 0;
    int32_t rc = pal_ipc_send_msg(request, &rsp, 0, sizeof(rsp), &err);
    rc = pal_ipc_check_len(request, rc, sizeof(rsp));
    if (rc < 0) {
        pal_log(SDK_TRACE_ERR, "pal ipc send sensor command failed to send err:%d", rc);
        return rc;
    }
    *out = rsp.value;
    return pal_ipc_neg(rsp.status);
}

// One QSFP request (endpoint 7) in msg: 240 bytes out, up to 520 back.
int32_t pal_ipc_qsfp_cmd(const card_msg_s& request, pal_ipc_qsfp_msg_s* msg, uint32_t need, const char* fail_fmt) {
    uint32_t err = 0;
    // The request length is fixed at PAL_IPC_QSFP_REQ_LEN; the reply may use the whole structure
    // before the need check.
    int32_t rc = pal_ipc_send_msg(request, msg, PAL_IPC_QSFP_REQ_LEN, sizeof(*msg), &err);
    rc = pal_ipc_check_len(request, rc, need);
    if (rc < 0) pal_log(SDK_TRACE_ERR, fail_fmt, rc);
    return rc;
}

void pal_ipc_qsfp_init(pal_ipc_qsfp_msg_s* msg, int32_t port) {
    // Every QSFP request starts zeroed with only the port set, so any field a request does not use
    // goes out as 0.
    memset(msg, 0, sizeof(*msg));
    msg->port = static_cast<uint32_t>(port);
}

// QSFP query: the value, or the negated status.
int32_t pal_ipc_qsfp_query(const card_msg_s& request, int32_t port, const char* fail_fmt) {
    pal_ipc_qsfp_msg_s msg;
    pal_ipc_qsfp_init(&msg, port);
    int32_t rc = pal_ipc_qsfp_cmd(request, &msg, PAL_IPC_VALUE_LEN, fail_fmt);
    if (rc < 0) return rc;
    // A nonzero status wins: status 2 gives -2 whatever value holds; status 0 returns req.value as
    // an int32.
    return msg.status ? pal_ipc_neg(msg.status) : static_cast<int32_t>(msg.req.value);
}

// QSFP request whose answer is the status alone; data (at most 212 bytes)
// goes from offset 28.
int32_t pal_ipc_qsfp_status(const card_msg_s& request, int32_t port, const uint8_t* data, uint32_t len,
                            const char* fail_fmt) {
    pal_ipc_qsfp_msg_s msg;
    pal_ipc_qsfp_init(&msg, port);
    // len bytes are copied as given; the callers in this file pass 1 or 2.
    memcpy(msg.req.data, data, len);
    int32_t rc = pal_ipc_qsfp_cmd(request, &msg, PAL_IPC_STATUS_LEN, fail_fmt);
    return rc < 0 ? rc : pal_ipc_neg(msg.status);
}

// Module bytes in a series of requests, each naming how many bytes already
// arrived; the card answers at most 512 per reply, status 1 while more
// follows. Each copy is bounded by what the reply carried and what is still
// missing, and a reply that adds nothing ends the read: asking again would
// ask the same forever.
int32_t pal_ipc_qsfp_read_cmd(const card_msg_s& request, uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry,
                              uint32_t port, const char* fail_fmt) {
    uint32_t done = 0;
    for (;;) {
        pal_ipc_qsfp_msg_s msg;
        pal_ipc_qsfp_init(&msg, static_cast<int32_t>(port));
        // On the request side the status field carries how many bytes have already arrived, so the
        // card knows where to go on.
        msg.status = done;
        msg.req.offset = offset;
        msg.req.size = size;
        msg.req.nretry = nretry;
        int32_t rc = pal_ipc_qsfp_cmd(request, &msg, PAL_IPC_STATUS_LEN, fail_fmt);
        if (rc < 0) return rc;
        // Any status above PAL_IPC_QSFP_STATUS_MORE is a card error: the whole buffer is set to
        // 0xff and that status is returned positive, unlike the negated statuses of the other
        // requests.
        if (msg.status > PAL_IPC_QSFP_STATUS_MORE) {
            memset(buffer, 0xff, size);
            return static_cast<int32_t>(msg.status);
        }
        // rc is the reply length; the data starts after PAL_IPC_QSFP_RSP_HDR bytes.
        uint32_t arrived = static_cast<uint32_t>(rc) > PAL_IPC_QSFP_RSP_HDR ? rc - PAL_IPC_QSFP_RSP_HDR : 0;
        // Example for size 600: the first reply brings 512 bytes with status 1 and done becomes
        // 512; the next request sends 512, its reply brings the rest, take is min(arrived, 512,
        // 88) = 88, done reaches 600 and that reply's status is returned.
        uint32_t take = std::min({arrived, PAL_IPC_QSFP_DATA_MAX, size - done});
        if (take == 0 && done < size) {
            pal_log(SDK_TRACE_ERR, "pal ipc qsfp read: reply without data at byte %u of %u, port %u", done, size,
                    port);
            memset(buffer, 0xff, size);
            return PAL_IPC_ERR_EXCHANGE;
        }
        memcpy(buffer + done, msg.rsp_data, take);
        done += take;
        if (done == size) return static_cast<int32_t>(msg.status);
        if (msg.status != PAL_IPC_QSFP_STATUS_MORE) return 0;
    }
}

}  // namespace

// The generic entry point: the caller names endpoint and opcode, buffer holds the request going
// out and the reply coming back, and the result and reply_errno are those of pal_ipc_send_msg.
int32_t pal_ipc_send_cmd(uint32_t endpoint, uint32_t opcode, void* buffer, uint64_t request_length,
                         uint64_t reply_capacity, uint32_t* reply_errno) {
    const card_msg_s msg{endpoint, opcode, "PAL_IPC", "send platform request", CARD_MSG_NO_STATUS};
    return pal_ipc_send_msg(msg, buffer, request_length, reply_capacity, reply_errno);
}

int32_t pal_ipc_c_fru_read(uint8_t* buffer, uint32_t size, uint32_t offset) {
    // Sizes above PAL_IPC_FRU_SIZE are refused with -EIO before any exchange.
    if (size > PAL_IPC_FRU_SIZE) {
        pal_log(SDK_TRACE_ERR, "pal ipc fru read size exceeds mac fru size:%d", static_cast<int>(PAL_IPC_FRU_SIZE));
        return -EIO;
    }
    pal_ipc_fru_rsp_s rsp;
    memset(&rsp, 0, sizeof(rsp));
    // The request is only the 4-byte offset, written at the start of rsp, where the reply then
    // lands.
    memcpy(&rsp, &offset, sizeof(offset));
    uint32_t err = 0;
    int32_t rc = pal_ipc_send_msg(k_pal_fru_read_msg, &rsp, sizeof(offset), sizeof(rsp), &err);
    rc = pal_ipc_check_len(k_pal_fru_read_msg, rc, PAL_IPC_STATUS_LEN);
    // The status is judged first and needs only 4 bytes: a nonzero status fills buffer with 0xff
    // and is returned negated. Only a zero status must be followed by size data bytes; a failed
    // first check carries its negative rc through the second one.
    if (rc >= 0 && rsp.status != 0) {
        memset(buffer, 0xff, size);
        return pal_ipc_neg(rsp.status);
    }
    rc = pal_ipc_check_len(k_pal_fru_read_msg, rc, PAL_IPC_STATUS_LEN + size);
    if (rc < 0) {
        pal_log(SDK_TRACE_ERR, "pal ipc fru read command failed to send err:%d", rc);
        return rc;
    }
    memcpy(buffer, rsp.data, size);
    return 0;
}

// Returns the LED value, or a negative host-side error; the card's status is not looked at.
int32_t pal_ipc_c_get_system_led() {
    return pal_ipc_board_value(k_pal_get_system_led_msg, "pal ipc cpld get system led command failed to send err:%d");
}

// The arguments go out as four bytes: led, state, then two zeros.
int32_t pal_ipc_c_system_set_led(uint8_t led, uint8_t state) {
    return pal_ipc_board_status(k_pal_set_system_led_msg, {led, state, 0, 0},
                                "pal ipc cpld set system led command failed to send err:%d");
}

int32_t pal_ipc_c_cpld_set_card_status(uint8_t status) {
    return pal_ipc_board_status(k_pal_set_card_status_msg, {status, 0, 0, 0},
                                "pal ipc cpld set card status command failed to send err:%d");
}

int32_t pal_ipc_c_write_fw_ver_to_cpld(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return pal_ipc_board_status(k_pal_write_fw_ver_msg, {a, b, c, d},
                                "pal ipc cpld write fw version command failed to send err:%d");
}

// The CPLD value lands in *out; the return is 0 or the negated status.
int32_t pal_ipc_c_cpld_rev(uint32_t* out) { return pal_ipc_cpld_value(k_pal_cpld_rev_msg, out); }
int32_t pal_ipc_c_cpld_id(uint32_t* out) { return pal_ipc_cpld_value(k_pal_cpld_id_msg, out); }
int32_t pal_ipc_c_cpld_minor_rev(uint32_t* out) { return pal_ipc_cpld_value(k_pal_cpld_minor_rev_msg, out); }
int32_t pal_ipc_c_cpld_boot_status(uint32_t* out) { return pal_ipc_cpld_value(k_pal_cpld_boot_status_msg, out); }

// Both reset requests log with the same text; pal_get_reset_events in cpld.cpp reads the event
// word through pal_ipc_c_get_rst_event.
int32_t pal_ipc_c_get_rstcause() { return pal_ipc_board_value(k_pal_get_rst_cause_msg, PAL_IPC_RST_FAIL); }
int32_t pal_ipc_c_get_rst_event() { return pal_ipc_board_value(k_pal_get_rst_event_msg, PAL_IPC_RST_FAIL); }

int32_t pal_ipc_get_cpld_reg(uint8_t reg, uint8_t* out) {
    pal_ipc_board_msg_s msg;
    memset(&msg, 0, sizeof(msg));
    msg.arg[0] = reg;
    // The reply must reach the second byte of value, since the register is taken from bits 8 to
    // 15: a value of 0x4A00 gives *out 0x4A.
    constexpr uint32_t need = offsetof(pal_ipc_board_msg_s, value) + 2;
    int32_t rc = pal_ipc_board_cmd(k_pal_get_cpld_reg_msg, &msg, need, PAL_IPC_CPLD_FAIL);
    if (rc < 0) return rc;
    *out = static_cast<uint8_t>(msg.value >> 8);
    return pal_ipc_neg(msg.status);
}

int32_t pal_ipc_set_cpld_reg(uint8_t reg, uint8_t value) {
    return pal_ipc_board_status(k_pal_set_cpld_reg_msg, {reg, value, 0, 0}, PAL_IPC_CPLD_FAIL);
}

// The selection goes out as 4 bytes and the status comes back in the same first 4 bytes of the
// buffer, copied out before it is negated.
int32_t pal_ipc_c_fwsel(uint32_t selection) {
    uint8_t msg[PAL_IPC_FWSEL_RSP_LEN] = {};
    memcpy(msg, &selection, sizeof(selection));
    uint32_t err = 0;
    int32_t rc = pal_ipc_send_msg(k_pal_fwsel_msg, msg, sizeof(selection), sizeof(msg), &err);
    rc = pal_ipc_check_len(k_pal_fwsel_msg, rc, PAL_IPC_STATUS_LEN);
    if (rc < 0) {
        pal_log(SDK_TRACE_ERR, "pal ipc fwsel command failed to send err:%d", rc);
        return rc;
    }
    uint32_t status;
    memcpy(&status, msg, sizeof(status));
    return pal_ipc_neg(status);
}

// Each sensor reader passes its fixed index into k_pal_sensor_msgs; *out gets the reading, and the
// return is 0 or the negated status.
int32_t pal_ipc_c_read_pin(uint32_t* out) { return pal_ipc_sensor(0, out); }
int32_t pal_ipc_c_read_pout1(uint32_t* out) { return pal_ipc_sensor(1, out); }
int32_t pal_ipc_c_read_pout2(uint32_t* out) { return pal_ipc_sensor(2, out); }
int32_t pal_ipc_c_read_vin(uint32_t* out) { return pal_ipc_sensor(3, out); }
int32_t pal_ipc_c_read_vout1(uint32_t* out) { return pal_ipc_sensor(4, out); }
int32_t pal_ipc_c_read_vout2(uint32_t* out) { return pal_ipc_sensor(5, out); }
int32_t pal_ipc_c_read_board_temperature(uint32_t* out) { return pal_ipc_sensor(6, out); }
int32_t pal_ipc_c_read_die_temperature(uint32_t* out) { return pal_ipc_sensor(7, out); }
int32_t pal_ipc_c_read_hwtrip_temp(uint32_t* out) { return pal_ipc_sensor(8, out); }

// QSFP queries: the value on status 0, the negated status otherwise, or a negative host-side
// error.
int32_t pal_ipc_c_is_qsfp_port_psnt(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_present_msg, port, "pal IPC qsfp port prsnt command failed to send err:%d");
}

int32_t pal_ipc_c_is_qsfp_port_reset(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_is_reset_msg, port, "pal ipc qsfp port reset command failed to send err:%d");
}

int32_t pal_ipc_c_qsfp_set_port(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_set_port_msg, port, "pal ipc qsfp set port command failed to send err:%d");
}

int32_t pal_ipc_c_qsfp_reset_port(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_reset_port_msg, port,
                              "pal ipc qsfp reset port command failed to send err:%d");
}

int32_t pal_ipc_c_qsfp_set_low_power_mode(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_set_lpmode_msg, port,
                              "pal ipc qsfp set low power mode command failed to send err:%d");
}

int32_t pal_ipc_c_qsfp_reset_low_power_mode(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_reset_lpmode_msg, port,
                              "pal ipc qsfp reset low power mode command failed to send err:%d");
}

int32_t pal_ipc_c_qsfp_set_led(int32_t port, uint32_t color, uint32_t frequency) {
    // Color and frequency are cut to one byte each, so a frequency of 300 goes out as 44.
    const uint8_t led[2] = {static_cast<uint8_t>(color), static_cast<uint8_t>(frequency)};
    return pal_ipc_qsfp_status(k_pal_qsfp_set_led_msg, port, led, sizeof(led),
                               "pal ipc qsfp set led command failed to send err:%d");
}

int32_t pal_ipc_c_qsfp_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port) {
    return pal_ipc_qsfp_read_cmd(k_pal_qsfp_read_msg, buffer, size, offset, nretry, port,
                                 "pal ipc qsfp read command failed to send err:%d");
}

int32_t pal_ipc_c_qsfp_write(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry,
                             uint32_t port) {
    // Oversized writes return 3 without any exchange, a positive result like a card status.
    if (size > PAL_IPC_QSFP_WRITE_MAX) return 3;
    pal_ipc_qsfp_msg_s msg;
    pal_ipc_qsfp_init(&msg, static_cast<int32_t>(port));
    msg.req.offset = offset;
    msg.req.size = size;
    msg.req.nretry = nretry;
    // Data follows the request fields in req.data; with size 0 nothing is copied and the write
    // request still goes out.
    if (size) memcpy(msg.req.data, buffer, size);
    int32_t rc = pal_ipc_qsfp_cmd(k_pal_qsfp_write_msg, &msg, PAL_IPC_STATUS_LEN,
                                  "pal ipc qsfp write command failed to send err:%d");
    // The card's status comes back as is, not negated, so any nonzero result means failure.
    return rc < 0 ? rc : static_cast<int32_t>(msg.status);
}

int32_t pal_ipc_c_qsfp_dom_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port) {
    return pal_ipc_qsfp_read_cmd(k_pal_qsfp_dom_read_msg, buffer, size, offset, nretry, port,
                                 "pal ipc qsfp dom read command failed to send err:%d");
}

int32_t pal_ipc_c_write_qsfp_temp(uint32_t temperature, uint32_t port) {
    // Only the low byte of temperature is sent: 300 goes out as 44.
    const uint8_t temp = static_cast<uint8_t>(temperature);
    return pal_ipc_qsfp_status(k_pal_qsfp_temp_msg, static_cast<int32_t>(port), &temp, 1,
                               "pal ipc qsfp temp command failed to send err:%d");
}

int32_t pal_ipc_c_qsfp_set_port_link_status(int32_t port, uint8_t status) {
    return pal_ipc_qsfp_status(k_pal_qsfp_link_status_msg, port, &status, 1,
                               "pal ipc qsfp set port link statuscommand failed to send err:%d");
}

// on chooses between two separate requests, each answered like a query.
int32_t pal_ipc_c_qsfp_power_mode_en(int32_t port, bool on) {
    return on ? pal_ipc_qsfp_query(k_pal_qsfp_power_on_msg, port,
                                   "pal ipc qsfp power on command failed to send err:%d")
              : pal_ipc_qsfp_query(k_pal_qsfp_power_off_msg, port,
                                   "pal ipc qsfp power off command failed to send err:%d");
}

int32_t pal_ipc_c_is_qsfp_port_powered_up(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_powered_up_msg, port,
                              "pal ipc qsfp port powered up command failed to send err:%d");
}

int32_t pal_ipc_c_is_qsfp_port_power_failure(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_power_failure_msg, port,
                              "pal ipc qsfp port failure command failed to send err:%d");
}

int32_t pal_ipc_c_is_qsfp_port_power_ctrl_present(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_power_ctrl_msg, port,
                              "pal ipc qsfp port power ctrl check command failed to send err:%d");
}

int32_t pal_ipc_c_is_qsfp_presence_intr_pending(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_intr_pending_msg, port,
                              "pal ipc qsfp interrupt pending command failed to send err:%d");
}

int32_t pal_ipc_c_qsfp_presence_intr_clear(int32_t port) {
    return pal_ipc_qsfp_query(k_pal_qsfp_intr_clear_msg, port,
                              "pal ipc qsfp interrupt clear command failed to send err:%d");
}
