// The on-card back-end (platform types 2 and 3): each slot calls the platform
// library function of the same purpose. The x86_64 host back-end starts from
// the same mapping.
#include <unistd.h>

#include "sdk/lib/pal/pal_internal.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace sdk::lib {

namespace {

// Collapses a platform return code into the two-valued pal_ret_t: 0 maps to OK and any other
// value, positive or negative, maps to NOK. For example, 1 and -5 both give NOK.
pal_ret_t pal_ret(int32_t rc) { return rc == 0 ? PAL_RET_OK : PAL_RET_NOK; }

}  // namespace

// The result of pal_reg_rd32w is discarded, as is that of pal_mem_rd below, so both reads report
// OK. The write paths pass their result through pal_ret.
pal_ret_t pal_hw_reg_read(uint64_t addr, uint32_t* data, uint32_t num_words) {
    pal_reg_rd32w(addr, data, num_words);
    return PAL_RET_OK;
}

pal_ret_t pal_hw_reg_write(uint64_t addr, uint32_t* data, uint32_t num_words) {
    return pal_ret(pal_reg_wr32w(addr, data, num_words));
}

pal_ret_t pal_hw_mem_read(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags) {
    pal_mem_rd(addr, data, size, flags);
    return PAL_RET_OK;
}

pal_ret_t pal_hw_mem_write(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags) {
    return pal_ret(pal_mem_wr(addr, data, size, flags));
}

// Success requires pal_memset to return exactly the byte count asked for, compared with size
// narrowed to 32 bits. For size 4096 the call must return 4096; a return of 4095 gives NOK.
pal_ret_t pal_hw_mem_set(uint64_t addr, uint8_t value, uint64_t size, uint32_t flags) {
    int32_t whole = static_cast<int32_t>(static_cast<uint32_t>(size));
    return pal_memset(addr, value, size, flags) == whole ? PAL_RET_OK : PAL_RET_NOK;
}

