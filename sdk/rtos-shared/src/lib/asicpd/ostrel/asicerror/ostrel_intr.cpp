// The ostrel chip's interrupt scan: every leaf status register read once per
// traversal (the group registers' summary bits are not trusted to skip
// leaves), no allocation.
#include <cinttypes>
#include <ctime>

#include "sdk/lib/logger/logger.h"
#include "sdk/lib/pal/pal.h"
#include "sdk/rtos-shared/src/lib/asicpd/ostrel/asicerror/asicerror.h"

namespace {
constexpr uint32_t INTR_TRACE_MODULE = 1;
}

uint32_t intr_reg_scan(intr_reg_t* reg, bool clear) {
    const bool leaf = reg->kind == INTR_REG_LEAF;
    uint32_t status = 0, failed = 0;
    if (leaf && sdk::lib::pal_reg_read(reg->address, &status, 1) != sdk::lib::PAL_RET_OK) {
        SDK_TRACE(INTR_TRACE_MODULE, SDK_TRACE_ERR, "pal reg read failed for addr: 0x%" PRIx64 "\n", reg->address);
        failed = 1;
    }
    // A set bit of a field that clears by writing 0 has the whole leaf
    // written with 0, its other bits included.
    bool zero_on_clear = false;
    for (uint32_t i = 0; i < reg->field_count; i++) {
        intr_field_t* field = &reg->fields[i];
        if (leaf && (status & (1u << i))) {
            if (field->flags & INTR_FLAG_CLEAR_BY_ZERO) zero_on_clear = true;
            field->count++;
            field->last_hit = time(nullptr);
            if (field->flags & INTR_FLAG_IGNORE_FIRST_HIT) {
                if (field->count == 1) continue;
            } else if (field->flags & INTR_FLAG_IGNORED) {
                continue;
            }
            handle_interrupt(reg, field);
        }
        if (field->child) failed += intr_reg_scan(field->child, clear);
    }
    if (leaf && clear) {
        if (zero_on_clear) status = 0;
        sdk::lib::pal_reg_write(reg->address, &status, 1);
    }
    return failed;
}

uint32_t traverse_interrupts(bool clear) { return intr_reg_scan(&intr_root_all_csrs(), clear); }
