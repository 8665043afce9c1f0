// The x86_64 host back-end (platform type 7): the on-card mapping on the
// host's BAR windows, with register and memory capture and replay.
#include "sdk/lib/pal/pal_assert.h"
#include "sdk/lib/pal/pal_internal.h"
#include "sdk/lib/pal/pal_rw_dump.h"

namespace sdk::lib {

namespace {

// Capture and replay are chosen and run per thread.
thread_local bool g_rw_dump_enabled;
// The enabled flags are set only by the two init ops. The active flags mark a capture or replay
// between a start and a stop, and suspended pauses capture without ending it. A thread that never
// ran an init op sees all of them false and passes straight to the card.
thread_local bool g_rw_replay_enabled;
thread_local bool g_rw_dump_active;
thread_local bool g_rw_dump_suspended;
thread_local bool g_rw_replay_active;

// Records only while started and not suspended. After START then SUSPEND, nothing is recorded
// until RESUME.
bool rw_dumping() { return g_rw_dump_active && !g_rw_dump_suspended; }

pal_ret_t pal_hw_x86_reg_read(uint64_t addr, uint32_t* data, uint32_t num_words) {
    // Replay checks nothing by reads: they still reach the card.
    pal_hw_reg_read(addr, data, num_words);
    // Each word is logged with its own address, four bytes apart. Reading three words at 0x1000
    // records 0x1000, 0x1004 and 0x1008, each with its value.
    if (rw_dumping()) {
        for (uint32_t i = 0; i < num_words; i++) reg_read_dump(addr + 4ull * i, data[i]);
    }
    return PAL_RET_OK;
}

// During replay the write is dropped and OK returned. When capturing, the record is taken before
// the card write, so it exists even if that write fails.
pal_ret_t pal_hw_x86_reg_write(uint64_t addr, uint32_t* data, uint32_t num_words) {
    if (g_rw_replay_active) return PAL_RET_OK;
    if (rw_dumping()) reg_write_dump(addr, data, num_words, 1, 1);
    return pal_hw_reg_write(addr, data, num_words);
}

// During replay memory reads are skipped too, leaving data as the caller passed it. Captured reads
// log the bytes only after they were read.
pal_ret_t pal_hw_x86_mem_read(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags) {
    if (g_rw_replay_active) return PAL_RET_OK;
    pal_hw_mem_read(addr, data, size, flags);
    if (rw_dumping()) mem_read_dump(addr, data, size);
    return PAL_RET_OK;
}

pal_ret_t pal_hw_x86_mem_write(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags) {
    if (g_rw_replay_active) return PAL_RET_OK;
    if (rw_dumping()) mem_write_dump(addr, data, size);
    return pal_hw_mem_write(addr, data, size, flags);
}

pal_ret_t pal_hw_x86_mem_set(uint64_t addr, uint8_t value, uint64_t size, uint32_t flags) {
    if (g_rw_replay_active) return PAL_RET_OK;
    if (rw_dumping()) mem_set_dump(addr, value, size);
    return pal_hw_mem_set(addr, value, size, flags);
}

// A start does nothing and returns OK unless DUMP_INIT or REPLAY_INIT ran first on this thread;
// capture wins when both were enabled. The state flags change whatever the start function returns.
// SUSPEND and RESUME act only while capture is active, and an unknown op aborts through
// PAL_ASSERT.
pal_ret_t pal_hw_x86_reg_rw_ctrl(pal_reg_rw_ctrl_s* ctrl) {
    if (!ctrl) return PAL_RET_NOK;
    pal_ret_t rv = PAL_RET_OK;
    switch (ctrl->op) {
        case PAL_RW_OP_START_ALL:
        case PAL_RW_OP_START_READS:
        case PAL_RW_OP_START_WRITES:
            if (g_rw_dump_enabled) {
                // Capture is marked active before its start call, whereas replay is marked active
                // only after its start call returns.
                g_rw_dump_active = true;
                rv = reg_rw_dump_start(ctrl);
            } else if (g_rw_replay_enabled) {
                rv = reg_rw_replay_start(ctrl);
                g_rw_replay_active = true;
            }
            break;
        case PAL_RW_OP_STOP:
            if (g_rw_dump_enabled) {
                g_rw_dump_active = false;
                reg_rw_dump_stop();
            } else if (g_rw_replay_enabled) {
                g_rw_replay_active = false;
            }
            break;
        case PAL_RW_OP_SUSPEND:
            if (g_rw_dump_active) {
                g_rw_dump_suspended = true;
                rw_label_insert(ctrl->text);
            }
            break;
        case PAL_RW_OP_RESUME:
            if (g_rw_dump_active) g_rw_dump_suspended = false;
            break;
        case PAL_RW_OP_DUMP_INIT:
            g_rw_dump_enabled = true;
            rw_dump_init(ctrl);
            break;
        case PAL_RW_OP_REPLAY_INIT:
            g_rw_replay_enabled = true;
            rw_replay_init(ctrl);
            break;
        default:
            PAL_ASSERT(!"pal_reg_rw_ctrl op");
    }
    return rv;
}

// Logs an error yet returns OK, so callers carry on without having been given data; output
// arguments stay unwritten.
#define PAL_HW_X86_NOT_IMPLEMENTED()                          \
    do {                                                      \
        PAL_TRACE(SDK_TRACE_ERR, "PAL API not implmented");   \
        return PAL_RET_OK;                                    \
    } while (0)

pal_ret_t pal_hw_x86_qsfp_mdio_read(uint16_t*, uint8_t, uint16_t, uint32_t, uint32_t) {
    PAL_HW_X86_NOT_IMPLEMENTED();
}
pal_ret_t pal_hw_x86_qsfp_mdio_write(uint16_t, uint8_t, uint16_t, uint32_t, uint32_t) {
    PAL_HW_X86_NOT_IMPLEMENTED();
}
pal_ret_t pal_hw_x86_qsfp_phy_read(uint16_t*, uint8_t, uint32_t, uint32_t) { PAL_HW_X86_NOT_IMPLEMENTED(); }
pal_ret_t pal_hw_x86_qsfp_phy_write(uint16_t, uint8_t, uint32_t, uint32_t) { PAL_HW_X86_NOT_IMPLEMENTED(); }
pal_ret_t pal_hw_x86_qsfp_set_led(int32_t, pal_led_color_t, pal_led_frequency_t) { PAL_HW_X86_NOT_IMPLEMENTED(); }
pal_ret_t pal_hw_x86_cpld_write_qsfp_temp(uint32_t, uint32_t) { PAL_HW_X86_NOT_IMPLEMENTED(); }
pal_ret_t pal_hw_x86_qsfp_dom_read(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) {
    PAL_HW_X86_NOT_IMPLEMENTED();
}

#undef PAL_HW_X86_NOT_IMPLEMENTED

}  // namespace

// The on-card table is filled first and the host slots then overwrite part of it. In the other
// order, the on-card functions would replace the host wrappers. The doorbell, translation and QSFP
// presence and power slots keep their on-card functions.
pal_ret_t pal_hw_x86_64_init() {
    pal_hw_init_rwvectors();
    pal_info_s& t = gl_pal_info;
    t.reg_read = pal_hw_x86_reg_read;
    t.reg_write = pal_hw_x86_reg_write;
    t.mem_read = pal_hw_x86_mem_read;
    t.mem_write = pal_hw_x86_mem_write;
    t.mem_set = pal_hw_x86_mem_set;
    t.reg_rw_ctrl = pal_hw_x86_reg_rw_ctrl;
    t.qsfp_mdio_read = pal_hw_x86_qsfp_mdio_read;
    t.qsfp_mdio_write = pal_hw_x86_qsfp_mdio_write;
    t.qsfp_phy_read = pal_hw_x86_qsfp_phy_read;
    t.qsfp_phy_write = pal_hw_x86_qsfp_phy_write;
    t.qsfp_set_led = pal_hw_x86_qsfp_set_led;
    t.cpld_write_qsfp_temp = pal_hw_x86_cpld_write_qsfp_temp;
    t.qsfp_dom_read = pal_hw_x86_qsfp_dom_read;
    return PAL_RET_OK;
}

}  // namespace sdk::lib