namespace {

// Each doorbell is a single register write of the matching width; a nonzero platform result
// becomes NOK.
pal_ret_t pal_hw_ring_db16(uint64_t addr, uint16_t value) { return pal_ret(pal_reg_wr16(addr, value)); }
pal_ret_t pal_hw_ring_db32(uint64_t addr, uint32_t value) { return pal_ret(pal_reg_wr32(addr, value)); }
pal_ret_t pal_hw_ring_db64(uint64_t addr, uint64_t value) { return pal_ret(pal_reg_wr64(addr, value)); }

// Stores whatever pal_mem_ptov returns into *va and reports OK; vtop below works the same way.
pal_ret_t pal_hw_physical_addr_to_virtual_addr(uint64_t pa, uint64_t* va) {
    *va = pal_mem_ptov(pa);
    return PAL_RET_OK;
}

pal_ret_t pal_hw_virtual_addr_to_physical_addr(uint64_t va, uint64_t* pa) {
    *pa = pal_mem_vtop(va);
    return PAL_RET_OK;
}

void* pal_hw_mem_map(uint64_t addr, uint64_t size) { return ::pal_mem_map(addr, size, 1); }
void pal_hw_mem_unmap(void* va) { ::pal_mem_unmap(va); }
int32_t pal_hw_get_sub_asic() { return ::pal_get_sub_asic(); }
bool pal_hw_is_mem_region_avail(uint64_t addr, uint64_t size) { return ::pal_is_mem_region_avail(addr, size); }
// On the card, capture and replay control has no effect. Every op returns OK, including a null
// ctrl, since the argument is never read.
pal_ret_t pal_hw_reg_rw_ctrl(pal_reg_rw_ctrl_s*) { return PAL_RET_OK; }

// Board slots: the platform library's functions of the same purpose. Names
// are qualified: several share a name with the dispatchers of this namespace.
uint32_t pal_hw_sbus_read(uint32_t ring, uint32_t sbus_addr, uint32_t reg) {
    // Passes the raw 32-bit register value through. The sbus write and reset below discard the
    // platform result and report OK.
    return ::pal_sbus_rd(ring, sbus_addr, reg);
}

pal_ret_t pal_hw_sbus_write(uint32_t ring, uint32_t sbus_addr, uint32_t reg, uint32_t value) {
    ::pal_sbus_wr(ring, sbus_addr, reg, value);
    return PAL_RET_OK;
}

pal_ret_t pal_hw_sbus_reset(uint32_t ring, uint32_t sbus_addr) {
    ::pal_sbus_rst(ring, sbus_addr);
    return PAL_RET_OK;
}

// Each presence, reset and power query is true only for a strictly positive platform result, so 0
// and any negative code both read as false.
bool pal_hw_is_qsfp_port_present(int32_t port) { return ::pal_is_qsfp_port_psnt(port) > 0; }
bool pal_hw_is_qsfp_port_reset(int32_t port) { return ::pal_is_qsfp_port_reset(port) > 0; }
bool pal_hw_is_qsfp_port_power_ctrl_present(int32_t port) { return ::pal_is_qsfp_port_power_ctrl_present(port) > 0; }
bool pal_hw_is_qsfp_port_powered_up(int32_t port) { return ::pal_is_qsfp_port_powered_up(port) > 0; }
bool pal_hw_is_qsfp_port_power_failure(int32_t port) { return ::pal_is_qsfp_port_power_failure(port) > 0; }
bool pal_hw_is_qsfp_presence_intr_pending(int32_t port) { return ::pal_is_qsfp_presence_intr_pending(port) > 0; }
pal_ret_t pal_hw_qsfp_set_port(int32_t port) { return pal_ret(::pal_qsfp_set_port(port)); }
pal_ret_t pal_hw_qsfp_reset_port(int32_t port) { return pal_ret(::pal_qsfp_reset_port(port)); }
pal_ret_t pal_hw_qsfp_power_en(int32_t port, bool enable) { return pal_ret(::pal_qsfp_power_en(port, enable)); }
pal_ret_t pal_hw_qsfp_set_low_power_mode(int32_t port) { return pal_ret(::pal_qsfp_set_low_power_mode(port)); }
pal_ret_t pal_hw_qsfp_reset_low_power_mode(int32_t port) { return pal_ret(::pal_qsfp_reset_low_power_mode(port)); }

// Reports OK whatever the platform clear call does.
pal_ret_t pal_hw_qsfp_presence_intr_clear(int32_t port) {
    ::pal_qsfp_presence_intr_clear(port);
    return PAL_RET_OK;
}

// Byte offset of the module's page-select register. pal_hw_qsfp_page_select writes the one-byte
// page number there through the same write path as ordinary data.
constexpr uint32_t QSFP_PAGE_SEL_OFFSET = 127;
// 100 * 1000 microseconds, which is 100 ms. The read path sleeps this long after switching to a
// page other than the lower one, before it reads.
constexpr useconds_t QSFP_PAGE_SETTLE_US = 100 * 1000;

// Returns the raw platform code; 0 means the one-byte write went through.
int32_t pal_hw_qsfp_page_select(uint8_t page, uint32_t nretry, uint32_t port) {
    return ::pal_qsfp_write(&page, 1, QSFP_PAGE_SEL_OFFSET, nretry, port);
}

// Any page but the lower one is selected for the access and the selection
// put back to 4 afterwards; the module needs time to switch before a read.
pal_ret_t pal_hw_qsfp_read(uint8_t* buffer, uint32_t size, uint32_t offset, qsfp_page_t page, uint32_t nretry,
                           uint32_t port) {
    // A zero-length request is refused before any page switch, so the page selection is never
    // changed for it.
    if (size == 0) {
        PAL_TRACE(SDK_TRACE_DEBUG, "%s size cannot be zero", "pal_hw_qsfp_read");
        return PAL_RET_NOK;
    }
    // A failed page switch is only logged. The settle delay and the read still run afterwards.
    if (page != QSFP_PAGE_LOW) {
        int32_t rc = pal_hw_qsfp_page_select(static_cast<uint8_t>(page), nretry, port);
        if (rc != 0) PAL_TRACE(SDK_TRACE_ERR, "QSFP high page write failed %d", rc);
        usleep(QSFP_PAGE_SETTLE_US);
    }
    // rv comes from the read alone. A failure to restore the lower page below is logged but does
    // not change it.
    pal_ret_t rv = ::pal_qsfp_read(buffer, size, offset, nretry, port) != 0 ? PAL_RET_NOK : PAL_RET_OK;
    if (page != QSFP_PAGE_LOW) {
        int32_t rc = pal_hw_qsfp_page_select(QSFP_PAGE_LOW, nretry, port);
        if (rc != 0) PAL_TRACE(SDK_TRACE_ERR, "QSFP low page write failed %d", rc);
    }
    return rv;
}

pal_ret_t pal_hw_qsfp_write(const uint8_t* buffer, uint32_t size, uint32_t offset, qsfp_page_t page,
                            uint32_t nretry, uint32_t port) {
    // Zero-length writes are refused up front, as in the read.
    if (size == 0) {
        PAL_TRACE(SDK_TRACE_DEBUG, "%s size cannot be zero", "pal_hw_qsfp_write");
        return PAL_RET_NOK;
    }
    // Unlike the read, a failed page switch ends the write before any data is sent. There is also
    // no settle delay between the switch and the data write.
    if (page != QSFP_PAGE_LOW && pal_hw_qsfp_page_select(static_cast<uint8_t>(page), nretry, port) != 0) {
        return PAL_RET_NOK;
    }
    int32_t rc = ::pal_qsfp_write(buffer, size, offset, nretry, port);
    // The restore runs even when the data write failed. If the restore itself fails, NOK is
    // returned and rc is not reported.
    if (page != QSFP_PAGE_LOW && pal_hw_qsfp_page_select(QSFP_PAGE_LOW, nretry, port) != 0) return PAL_RET_NOK;
    return pal_ret(rc);
}

// The MDIO and PHY accessors pass their arguments in order to the platform functions of the same
// purpose and map the result through pal_ret.
pal_ret_t pal_hw_qsfp_mdio_read(uint16_t* data, uint8_t a, uint16_t b, uint32_t c, uint32_t d) {
    return pal_ret(::pal_qsfp_mdio_read(data, a, b, c, d));
}
pal_ret_t pal_hw_qsfp_mdio_write(uint16_t data, uint8_t a, uint16_t b, uint32_t c, uint32_t d) {
    return pal_ret(::pal_qsfp_mdio_write(data, a, b, c, d));
}
pal_ret_t pal_hw_qsfp_phy_read(uint16_t* data, uint8_t a, uint32_t b, uint32_t c) {
    return pal_ret(::pal_qsfp_phy_read(data, a, b, c));
}
pal_ret_t pal_hw_qsfp_phy_write(uint16_t data, uint8_t a, uint32_t b, uint32_t c) {
    return pal_ret(::pal_qsfp_phy_write(data, a, b, c));
}

pal_ret_t pal_hw_qsfp_set_led(int32_t port, pal_led_color_t color, pal_led_frequency_t frequency) {
    return pal_ret(::pal_qsfp_set_led(port, color, frequency));
}

int32_t pal_hw_get_cpld_rev() { return ::pal_get_cpld_rev(); }
int32_t pal_hw_get_cpld_id() { return ::pal_get_cpld_id(); }

// Unlike the other wrappers, this casts the platform return straight to pal_ret_t instead of
// mapping it through pal_ret. Any nonzero code therefore reaches the caller as its own value.
pal_ret_t pal_hw_cpld_write_qsfp_temp(uint32_t temperature, uint32_t port) {
    return static_cast<pal_ret_t>(::pal_write_qsfp_temp(temperature, port));
}

// A zero size is refused as in qsfp_read. Other sizes go straight to pal_qsfp_dom_read with no
// page handling.
pal_ret_t pal_hw_qsfp_dom_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port) {
    if (size == 0) {
        PAL_TRACE(SDK_TRACE_DEBUG, "%s size cannot be zero", "pal_hw_qsfp_dom_read");
        return PAL_RET_NOK;
    }
    return pal_ret(::pal_qsfp_dom_read(buffer, size, offset, nretry, port));
}

