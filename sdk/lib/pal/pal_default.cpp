// The default back-end: installed first by every set-up, so that each slot it
// serves answers harmlessly (a debug trace and a neutral result) until a real
// back-end replaces it.
#include "sdk/lib/pal/pal_assert.h"
#include "sdk/lib/pal/pal_internal.h"

namespace sdk::lib {

namespace {

// Prefixes each message with "PAL default " by literal concatenation and logs it at debug level.
// __VA_OPT__ drops the trailing comma when no arguments follow, so calls that pass only a format
// string, such as the QSFP presence checks below, still expand cleanly.
#define PAL_DEFAULT_TRACE(fmt, ...) PAL_TRACE(SDK_TRACE_DEBUG, "PAL default " fmt __VA_OPT__(, ) __VA_ARGS__)

// None of these stubs writes through its output pointer or buffer. A caller that reads registers
// here gets OK back, and its buffer still holds whatever it held before the call.
pal_ret_t pal_default_reg_read(uint64_t addr, uint32_t*, uint32_t) {
    PAL_DEFAULT_TRACE("register read called for %lx", addr);
    return PAL_RET_OK;
}

pal_ret_t pal_default_reg_write(uint64_t addr, uint32_t*, uint32_t) {
    PAL_DEFAULT_TRACE("register write called for %lx", addr);
    return PAL_RET_OK;
}

pal_ret_t pal_default_mem_read(uint64_t addr, uint8_t*, uint64_t, uint32_t) {
    PAL_DEFAULT_TRACE("memory read called for %lx", addr);
    return PAL_RET_OK;
}

pal_ret_t pal_default_mem_write(uint64_t addr, uint8_t*, uint64_t, uint32_t) {
    PAL_DEFAULT_TRACE("memory write called for %lx", addr);
    return PAL_RET_OK;
}

pal_ret_t pal_default_mem_set(uint64_t addr, uint8_t, uint64_t, uint32_t) {
    PAL_DEFAULT_TRACE("memset called for %lx", addr);
    return PAL_RET_OK;
}

// The doorbell stubs trace only the address; the value to be written is dropped.
pal_ret_t pal_default_ring_db16(uint64_t addr, uint16_t) {
    PAL_DEFAULT_TRACE("ring_doorbell 16 called for %lx", addr);
    return PAL_RET_OK;
}

pal_ret_t pal_default_ring_db32(uint64_t addr, uint32_t) {
    PAL_DEFAULT_TRACE("ring_doorbell 32 called for %lx", addr);
    return PAL_RET_OK;
}

pal_ret_t pal_default_ring_db64(uint64_t addr, uint64_t) {
    PAL_DEFAULT_TRACE("ring_doorbell 64 called for %lx", addr);
    return PAL_RET_OK;
}

// Both translation stubs report OK without writing the output address, so the caller's variable
// keeps its prior value.
pal_ret_t pal_default_physical_addr_to_virtual_addr(uint64_t pa, uint64_t*) {
    PAL_DEFAULT_TRACE("ptov called for physical address %lx", pa);
    return PAL_RET_OK;
}

pal_ret_t pal_default_virtual_addr_to_physical_addr(uint64_t va, uint64_t*) {
    PAL_DEFAULT_TRACE("vtop called for virtual address %lx", va);
    return PAL_RET_OK;
}

// Reports no module in any port. Together with the answers below (power control present, powered
// up, no power failure, no pending presence interrupt), each port reads as empty, powered and free
// of faults.
bool pal_default_is_qsfp_port_present(int32_t) {
    PAL_DEFAULT_TRACE("is_qsfp_port_present");
    return false;
}

pal_ret_t pal_default_qsfp_set_port(int32_t port) {
    PAL_DEFAULT_TRACE("qsfp_set_port %d", port);
    return PAL_RET_OK;
}

pal_ret_t pal_default_qsfp_reset_port(int32_t port) {
    PAL_DEFAULT_TRACE("qsfp_reset_port %d", port);
    return PAL_RET_OK;
}

bool pal_default_is_qsfp_port_power_ctrl_present(int32_t) {
    PAL_DEFAULT_TRACE("is_qsfp_port_power_ctrl_present");
    return true;
}

bool pal_default_is_qsfp_port_powered_up(int32_t) {
    PAL_DEFAULT_TRACE("is_qsfp_port_powered_up");
    return true;
}

bool pal_default_is_qsfp_port_power_failure(int32_t) {
    PAL_DEFAULT_TRACE("is_qsfp_port_power_failure");
    return false;
}

bool pal_default_is_qsfp_presence_intr_pending(int32_t) {
    PAL_DEFAULT_TRACE("is_qsfp_presence_intr_pending");
    return false;
}

pal_ret_t pal_default_qsfp_presence_intr_clear(int32_t) {
    PAL_DEFAULT_TRACE("qsfp_presence_intr_clear");
    return PAL_RET_OK;
}

pal_ret_t pal_default_qsfp_power_en(int32_t port, bool enable) {
    PAL_DEFAULT_TRACE("qsfp_set_power_en %d %d", port, enable);
    return PAL_RET_OK;
}

pal_ret_t pal_default_qsfp_set_low_power_mode(int32_t port) {
    PAL_DEFAULT_TRACE("qsfp_set_low_power_mode %d", port);
    return PAL_RET_OK;
}

pal_ret_t pal_default_qsfp_reset_low_power_mode(int32_t port) {
    PAL_DEFAULT_TRACE("qsfp_reset_low_power_mode %d", port);
    return PAL_RET_OK;
}

// The QSFP page, MDIO and PHY transfer stubs report OK without touching the buffer or data
// argument.
pal_ret_t pal_default_qsfp_read(uint8_t*, uint32_t, uint32_t, qsfp_page_t, uint32_t, uint32_t) {
    PAL_DEFAULT_TRACE("pal_default_qsfp_read");
    return PAL_RET_OK;
}

pal_ret_t pal_default_qsfp_write(const uint8_t*, uint32_t, uint32_t, qsfp_page_t, uint32_t, uint32_t) {
    PAL_DEFAULT_TRACE("pal_default_qsfp_write");
    return PAL_RET_OK;
}

pal_ret_t pal_default_qsfp_mdio_read(uint16_t*, uint8_t, uint16_t, uint32_t, uint32_t) {
    PAL_DEFAULT_TRACE("pal_default_qsfp_mdio_read");
    return PAL_RET_OK;
}

pal_ret_t pal_default_qsfp_mdio_write(uint16_t, uint8_t, uint16_t, uint32_t, uint32_t) {
    PAL_DEFAULT_TRACE("pal_default_qsfp_mdio_write");
    return PAL_RET_OK;
}

pal_ret_t pal_default_qsfp_phy_read(uint16_t*, uint8_t, uint32_t, uint32_t) {
    PAL_DEFAULT_TRACE("pal_default_qsfp_phy_read");
    return PAL_RET_OK;
}

pal_ret_t pal_default_qsfp_phy_write(uint16_t, uint8_t, uint32_t, uint32_t) {
    PAL_DEFAULT_TRACE("pal_default_qsfp_phy_write");
    return PAL_RET_OK;
}

// Returns nullptr, so a mapping request fails visibly here rather than reporting success.
// mem_unmap below only traces.
void* pal_default_mem_map(uint64_t addr, uint64_t) {
    PAL_DEFAULT_TRACE("pal_default_mem_map called for PA=%lx", addr);
    return nullptr;
}

void pal_default_mem_unmap(void*) { PAL_DEFAULT_TRACE("pal_default_mem_unmap called."); }

pal_ret_t pal_default_qsfp_set_led(int32_t, pal_led_color_t, pal_led_frequency_t) {
    PAL_DEFAULT_TRACE("pal_default_qsfp_set_led");
    return PAL_RET_OK;
}

// Revision and id answer -1, unlike the zero returned by the untraced getters at the end of the
// file.
int32_t pal_default_get_cpld_rev() {
    PAL_DEFAULT_TRACE("get cpld_rev");
    return -1;
}

int32_t pal_default_get_cpld_id() {
    PAL_DEFAULT_TRACE("get cpld_id");
    return -1;
}

// Returns -1 cast to pal_ret_t, not PAL_RET_OK, unlike the other pal_ret_t stubs of this file.
pal_ret_t pal_default_cpld_write_qsfp_temp(uint32_t, uint32_t) {
    PAL_DEFAULT_TRACE("write cpld temperature");
    return static_cast<pal_ret_t>(-1);
}

pal_ret_t pal_default_qsfp_dom_read(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) {
    PAL_DEFAULT_TRACE("pal_default_qsfp_dom_read");
    return PAL_RET_OK;
}

// These four answer without a trace: zero for each getter, and false for memory-region
// availability, so any region reads as unavailable.
int32_t pal_default_get_system_led() { return 0; }
int32_t pal_default_get_rst_reason() { return 0; }
int32_t pal_default_get_sub_asic() { return 0; }
bool pal_default_is_mem_region_avail(uint64_t, uint64_t) { return false; }

#undef PAL_DEFAULT_TRACE

}  // namespace

// Overwrites each slot it names in the shared gl_pal_info table, whatever was there before. It
// assigns none of reg_rw_ctrl, the sbus slots or is_qsfp_port_reset, so those keep their previous
// contents. It has no failure path and returns OK.
pal_ret_t pal_default_init_rwvectors() {
    pal_info_s& t = gl_pal_info;
    t.reg_read = pal_default_reg_read;
    t.reg_write = pal_default_reg_write;
    t.mem_read = pal_default_mem_read;
    t.mem_write = pal_default_mem_write;
    t.ring_db16 = pal_default_ring_db16;
    t.ring_db32 = pal_default_ring_db32;
    t.ring_db64 = pal_default_ring_db64;
    t.physical_addr_to_virtual_addr = pal_default_physical_addr_to_virtual_addr;
    t.virtual_addr_to_physical_addr = pal_default_virtual_addr_to_physical_addr;
    t.mem_set = pal_default_mem_set;
    t.is_qsfp_port_present = pal_default_is_qsfp_port_present;
    t.qsfp_set_port = pal_default_qsfp_set_port;
    t.qsfp_reset_port = pal_default_qsfp_reset_port;
    t.is_qsfp_port_power_ctrl_present = pal_default_is_qsfp_port_power_ctrl_present;
    t.is_qsfp_port_powered_up = pal_default_is_qsfp_port_powered_up;
    t.is_qsfp_port_power_failure = pal_default_is_qsfp_port_power_failure;
    t.is_qsfp_presence_intr_pending = pal_default_is_qsfp_presence_intr_pending;
    t.qsfp_presence_intr_clear = pal_default_qsfp_presence_intr_clear;
    t.qsfp_power_en = pal_default_qsfp_power_en;
    t.qsfp_set_low_power_mode = pal_default_qsfp_set_low_power_mode;
    t.qsfp_reset_low_power_mode = pal_default_qsfp_reset_low_power_mode;
    t.qsfp_read = pal_default_qsfp_read;
    t.qsfp_write = pal_default_qsfp_write;
    t.qsfp_mdio_read = pal_default_qsfp_mdio_read;
    t.qsfp_mdio_write = pal_default_qsfp_mdio_write;
    t.qsfp_phy_read = pal_default_qsfp_phy_read;
    t.qsfp_phy_write = pal_default_qsfp_phy_write;
    t.mem_map = pal_default_mem_map;
    t.mem_unmap = pal_default_mem_unmap;
    t.qsfp_set_led = pal_default_qsfp_set_led;
    t.get_cpld_rev = pal_default_get_cpld_rev;
    t.get_cpld_id = pal_default_get_cpld_id;
    t.cpld_write_qsfp_temp = pal_default_cpld_write_qsfp_temp;
    t.qsfp_dom_read = pal_default_qsfp_dom_read;
    t.get_system_led = pal_default_get_system_led;
    t.get_rst_reason = pal_default_get_rst_reason;
    t.get_sub_asic = pal_default_get_sub_asic;
    t.is_mem_region_avail = pal_default_is_mem_region_avail;
    return PAL_RET_OK;
}

// PAL_ASSERT stays active in every build, so a non-OK result would abort here. Since filling the
// table cannot fail, the assert states that rule rather than handling an error.
pal_ret_t pal_default_init() {
    pal_ret_t rv = pal_default_init_rwvectors();
    PAL_ASSERT((rv) == sdk::lib::PAL_RET_OK);
    return rv;
}

}  // namespace sdk::lib
