// The platform library: register and memory access on the card's mapped
// BARs, the board front (SerDes bus, QSFP modules, CPLD, LEDs, resets), and
// the library's own log. Unmangled names; command code does not
// include this header: it uses the entry points of sdk/lib/pal/card_sdk.h,
// which go through the dispatch layer so that capture and replay see them.
#pragma once

#include <cstdint>

extern "C" {

// Registers (card physical addresses in the register window). Reads outside
// the window give all ones, writes outside it are refused with -1; both print
// "<function>: failed to map pa 0x...". Misaligned addresses are programming
// errors.
uint8_t pal_reg_rd8(uint64_t pa);
uint16_t pal_reg_rd16(uint64_t pa);
uint32_t pal_reg_rd32(uint64_t pa);
uint64_t pal_reg_rd64(uint64_t pa);
int32_t pal_reg_wr8(uint64_t pa, uint8_t value);
int32_t pal_reg_wr16(uint64_t pa, uint16_t value);
int32_t pal_reg_wr32(uint64_t pa, uint32_t value);
int32_t pal_reg_wr64(uint64_t pa, uint64_t value);
// Consecutive 32-bit registers, one access each, ascending; the whole array
// must lie in the window.
void pal_reg_rd32w(uint64_t pa, uint32_t* data, uint32_t num_words);
int32_t pal_reg_wr32w(uint64_t pa, const uint32_t* data, uint32_t num_words);
// Two 32-bit accesses, low word first.
uint64_t pal_reg_rd64_safe(uint64_t pa);
int32_t pal_reg_wr64_safe(uint64_t pa, uint64_t value);
// Bits 0-3 of the chip's environment register.
uint32_t pal_get_env();

// Memory (card physical addresses in the memory window). The whole range must
// lie in the window: reads outside fill 0xFF and return 0, writes outside are
// refused with -1, fills outside return 0. Flags are not interpreted.
int32_t pal_mem_rd(uint64_t pa, uint8_t* buffer, uint64_t size, uint32_t flags);
int32_t pal_mem_wr(uint64_t pa, const uint8_t* buffer, uint64_t size, uint32_t flags);
// The size (low 32 bits) when done.
int32_t pal_memset(uint64_t pa, uint8_t value, uint64_t size, uint32_t flags);
void* pal_mem_map(uint64_t pa, uint64_t size, uint32_t flags);
void pal_mem_unmap(void* va);
uint64_t pal_mem_ptov(uint64_t pa);
uint64_t pal_mem_vtop(uint64_t va);
uint64_t pal_mem_get_phys_totalsize();
int pal_is_mem_region_avail(uint64_t pa, uint64_t size);
// The card's information block (start of BAR 4).
uint64_t pal_pmem_va();
int32_t pal_get_sub_asic();
int32_t physmem_map_init();
uint64_t pal_emmc0_size();

// The library's log: levels 3 to 5 only while enabled; with a module id the
// text goes to the trace callback, else to standard output.
void pal_set_log_enable(bool enable);
void pal_log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// SerDes bus, rings 0 to 3: the kernel's /dev/sbusN node when it opens, else
// the ring's control and data register. Each ring is serialised across
// processes by its named lock. A read gives 0 on failure.
uint32_t pal_sbus_rd(uint32_t ring, uint32_t sbus_addr, uint32_t reg);
int32_t pal_sbus_wr(uint32_t ring, uint32_t sbus_addr, uint32_t reg, uint32_t value);
int32_t pal_sbus_rst(uint32_t ring, uint32_t sbus_addr);

// QSFP modules, as the card's platform service (endpoint 7) answers: 1 or 0
// for the queries, 0 for done, a negative value when the request failed or
// the card refused it. Ports as the card numbers them; retry counts go to the
// card unchanged.
int32_t pal_is_qsfp_port_psnt(int32_t port);
int32_t pal_is_qsfp_port_reset(int32_t port);
int32_t pal_qsfp_set_port(int32_t port);
int32_t pal_qsfp_reset_port(int32_t port);
int32_t pal_is_qsfp_port_power_ctrl_present(int32_t port);
int32_t pal_is_qsfp_port_powered_up(int32_t port);
int32_t pal_is_qsfp_port_power_failure(int32_t port);
int32_t pal_qsfp_power_en(int32_t port, bool on);
int32_t pal_qsfp_set_low_power_mode(int32_t port);
int32_t pal_qsfp_reset_low_power_mode(int32_t port);
int32_t pal_is_qsfp_presence_intr_pending(int32_t port);
int32_t pal_qsfp_presence_intr_clear(int32_t port);
int32_t pal_qsfp_set_led(int32_t port, uint32_t color, uint32_t frequency);
int32_t pal_write_qsfp_temp(uint32_t temperature, uint32_t port);
int32_t pal_cpld_set_port_link_status(int32_t port, uint8_t status);
// Module bytes of the selected page: 0, the card's status, or negative.
int32_t pal_qsfp_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port);
int32_t pal_qsfp_write(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port);
int32_t pal_qsfp_dom_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port);
// Paged access under "qsfp_lock"; page 4 is the lower page (no page select).
// 0 or -1.
int32_t pal_qsfp_read_page(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t page, uint32_t nretry,
                           uint32_t port);
int32_t pal_qsfp_read_page_fast(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t page, uint32_t nretry,
                                uint32_t port, uint32_t usec);
int32_t pal_qsfp_write_page(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t page,
                            uint32_t nretry, uint32_t port);
