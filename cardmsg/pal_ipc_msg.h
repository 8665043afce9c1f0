// Platform requests to the card's platform services: endpoint 6 serves the
// board (FRU, CPLD, LEDs, sensors, reset events), endpoint 7 the QSFP modules.
#pragma once

#include <cstdint>

#include "cardmsg/card_msg.h"

constexpr uint32_t PAL_IPC_EP_BOARD = 6;
constexpr uint32_t PAL_IPC_EP_QSFP = 7;

// Endpoint 6.
constexpr uint32_t PAL_IPC_OP_FRU_READ = 0x10001;
constexpr uint32_t PAL_IPC_OP_GET_SYSTEM_LED = 0x10002;
constexpr uint32_t PAL_IPC_OP_SET_SYSTEM_LED = 0x10003;
constexpr uint32_t PAL_IPC_OP_SET_CARD_STATUS = 0x10004;
constexpr uint32_t PAL_IPC_OP_WRITE_FW_VER = 0x10005;
constexpr uint32_t PAL_IPC_OP_CPLD_REV = 0x10006;
constexpr uint32_t PAL_IPC_OP_CPLD_ID = 0x10007;
constexpr uint32_t PAL_IPC_OP_CPLD_MINOR_REV = 0x10008;
constexpr uint32_t PAL_IPC_OP_CPLD_BOOT_STATUS = 0x10009;
constexpr uint32_t PAL_IPC_OP_GET_RST_CAUSE = 0x1000A;
constexpr uint32_t PAL_IPC_OP_GET_RST_EVENT = 0x1000B;
constexpr uint32_t PAL_IPC_OP_GET_CPLD_REG = 0x1000C;
constexpr uint32_t PAL_IPC_OP_SET_CPLD_REG = 0x1000D;
constexpr uint32_t PAL_IPC_OP_FWSEL = 0x1000E;
// Sensors, one opcode each from here in this order: pin, pout1, pout2, vin,
// vout1, vout2, board temperature, die temperature, hardware-trip temperature.
constexpr uint32_t PAL_IPC_OP_SENSOR_FIRST = 0x1000F;
constexpr uint32_t PAL_IPC_OP_SENSOR_LAST = 0x10017;

// Endpoint 7.
constexpr uint32_t PAL_IPC_OP_QSFP_PRESENT = 0x10001;
constexpr uint32_t PAL_IPC_OP_QSFP_IS_RESET = 0x10002;
constexpr uint32_t PAL_IPC_OP_QSFP_SET_PORT = 0x10003;
constexpr uint32_t PAL_IPC_OP_QSFP_RESET_PORT = 0x10004;
constexpr uint32_t PAL_IPC_OP_QSFP_SET_LPMODE = 0x10005;
constexpr uint32_t PAL_IPC_OP_QSFP_RESET_LPMODE = 0x10006;
constexpr uint32_t PAL_IPC_OP_QSFP_SET_LED = 0x10007;
constexpr uint32_t PAL_IPC_OP_QSFP_READ = 0x10008;
constexpr uint32_t PAL_IPC_OP_QSFP_WRITE = 0x10009;
constexpr uint32_t PAL_IPC_OP_QSFP_DOM_READ = 0x1000A;
constexpr uint32_t PAL_IPC_OP_QSFP_TEMP = 0x1000B;
constexpr uint32_t PAL_IPC_OP_QSFP_LINK_STATUS = 0x1000C;
constexpr uint32_t PAL_IPC_OP_QSFP_POWER_ON = 0x1000D;
constexpr uint32_t PAL_IPC_OP_QSFP_POWER_OFF = 0x1000E;
constexpr uint32_t PAL_IPC_OP_QSFP_POWERED_UP = 0x1000F;
constexpr uint32_t PAL_IPC_OP_QSFP_POWER_FAILURE = 0x10010;
constexpr uint32_t PAL_IPC_OP_QSFP_POWER_CTRL = 0x10011;
constexpr uint32_t PAL_IPC_OP_QSFP_INTR_PENDING = 0x10012;
constexpr uint32_t PAL_IPC_OP_QSFP_INTR_CLEAR = 0x10013;