int32_t pal_hw_get_system_led() { return ::pal_get_system_led(); }
int32_t pal_hw_get_rst_reason() { return ::pal_get_rst_reason(); }

}  // namespace

// Assigns every slot that the default set-up fills, plus reg_rw_ctrl, the sbus slots and
// is_qsfp_port_reset. No default stub survives it. It overwrites gl_pal_info in place and always
// returns OK.
pal_ret_t pal_hw_init_rwvectors() {
    pal_info_s& t = gl_pal_info;
    t.reg_read = pal_hw_reg_read;
    t.reg_write = pal_hw_reg_write;
    t.mem_read = pal_hw_mem_read;
    t.mem_write = pal_hw_mem_write;
    t.ring_db16 = pal_hw_ring_db16;
    t.ring_db32 = pal_hw_ring_db32;
    t.ring_db64 = pal_hw_ring_db64;
    t.physical_addr_to_virtual_addr = pal_hw_physical_addr_to_virtual_addr;
    t.virtual_addr_to_physical_addr = pal_hw_virtual_addr_to_physical_addr;
    t.mem_set = pal_hw_mem_set;
    t.mem_map = pal_hw_mem_map;
    t.mem_unmap = pal_hw_mem_unmap;
    t.get_sub_asic = pal_hw_get_sub_asic;
    t.is_mem_region_avail = pal_hw_is_mem_region_avail;
    t.reg_rw_ctrl = pal_hw_reg_rw_ctrl;
    t.sbus_read = pal_hw_sbus_read;
    t.sbus_write = pal_hw_sbus_write;
    t.sbus_reset = pal_hw_sbus_reset;
    t.is_qsfp_port_present = pal_hw_is_qsfp_port_present;
    t.is_qsfp_port_reset = pal_hw_is_qsfp_port_reset;
    t.qsfp_set_port = pal_hw_qsfp_set_port;
    t.qsfp_reset_port = pal_hw_qsfp_reset_port;
    t.is_qsfp_port_power_ctrl_present = pal_hw_is_qsfp_port_power_ctrl_present;
    t.is_qsfp_port_powered_up = pal_hw_is_qsfp_port_powered_up;
    t.is_qsfp_port_power_failure = pal_hw_is_qsfp_port_power_failure;
    t.is_qsfp_presence_intr_pending = pal_hw_is_qsfp_presence_intr_pending;
    t.qsfp_presence_intr_clear = pal_hw_qsfp_presence_intr_clear;
    t.qsfp_power_en = pal_hw_qsfp_power_en;
    t.qsfp_set_low_power_mode = pal_hw_qsfp_set_low_power_mode;
    t.qsfp_reset_low_power_mode = pal_hw_qsfp_reset_low_power_mode;
    t.qsfp_read = pal_hw_qsfp_read;
    t.qsfp_write = pal_hw_qsfp_write;
    t.qsfp_mdio_read = pal_hw_qsfp_mdio_read;
    t.qsfp_mdio_write = pal_hw_qsfp_mdio_write;
    t.qsfp_phy_read = pal_hw_qsfp_phy_read;
    t.qsfp_phy_write = pal_hw_qsfp_phy_write;
    t.qsfp_set_led = pal_hw_qsfp_set_led;
    t.get_cpld_rev = pal_hw_get_cpld_rev;
    t.get_cpld_id = pal_hw_get_cpld_id;
    t.cpld_write_qsfp_temp = pal_hw_cpld_write_qsfp_temp;
    t.qsfp_dom_read = pal_hw_qsfp_dom_read;
    t.get_system_led = pal_hw_get_system_led;
    t.get_rst_reason = pal_hw_get_rst_reason;
    return PAL_RET_OK;
}

// The layout argument is unused. An unrecognised type returns NOK and leaves gl_pal_info as it
// was.
pal_ret_t pal_init_internal(platform_type_t type, dp_mem_layout_s*) {
    switch (type) {
        case 2:
        case 3:
            return pal_hw_init_rwvectors();
        case sdk::platform::PLATFORM_TYPE_X86_64:
            return pal_hw_x86_64_init();
        default:
            return PAL_RET_NOK;
    }
}

// Nothing to undo: the table keeps the last back-end that was installed.
pal_ret_t pal_teardown_internal(platform_type_t) { return PAL_RET_OK; }

}  // namespace sdk::lib