int32_t pal_qsfp_bank_page_sel(uint32_t offset, uint8_t bank, uint8_t page, uint32_t nretry, uint32_t port,
                               uint32_t usec, uint8_t* readback);
// The 512-byte FRU image from the given offset; the buffer must be 512 bytes.
int32_t pal_fru_read(uint8_t* buffer, uint32_t size, uint32_t offset);

// CPLD, LEDs and resets (endpoint 6). The CPLD values are 0 when the request
// failed.
int32_t pal_get_cpld_rev();
int32_t pal_get_cpld_id();
int32_t pal_get_cpld_minor_rev();
int32_t pal_cpld_boot_status();
bool pal_is_velnor_card();
int32_t pal_system_set_led(uint8_t led, uint8_t state);
int32_t pal_get_system_led();
int32_t pal_cpld_set_card_status(uint8_t status);
int32_t pal_write_fw_ver_to_cpld(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// Reset-event bits (0 when the request failed), the reason they give (0 to
// 26) and its text; a code above 26 is "Invalid reason".
uint32_t pal_get_reset_events();
int32_t pal_get_rst_reason();
const char* pal_get_rst_reason_descr(int32_t code);
int32_t pal_update_qsfp_led();

// Board operations that only the card itself performs: fixed answers, no card
// access.
int32_t pal_get_cpld_slot_id();
int32_t pal_get_cpld_pca_rev();
int32_t pal_cpld_erase();
int32_t pal_cpld_read_flash(uint8_t* buffer, uint32_t size);
int32_t pal_cpld_write_flash(const uint8_t* buffer, uint32_t size);
int32_t pal_write_qsfp_alarm_temp(uint32_t temperature, uint32_t port);
int32_t pal_write_qsfp_warning_temp(uint32_t temperature, uint32_t port);
int32_t pal_enable_auxiliary_fan();
int32_t pal_disable_auxiliary_fan();
int32_t pal_puf_err_cnt();
int32_t pal_cpld_write_feature_row(const uint8_t* buffer, uint32_t size);
int32_t pal_cpld_ufm3(uint8_t* buffer, uint32_t size);
int32_t pal_cpld_get_sku_id();
int32_t pal_cpld_vr12_read_swi_csr(uint32_t reg, uint32_t* value);
int32_t pal_cpld_vr12_write_swi_csr(uint32_t reg, uint32_t value);
int32_t pal_cpld_vr12_read_mes(uint32_t reg, uint32_t* value);
int32_t pal_cpld_vr12_write_mes(uint32_t reg, uint32_t value);
int32_t pal_cpld_vr12_read_ncsi_hw_arb(uint32_t reg, uint32_t* value);
int32_t pal_cpld_vr12_write_ncsi_hw_arb(uint32_t reg, uint32_t value);
int32_t pal_cpld_vr12_read_mac0_csr(uint32_t reg, uint32_t* value);
int32_t pal_cpld_vr12_write_mac0_csr(uint32_t reg, uint32_t value);
int32_t pal_cpld_vr12_read_mac0(uint32_t reg, uint32_t* value);
int32_t pal_cpld_vr12_write_mac0(uint32_t reg, uint32_t value);
int32_t pal_cpld_vr12_read_serdes(uint32_t reg, uint32_t* value);
int32_t pal_cpld_vr12_write_serdes(uint32_t reg, uint32_t value);
int32_t pal_cpld_vr12_read_pc(uint32_t reg, uint32_t* value);
int32_t pal_cpld_vr12_write_pc(uint32_t reg, uint32_t value);
int32_t smbus_read(uint32_t addr, uint32_t reg, uint8_t* buffer, uint32_t size);
int32_t smbus_write(uint32_t addr, uint32_t reg, const uint8_t* buffer, uint32_t size);
int32_t pal_qsfp_mdio_read(uint16_t* data, uint8_t a, uint16_t b, uint32_t c, uint32_t d);
int32_t pal_qsfp_mdio_write(uint16_t data, uint8_t a, uint16_t b, uint32_t c, uint32_t d);
int32_t pal_qsfp_phy_read(uint16_t* data, uint8_t a, uint32_t b, uint32_t c);
int32_t pal_qsfp_phy_write(uint16_t data, uint8_t a, uint32_t b, uint32_t c);
int32_t pal_read_iin(uint32_t* value);
bool pal_cpld_verify_idcode();
bool pal_cpld_hwlock_enabled();
bool pal_cpld_is_alom_present();
bool pal_is_card_selvik2_with_capability();
bool pal_is_card_wex();
bool pal_is_wex_mac_based_on_slotid();
uint64_t pal_cpld_get_base_mac();
uint32_t pal_cpld_get_num_macs();
uint32_t pal_cpld_get_serial_num();
bool pal_is_card_in_mtp();
void pal_write_core_temp(int32_t temperature);
void pal_write_hbm_temp(int32_t temperature);
void pal_write_board_temp(int32_t temperature);
void pal_write_hbmwarning_temp(int32_t temperature);
void pal_write_hbmcritical_temp(int32_t temperature);
void pal_write_hbmfatal_temp(int32_t temperature);
void pal_cpld_reload_reset();
void pal_cpld_increment_liveness();
void pal_power_cycle();
void pal_cpld_reset_rd1173_port(uint32_t port);
void pal_cpld_reset_hold_rd1173(bool hold);
void pal_enable_temperature_timeout();

}  // extern "C"
