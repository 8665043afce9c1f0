// QSFP modules through the card's platform service: module control, module
// bytes, and paged access under the host-wide "qsfp_lock".
#include <unistd.h>

#include "sdk/lib/logger/logger.h"
#include "sdk/platform/pal/src/ipc/pal_ipc.h"
#include "sdk/platform/pal/src/locks.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

// Page number that pal_qsfp_read_page, pal_qsfp_read_page_fast and pal_qsfp_write_page pass
// straight through, with no page select written and no wait.
constexpr uint32_t PAL_QSFP_PAGE_LOW = 4;        // the lower page: no page select
// Module byte that takes the page number, and the byte pal_qsfp_bank_page_sel reads back after its
// bank and page write.
constexpr uint32_t PAL_QSFP_PAGE_SEL_OFFSET = 127;
// Pause of 100 ms after a page select before the module is touched again.
constexpr useconds_t PAL_QSFP_PAGE_SETTLE_US = 100 * 1000;

// Handle that pal_lock_init fills in on every take; pal_qsfp_lock_release unlocks whatever the
// last take stored.
pal_lock_s* g_qsfp_lock;

// Returns false when either the lock set-up or the lock itself fails, with the error logged once
// for both cases.
bool pal_qsfp_lock_take() {
    if (pal_lock_init("qsfp_lock", &g_qsfp_lock) != 0 || pal_lock(g_qsfp_lock) != 0) {
        pal_log(SDK_TRACE_ERR, "Failed to acquire qsfp lock");
        return false;
    }
    return true;
}

bool pal_qsfp_lock_release() {
    if (pal_unlock(g_qsfp_lock) != 0) {
        pal_log(SDK_TRACE_ERR, "Failed to release qsfp lock");
        return false;
    }
    return true;
}

// Writes the page number, cut to one byte, as a single byte at PAL_QSFP_PAGE_SEL_OFFSET of the
// port.
int32_t pal_qsfp_page_select(uint32_t page, uint32_t nretry, uint32_t port) {
    const uint8_t sel = static_cast<uint8_t>(page);
    return pal_qsfp_write(&sel, 1, PAL_QSFP_PAGE_SEL_OFFSET, nretry, port);
}

}  // namespace

// Each of these forwards to the card's platform service as is, so results follow pal_ipc.cpp: a
// value or the negated card status, or a negative exchange error.
int32_t pal_is_qsfp_port_psnt(int32_t port) { return pal_ipc_c_is_qsfp_port_psnt(port); }
int32_t pal_is_qsfp_port_reset(int32_t port) { return pal_ipc_c_is_qsfp_port_reset(port); }
int32_t pal_qsfp_set_port(int32_t port) { return pal_ipc_c_qsfp_set_port(port); }
int32_t pal_qsfp_reset_port(int32_t port) { return pal_ipc_c_qsfp_reset_port(port); }
int32_t pal_is_qsfp_port_power_ctrl_present(int32_t port) { return pal_ipc_c_is_qsfp_port_power_ctrl_present(port); }
int32_t pal_is_qsfp_port_powered_up(int32_t port) { return pal_ipc_c_is_qsfp_port_powered_up(port); }
int32_t pal_is_qsfp_port_power_failure(int32_t port) { return pal_ipc_c_is_qsfp_port_power_failure(port); }
int32_t pal_qsfp_power_en(int32_t port, bool on) { return pal_ipc_c_qsfp_power_mode_en(port, on); }
int32_t pal_qsfp_set_low_power_mode(int32_t port) { return pal_ipc_c_qsfp_set_low_power_mode(port); }
int32_t pal_qsfp_reset_low_power_mode(int32_t port) { return pal_ipc_c_qsfp_reset_low_power_mode(port); }
int32_t pal_is_qsfp_presence_intr_pending(int32_t port) { return pal_ipc_c_is_qsfp_presence_intr_pending(port); }
int32_t pal_qsfp_presence_intr_clear(int32_t port) { return pal_ipc_c_qsfp_presence_intr_clear(port); }

int32_t pal_qsfp_set_led(int32_t port, uint32_t color, uint32_t frequency) {
    return pal_ipc_c_qsfp_set_led(port, color, frequency);
}

int32_t pal_write_qsfp_temp(uint32_t temperature, uint32_t port) {
    return pal_ipc_c_write_qsfp_temp(temperature, port);
}