// Board request and reply (endpoint 6): the request sends the first 12 bytes,
// the reply fills all 16.
struct pal_ipc_board_msg_s {
    uint32_t status;  // reply: 0 = done
    uint8_t arg[4];   // LED and state, register and value, status, or the version bytes
    uint32_t value;   // reply; a CPLD register read answers in byte 9, the second byte of value
    uint32_t reserved;
} __attribute__((packed));
static_assert(sizeof(pal_ipc_board_msg_s) == 16);
constexpr uint32_t PAL_IPC_BOARD_REQ_LEN = 12;

// FRU read: a 4-byte offset out, the status and 512 bytes back.
constexpr uint32_t PAL_IPC_FRU_SIZE = 512;
struct pal_ipc_fru_rsp_s {
    uint32_t status;
    uint8_t data[PAL_IPC_FRU_SIZE];
} __attribute__((packed));
static_assert(sizeof(pal_ipc_fru_rsp_s) == 516);

// Sensor reply: status, reserved, value.
struct pal_ipc_sensor_rsp_s {
    uint32_t status;
    uint32_t reserved;
    uint32_t value;
} __attribute__((packed));
static_assert(sizeof(pal_ipc_sensor_rsp_s) == 12);

// Firmware selection: the selection out, the status and 4 reserved bytes back.
constexpr uint32_t PAL_IPC_FWSEL_RSP_LEN = 8;

// QSFP request and reply (endpoint 7): the request sends the first 240 bytes,
// the reply fills up to 520. Module reads come back in pieces of at most 512
// bytes from offset 8, status 1 while more follows.
constexpr uint32_t PAL_IPC_QSFP_DATA_MAX = 512;
constexpr uint32_t PAL_IPC_QSFP_WRITE_MAX = 212;
constexpr uint32_t PAL_IPC_QSFP_REQ_LEN = 240;
constexpr uint32_t PAL_IPC_QSFP_RSP_HDR = 8;
constexpr uint32_t PAL_IPC_QSFP_STATUS_MORE = 1;
struct pal_ipc_qsfp_msg_s {
    uint32_t status;  // request: bytes already transferred (reads); reply: 0 done, 1 more, above 1 error
    uint32_t port;
    union {
        struct {
            uint32_t value;  // reply: value of a query
            uint32_t offset;
            uint32_t rsvd0;
            uint32_t size;
            uint32_t nretry;
            // data to write; the temperature byte; LED colour and frequency; the link status
            uint8_t data[PAL_IPC_QSFP_WRITE_MAX];
        } __attribute__((packed)) req;
        uint8_t rsp_data[PAL_IPC_QSFP_DATA_MAX];
    };
} __attribute__((packed));
static_assert(sizeof(pal_ipc_qsfp_msg_s) == 520);
static_assert(PAL_IPC_QSFP_RSP_HDR + PAL_IPC_QSFP_DATA_MAX == 520);

