/*
 * Implements the dispatch layer over the global slot table gl_pal_info. pal_init claims one-time
 * set-up through the atomic g_pal_setup, zeroes the table, lets pal_default_init and then the
 * back-end picked from the environment fill slots, and publishes the outcome; concurrent callers
 * wait on the atomic and get that outcome. pal_teardown gives the claim back and runs the matching
 * back-end teardown. Every dispatcher reads its slot once and either calls it or returns a fixed
 * failure value, so a call before set-up, or to a slot no back-end filled, fails instead of
 * jumping to a null address.
 */
#include "sdk/lib/pal/pal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "sdk/lib/pal/pal_internal.h"

namespace sdk::lib {

// Zeroed by pal_init before it is filled, so a slot left null means no back-end serves it.
pal_info_s gl_pal_info;

namespace {

// The set-up flag with the outcome folded in, so that a caller that lost the
// race can wait for the table to be complete and get the first call's result.
enum pal_setup_state_e : uint32_t {
    PAL_SETUP_NONE = 0,     // not set up
    PAL_SETUP_FILLING = 1,  // claimed; the table is being filled
    PAL_SETUP_OK = 2,
    PAL_SETUP_FAILED = 3,
};
// Shared by pal_init and pal_teardown; waiters block on it with atomic wait, and the release store
// of OK or FAILED makes the filled table visible to the acquire loads of those who wake.
std::atomic<uint32_t> g_pal_setup{PAL_SETUP_NONE};

enum pal_backend_e { PAL_BACKEND_J2C, PAL_BACKEND_TELNET, PAL_BACKEND_PLATFORM };

// PAL_J2C_PORT wins over the telnet pair, which needs both PAL_TELNET_PORT and PAL_TELNET_IPADDR
// set; with neither, the platform back-end is used.
pal_backend_e pal_backend_from_env() {
    if (getenv("PAL_J2C_PORT")) return PAL_BACKEND_J2C;
    if (getenv("PAL_TELNET_PORT") && getenv("PAL_TELNET_IPADDR")) return PAL_BACKEND_TELNET;
    return PAL_BACKEND_PLATFORM;
}

// The layout is passed unchanged to whichever back-end set-up is chosen.
pal_ret_t pal_init_backend(platform_type_t type, dp_mem_layout_s* layout) {
    switch (pal_backend_from_env()) {
        case PAL_BACKEND_J2C:
            return pal_init_j2c_internal(type, layout);
        case PAL_BACKEND_TELNET:
            return pal_init_telnet_internal(type, layout);
        default:
            return pal_init_internal(type, layout);
    }
}

}  // namespace

pal_ret_t pal_init(platform_type_t type, dp_mem_layout_s* layout) {
    // Only the thread whose compare-exchange moves NONE to FILLING leaves the loop to fill the
    // table; a lost race reloads, FILLING waits, and OK or FAILED is returned at once.
    for (;;) {
        uint32_t state = g_pal_setup.load(std::memory_order_acquire);
        if (state == PAL_SETUP_NONE) {
            if (g_pal_setup.compare_exchange_strong(state, PAL_SETUP_FILLING, std::memory_order_acq_rel)) break;
            continue;
        }
        if (state == PAL_SETUP_FILLING) {
            // Blocks until the value is no longer FILLING; the loop then reads the new state.
            g_pal_setup.wait(PAL_SETUP_FILLING, std::memory_order_acquire);
            continue;
        }
        // A failed first set-up stays failed: its slots may be half filled.
        return state == PAL_SETUP_OK ? PAL_RET_OK : PAL_RET_NOK;
    }

    // Zeroing first leaves every slot that no set-up step fills null, which the dispatchers turn
    // into failure.
    memset(&gl_pal_info, 0, sizeof(gl_pal_info));
    gl_pal_info.platform_type = type;
    // pal_default_init runs before the back-end; if it fails the back-end is not tried.
    pal_ret_t rv = pal_default_init();
    if (rv == PAL_RET_OK) rv = pal_init_backend(type, layout);
    if (rv != PAL_RET_OK) {
        PAL_TRACE(SDK_TRACE_ERR, "Failed to initialize PAL for platform type %u, err %u", type,
                  static_cast<uint32_t>(rv));
    }
    // Published before notifying, so woken waiters find OK or FAILED and stop waiting.
    g_pal_setup.store(rv == PAL_RET_OK ? PAL_SETUP_OK : PAL_SETUP_FAILED, std::memory_order_release);
    g_pal_setup.notify_all();
    return rv;
}

pal_ret_t pal_teardown(platform_type_t type) {
    // Waits out a set-up in progress; NONE means nothing to undo. Moving OK or FAILED back to NONE
    // lets only one of several concurrent teardowns reach the back-end teardown, and lets a later
    // pal_init set up again.
    for (;;) {
        uint32_t state = g_pal_setup.load(std::memory_order_acquire);
        if (state == PAL_SETUP_NONE) return PAL_RET_OK;
        if (state == PAL_SETUP_FILLING) {
            g_pal_setup.wait(PAL_SETUP_FILLING, std::memory_order_acquire);
            continue;
        }
        if (g_pal_setup.compare_exchange_strong(state, PAL_SETUP_NONE, std::memory_order_acq_rel)) break;
    }
    pal_ret_t rv;
    // The back-end is chosen by the same environment test as in pal_init.
    switch (pal_backend_from_env()) {
        case PAL_BACKEND_J2C:
            rv = pal_teardown_j2c_internal(type);
            break;
        case PAL_BACKEND_TELNET:
            rv = pal_teardown_telnet_internal(type);
            break;
        default:
            rv = pal_teardown_internal(type);
            break;
    }
    if (rv != PAL_RET_OK) {
        PAL_TRACE(SDK_TRACE_ERR, "Failed to teardown PAL for platform type %d, err %d", static_cast<int>(type),
                  static_cast<int>(rv));
    }
    return rv;
}

platform_type_t pal_get_platform_type() { return gl_pal_info.platform_type; }

// Fixed names, whatever was set up.
std::string asic() { return "ostrel"; }
std::string p4_program() { return "tiven"; }

// Dispatchers. The slot is read once; an empty one (no back-end serves it, or
// nothing was set up) fails rather than jumping to address 0.
#define PAL_DISPATCH(slot, fail, ...)            \
    do {                                         \
        auto fn_ = gl_pal_info.slot;             \
        return fn_ ? fn_(__VA_ARGS__) : (fail);  \
    } while (0)

// Failure values follow the return type: PAL_RET_NOK, false, or a null address; -1 for the CPLD
// revision and id; 0 for sbus_read and the LED, reset-reason and sub-ASIC queries, where it cannot
// be told apart from a real 0.
pal_ret_t pal_reg_read(uint64_t addr, uint32_t* data, uint32_t num_words) {
    PAL_DISPATCH(reg_read, PAL_RET_NOK, addr, data, num_words);
}
pal_ret_t pal_reg_write(uint64_t addr, uint32_t* data, uint32_t num_words) {
    PAL_DISPATCH(reg_write, PAL_RET_NOK, addr, data, num_words);
}
uint32_t pal_sbus_read(uint32_t ring, uint32_t sbus_addr, uint32_t reg) {
    PAL_DISPATCH(sbus_read, 0u, ring, sbus_addr, reg);
}
pal_ret_t pal_sbus_write(uint32_t ring, uint32_t sbus_addr, uint32_t reg, uint32_t value) {
    PAL_DISPATCH(sbus_write, PAL_RET_NOK, ring, sbus_addr, reg, value);
}
pal_ret_t pal_sbus_reset(uint32_t ring, uint32_t sbus_addr) { PAL_DISPATCH(sbus_reset, PAL_RET_NOK, ring, sbus_addr); }
pal_ret_t pal_mem_read(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags) {
    PAL_DISPATCH(mem_read, PAL_RET_NOK, addr, data, size, flags);
}
pal_ret_t pal_mem_write(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags) {
    PAL_DISPATCH(mem_write, PAL_RET_NOK, addr, data, size, flags);
}
pal_ret_t pal_ring_db16(uint64_t addr, uint16_t value) { PAL_DISPATCH(ring_db16, PAL_RET_NOK, addr, value); }
pal_ret_t pal_ring_db32(uint64_t addr, uint32_t value) { PAL_DISPATCH(ring_db32, PAL_RET_NOK, addr, value); }
pal_ret_t pal_ring_db64(uint64_t addr, uint64_t value) { PAL_DISPATCH(ring_db64, PAL_RET_NOK, addr, value); }
pal_ret_t pal_step_cpu_pkt(const uint8_t* pkt, uint64_t size) { PAL_DISPATCH(step_cpu_pkt, PAL_RET_NOK, pkt, size); }
pal_ret_t pal_physical_addr_to_virtual_addr(uint64_t pa, uint64_t* va) {
    PAL_DISPATCH(physical_addr_to_virtual_addr, PAL_RET_NOK, pa, va);
}
pal_ret_t pal_virtual_addr_to_physical_addr(uint64_t va, uint64_t* pa) {
    PAL_DISPATCH(virtual_addr_to_physical_addr, PAL_RET_NOK, va, pa);
}
pal_ret_t pal_mem_set(uint64_t addr, uint8_t value, uint64_t size, uint32_t flags) {
    PAL_DISPATCH(mem_set, PAL_RET_NOK, addr, value, size, flags);
}
bool pal_is_qsfp_port_present(int32_t port) { PAL_DISPATCH(is_qsfp_port_present, false, port); }
bool pal_is_qsfp_port_reset(int32_t port) { PAL_DISPATCH(is_qsfp_port_reset, false, port); }
pal_ret_t pal_qsfp_set_port(int32_t port) { PAL_DISPATCH(qsfp_set_port, PAL_RET_NOK, port); }
pal_ret_t pal_qsfp_reset_port(int32_t port) { PAL_DISPATCH(qsfp_reset_port, PAL_RET_NOK, port); }
bool pal_is_qsfp_port_power_ctrl_present(int32_t port) { PAL_DISPATCH(is_qsfp_port_power_ctrl_present, false, port); }
bool pal_is_qsfp_port_powered_up(int32_t port) { PAL_DISPATCH(is_qsfp_port_powered_up, false, port); }
bool pal_is_qsfp_port_power_failure(int32_t port) { PAL_DISPATCH(is_qsfp_port_power_failure, false, port); }
bool pal_is_qsfp_presence_intr_pending(int32_t port) { PAL_DISPATCH(is_qsfp_presence_intr_pending, false, port); }
pal_ret_t pal_qsfp_presence_intr_clear(int32_t port) { PAL_DISPATCH(qsfp_presence_intr_clear, PAL_RET_NOK, port); }
pal_ret_t pal_qsfp_power_en(int32_t port, bool enable) { PAL_DISPATCH(qsfp_power_en, PAL_RET_NOK, port, enable); }
pal_ret_t pal_qsfp_set_low_power_mode(int32_t port) { PAL_DISPATCH(qsfp_set_low_power_mode, PAL_RET_NOK, port); }
pal_ret_t pal_qsfp_reset_low_power_mode(int32_t port) {
    PAL_DISPATCH(qsfp_reset_low_power_mode, PAL_RET_NOK, port);
}
pal_ret_t pal_qsfp_read(uint8_t* buffer, uint32_t size, uint32_t offset, qsfp_page_t page, uint32_t nretry,
                        uint32_t port) {
    PAL_DISPATCH(qsfp_read, PAL_RET_NOK, buffer, size, offset, page, nretry, port);
}
pal_ret_t pal_qsfp_write(const uint8_t* buffer, uint32_t size, uint32_t offset, qsfp_page_t page,
                         uint32_t nretry, uint32_t port) {
    PAL_DISPATCH(qsfp_write, PAL_RET_NOK, buffer, size, offset, page, nretry, port);
}
pal_ret_t pal_qsfp_mdio_read(uint16_t* data, uint8_t a, uint16_t b, uint32_t c, uint32_t d) {
    PAL_DISPATCH(qsfp_mdio_read, PAL_RET_NOK, data, a, b, c, d);
}
pal_ret_t pal_qsfp_mdio_write(uint16_t data, uint8_t a, uint16_t b, uint32_t c, uint32_t d) {
    PAL_DISPATCH(qsfp_mdio_write, PAL_RET_NOK, data, a, b, c, d);
}
pal_ret_t pal_qsfp_phy_read(uint16_t* data, uint8_t a, uint32_t b, uint32_t c) {
    PAL_DISPATCH(qsfp_phy_read, PAL_RET_NOK, data, a, b, c);
}
pal_ret_t pal_qsfp_phy_write(uint16_t data, uint8_t a, uint32_t b, uint32_t c) {
    PAL_DISPATCH(qsfp_phy_write, PAL_RET_NOK, data, a, b, c);
}
void* pal_mem_map(uint64_t addr, uint64_t size) { PAL_DISPATCH(mem_map, nullptr, addr, size); }
// Nothing to report, so an empty slot makes this do nothing.
void pal_mem_unmap(void* addr) {
    if (auto fn = gl_pal_info.mem_unmap) fn(addr);
}
pal_ret_t pal_qsfp_set_led(int32_t port, pal_led_color_t color, pal_led_frequency_t frequency) {
    PAL_DISPATCH(qsfp_set_led, PAL_RET_NOK, port, color, frequency);
}
// -1 stands for an empty slot, here and in pal_get_cpld_id.
int32_t pal_get_cpld_rev() { PAL_DISPATCH(get_cpld_rev, -1); }
int32_t pal_get_cpld_id() { PAL_DISPATCH(get_cpld_id, -1); }
pal_ret_t pal_cpld_write_qsfp_temp(uint32_t temperature, uint32_t port) {
    PAL_DISPATCH(cpld_write_qsfp_temp, PAL_RET_NOK, temperature, port);
}
pal_ret_t qsfp_dom_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port) {
    PAL_DISPATCH(qsfp_dom_read, PAL_RET_NOK, buffer, size, offset, nretry, port);
}
pal_ret_t pal_reg_batch_write(uint64_t addr, uint32_t* data, uint32_t num_words, uint32_t a, uint32_t b) {
    PAL_DISPATCH(reg_batch_write, PAL_RET_NOK, addr, data, num_words, a, b);
}
// 0 on an empty slot, as for get_rst_reason and pal_get_sub_asic.
int32_t get_system_led() { PAL_DISPATCH(get_system_led, 0); }
int32_t get_rst_reason() { PAL_DISPATCH(get_rst_reason, 0); }
int32_t pal_get_sub_asic() { PAL_DISPATCH(get_sub_asic, 0); }
bool pal_is_mem_region_avail(uint64_t addr, uint64_t size) { PAL_DISPATCH(is_mem_region_avail, false, addr, size); }
pal_ret_t pal_reg_rw_ctrl(pal_reg_rw_ctrl_s* ctrl) { PAL_DISPATCH(reg_rw_ctrl, PAL_RET_NOK, ctrl); }

#undef PAL_DISPATCH

}  // namespace sdk::lib