int32_t pal_cpld_set_port_link_status(int32_t port, uint8_t status) {
    return pal_ipc_c_qsfp_set_port_link_status(port, status);
}

// Results come back unchanged: 0, a positive card status, or a negative exchange error.
int32_t pal_qsfp_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port) {
    return pal_ipc_c_qsfp_read(buffer, size, offset, nretry, port);
}

int32_t pal_qsfp_write(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port) {
    return pal_ipc_c_qsfp_write(buffer, size, offset, nretry, port);
}

int32_t pal_qsfp_dom_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port) {
    return pal_ipc_c_qsfp_dom_read(buffer, size, offset, nretry, port);
}

// A zero size is refused before the lock is taken. The lock covers page select, settle and read
// together, so no other holder of qsfp_lock can move the page between them; any nonzero read
// result, a positive card status included, becomes -1.
int32_t pal_qsfp_read_page(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t page, uint32_t nretry,
                           uint32_t port) {
    if (size == 0) return -1;
    if (!pal_qsfp_lock_take()) return -1;
    if (page != PAL_QSFP_PAGE_LOW) {
        pal_qsfp_page_select(page, nretry, port);
        usleep(PAL_QSFP_PAGE_SETTLE_US);
    }
    int32_t rc = pal_qsfp_read(buffer, size, offset, nretry, port);
    if (!pal_qsfp_lock_release()) return -1;
    return rc != 0 ? -1 : 0;
}

// Works like pal_qsfp_read_page, but the caller's usec replaces the 100 ms settle time and also
// spaces the retries.
int32_t pal_qsfp_read_page_fast(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t page, uint32_t nretry,
                                uint32_t port, uint32_t usec) {
    if (size == 0) return -1;
    if (!pal_qsfp_lock_take()) return -1;
    if (page != PAL_QSFP_PAGE_LOW) {
        pal_qsfp_page_select(page, nretry, port);
        usleep(usec);
    }
    int32_t rc = -1;
    // nretry 0 still makes one attempt; with nretry 3 the read runs up to three times, usec apart,
    // stopping at the first 0. Each attempt also passes nretry on to the card.
    const uint32_t tries = nretry ? nretry : 1;
    for (uint32_t attempt = 0; attempt < tries && rc != 0; attempt++) {
        if (attempt) usleep(usec);
        rc = pal_qsfp_read(buffer, size, offset, nretry, port);
    }
    if (!pal_qsfp_lock_release()) return -1;
    return rc != 0 ? -1 : 0;
}

// Unlike the reads, a failed page select stops the operation: the write is skipped, the lock
// released and -1 returned. A zero size is not refused here.
int32_t pal_qsfp_write_page(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t page,
                            uint32_t nretry, uint32_t port) {
    if (!pal_qsfp_lock_take()) return -1;
    int32_t rc = 0;
    if (page != PAL_QSFP_PAGE_LOW) {
        rc = pal_qsfp_page_select(page, nretry, port);
        if (rc == 0) usleep(PAL_QSFP_PAGE_SETTLE_US);
    }
    if (rc == 0) rc = pal_qsfp_write(buffer, size, offset, nretry, port);
    if (!pal_qsfp_lock_release()) return -1;
    return rc != 0 ? -1 : 0;
}

// Writes bank then page as two bytes starting at offset. With readback null nothing is read;
// otherwise, after usec, the page-select byte is read back into readback, one byte.
int32_t pal_qsfp_bank_page_sel(uint32_t offset, uint8_t bank, uint8_t page, uint32_t nretry, uint32_t port,
                               uint32_t usec, uint8_t* readback) {
    // This request numbers the ports from 1.
    const uint8_t sel[2] = {bank, page};
    if (pal_qsfp_write(sel, sizeof(sel), offset, nretry, port + 1) != 0) return -1;
    if (!readback) return 0;
    usleep(usec);
    return pal_qsfp_read(readback, 1, PAL_QSFP_PAGE_SEL_OFFSET, nretry, port + 1) != 0 ? -1 : 0;
}

// Only a 512-byte buffer is accepted; offset is passed on as given to pal_ipc_c_fru_read, which
// checks size against PAL_IPC_FRU_SIZE again.
int32_t pal_fru_read(uint8_t* buffer, uint32_t size, uint32_t offset) {
    if (size != 512) {
        pal_log(SDK_TRACE_WARN, "Buffer is not of the right size ");
        return -1;
    }
    return pal_ipc_c_fru_read(buffer, size, offset);
}
