// Platform requests to the card over the card IPC, as the host's platform
// library sends them. Each worker thread keeps one IPC handle for them, opened
// on the card HYVO_BDF names, else on the card the thread has mapped.
#pragma once

#include <cstdint>

extern "C" {

// One exchange on the thread's handle: the reply length, -2 when no handle
// could be opened, -71 when the exchange failed or the card refused the
// message (its errno in *reply_errno).
int32_t pal_ipc_send_cmd(uint32_t endpoint, uint32_t opcode, void* buffer, uint64_t request_length,
                         uint64_t reply_capacity, uint32_t* reply_errno);

// Endpoint 6. Unless noted: 0 or the negated card status, or the negative
// result of pal_ipc_send_cmd.
int32_t pal_ipc_c_fru_read(uint8_t* buffer, uint32_t size, uint32_t offset);
int32_t pal_ipc_c_get_system_led();  // the value
int32_t pal_ipc_c_system_set_led(uint8_t led, uint8_t state);
int32_t pal_ipc_c_cpld_set_card_status(uint8_t status);
int32_t pal_ipc_c_write_fw_ver_to_cpld(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
int32_t pal_ipc_c_cpld_rev(uint32_t* out);
int32_t pal_ipc_c_cpld_id(uint32_t* out);
int32_t pal_ipc_c_cpld_minor_rev(uint32_t* out);
int32_t pal_ipc_c_cpld_boot_status(uint32_t* out);
int32_t pal_ipc_c_get_rstcause();   // the value
int32_t pal_ipc_c_get_rst_event();  // the value
int32_t pal_ipc_get_cpld_reg(uint8_t reg, uint8_t* out);
int32_t pal_ipc_set_cpld_reg(uint8_t reg, uint8_t value);
int32_t pal_ipc_c_fwsel(uint32_t selection);
int32_t pal_ipc_c_read_pin(uint32_t* out);
int32_t pal_ipc_c_read_pout1(uint32_t* out);
int32_t pal_ipc_c_read_pout2(uint32_t* out);
int32_t pal_ipc_c_read_vin(uint32_t* out);
int32_t pal_ipc_c_read_vout1(uint32_t* out);
int32_t pal_ipc_c_read_vout2(uint32_t* out);
int32_t pal_ipc_c_read_board_temperature(uint32_t* out);
int32_t pal_ipc_c_read_die_temperature(uint32_t* out);
int32_t pal_ipc_c_read_hwtrip_temp(uint32_t* out);

// Endpoint 7. Queries: the value, or the negated card status.
int32_t pal_ipc_c_is_qsfp_port_psnt(int32_t port);
int32_t pal_ipc_c_is_qsfp_port_reset(int32_t port);
int32_t pal_ipc_c_qsfp_set_port(int32_t port);
int32_t pal_ipc_c_qsfp_reset_port(int32_t port);
int32_t pal_ipc_c_qsfp_set_low_power_mode(int32_t port);
int32_t pal_ipc_c_qsfp_reset_low_power_mode(int32_t port);
int32_t pal_ipc_c_qsfp_set_led(int32_t port, uint32_t color, uint32_t frequency);
// Module bytes: 0, or the card's status above 1 (the buffer then all 0xFF),
// or negative (a reply that brought no bytes: the buffer all 0xFF too).
int32_t pal_ipc_c_qsfp_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port);
// At most 212 bytes (else 3, nothing sent): the card's status.
int32_t pal_ipc_c_qsfp_write(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry,
                             uint32_t port);
int32_t pal_ipc_c_qsfp_dom_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port);
int32_t pal_ipc_c_write_qsfp_temp(uint32_t temperature, uint32_t port);
int32_t pal_ipc_c_qsfp_set_port_link_status(int32_t port, uint8_t status);
int32_t pal_ipc_c_qsfp_power_mode_en(int32_t port, bool on);
int32_t pal_ipc_c_is_qsfp_port_powered_up(int32_t port);
int32_t pal_ipc_c_is_qsfp_port_power_failure(int32_t port);
int32_t pal_ipc_c_is_qsfp_port_power_ctrl_present(int32_t port);
int32_t pal_ipc_c_is_qsfp_presence_intr_pending(int32_t port);
int32_t pal_ipc_c_qsfp_presence_intr_clear(int32_t port);

}  // extern "C"