// Messages. The platform requests check their replies field by field
// (sdk/platform/pal/src/ipc/pal_ipc.cpp): no status word for the exchange.
inline constexpr card_msg_s k_pal_fru_read_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_FRU_READ, "FRU_READ", "fru read", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_get_system_led_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_GET_SYSTEM_LED, "GET_SYSTEM_LED", "get system led", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_set_system_led_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_SET_SYSTEM_LED, "SET_SYSTEM_LED", "set system led", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_set_card_status_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_SET_CARD_STATUS, "SET_CARD_STATUS", "set card status", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_write_fw_ver_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_WRITE_FW_VER, "WRITE_FW_VER", "write fw ver", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_cpld_rev_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_CPLD_REV, "CPLD_REV", "cpld rev", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_cpld_id_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_CPLD_ID, "CPLD_ID", "cpld id", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_cpld_minor_rev_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_CPLD_MINOR_REV, "CPLD_MINOR_REV", "cpld minor rev", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_cpld_boot_status_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_CPLD_BOOT_STATUS, "CPLD_BOOT_STATUS", "cpld boot status", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_get_rst_cause_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_GET_RST_CAUSE, "GET_RST_CAUSE", "get rst cause", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_get_rst_event_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_GET_RST_EVENT, "GET_RST_EVENT", "get rst event", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_get_cpld_reg_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_GET_CPLD_REG, "GET_CPLD_REG", "get cpld reg", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_set_cpld_reg_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_SET_CPLD_REG, "SET_CPLD_REG", "set cpld reg", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_fwsel_msg{PAL_IPC_EP_BOARD, PAL_IPC_OP_FWSEL, "FWSEL", "fwsel", CARD_MSG_NO_STATUS};
// The sensors, in the order of their opcodes.
inline constexpr card_msg_s k_pal_sensor_msgs[PAL_IPC_OP_SENSOR_LAST - PAL_IPC_OP_SENSOR_FIRST + 1] = {
    {PAL_IPC_EP_BOARD, PAL_IPC_OP_SENSOR_FIRST + 0, "SENSOR_PIN", "read pin", CARD_MSG_NO_STATUS},
    {PAL_IPC_EP_BOARD, PAL_IPC_OP_SENSOR_FIRST + 1, "SENSOR_POUT1", "read pout1", CARD_MSG_NO_STATUS},
    {PAL_IPC_EP_BOARD, PAL_IPC_OP_SENSOR_FIRST + 2, "SENSOR_POUT2", "read pout2", CARD_MSG_NO_STATUS},
    {PAL_IPC_EP_BOARD, PAL_IPC_OP_SENSOR_FIRST + 3, "SENSOR_VIN", "read vin", CARD_MSG_NO_STATUS},
    {PAL_IPC_EP_BOARD, PAL_IPC_OP_SENSOR_FIRST + 4, "SENSOR_VOUT1", "read vout1", CARD_MSG_NO_STATUS},
    {PAL_IPC_EP_BOARD, PAL_IPC_OP_SENSOR_FIRST + 5, "SENSOR_VOUT2", "read vout2", CARD_MSG_NO_STATUS},
    {PAL_IPC_EP_BOARD, PAL_IPC_OP_SENSOR_FIRST + 6, "SENSOR_BOARD_TEMPERATURE", "read board temperature", CARD_MSG_NO_STATUS},
    {PAL_IPC_EP_BOARD, PAL_IPC_OP_SENSOR_FIRST + 7, "SENSOR_DIE_TEMPERATURE", "read die temperature", CARD_MSG_NO_STATUS},
    {PAL_IPC_EP_BOARD, PAL_IPC_OP_SENSOR_FIRST + 8, "SENSOR_HWTRIP_TEMPERATURE", "read hwtrip temperature", CARD_MSG_NO_STATUS},
};
inline constexpr card_msg_s k_pal_qsfp_present_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_PRESENT, "QSFP_PRESENT", "qsfp present", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_is_reset_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_IS_RESET, "QSFP_IS_RESET", "qsfp is reset", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_set_port_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_SET_PORT, "QSFP_SET_PORT", "qsfp set port", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_reset_port_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_RESET_PORT, "QSFP_RESET_PORT", "qsfp reset port", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_set_lpmode_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_SET_LPMODE, "QSFP_SET_LPMODE", "qsfp set lpmode", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_reset_lpmode_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_RESET_LPMODE, "QSFP_RESET_LPMODE", "qsfp reset lpmode", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_set_led_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_SET_LED, "QSFP_SET_LED", "qsfp set led", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_read_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_READ, "QSFP_READ", "qsfp read", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_write_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_WRITE, "QSFP_WRITE", "qsfp write", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_dom_read_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_DOM_READ, "QSFP_DOM_READ", "qsfp dom read", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_temp_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_TEMP, "QSFP_TEMP", "qsfp temp", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_link_status_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_LINK_STATUS, "QSFP_LINK_STATUS", "qsfp link status", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_power_on_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_POWER_ON, "QSFP_POWER_ON", "qsfp power on", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_power_off_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_POWER_OFF, "QSFP_POWER_OFF", "qsfp power off", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_powered_up_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_POWERED_UP, "QSFP_POWERED_UP", "qsfp powered up", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_power_failure_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_POWER_FAILURE, "QSFP_POWER_FAILURE", "qsfp power failure", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_power_ctrl_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_POWER_CTRL, "QSFP_POWER_CTRL", "qsfp power ctrl", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_intr_pending_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_INTR_PENDING, "QSFP_INTR_PENDING", "qsfp intr pending", CARD_MSG_NO_STATUS};
inline constexpr card_msg_s k_pal_qsfp_intr_clear_msg{PAL_IPC_EP_QSFP, PAL_IPC_OP_QSFP_INTR_CLEAR, "QSFP_INTR_CLEAR", "qsfp intr clear", CARD_MSG_NO_STATUS};
