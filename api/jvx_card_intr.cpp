#include "api/jvx_card_intr.h"

#include "api/jvx_common.h"
#include "api/jvx_util.h"
#include "sdk/lib/pal/card_sdk.h"
#include "sdk/rtos-shared/src/lib/asicpd/ostrel/asicerror/asicerror.h"

namespace {

struct intr_walk_ctxt_s {
    const jvx_card_interrupt_get_req_s* req;
    jvx_card_interrupt_info_s info;  // reused: its strings keep their room
};

bool card_interrupt_walk_cb(intr_reg_t* reg, intr_field_t* field, void* arg) {
    auto* ctxt = static_cast<intr_walk_ctxt_s*>(arg);
    if (field->count == 0) return false;
    if (!ctxt->req->all) {
        if ((field->flags & INTR_FLAG_IGNORE_FIRST_HIT) && field->count == 1) return false;
        if (field->flags & INTR_FLAG_IGNORED) return false;
        if (field->severity > INTR_SEV_ERROR) return false;
    }
    jvx_card_interrupt_info_s& info = ctxt->info;
    info.name.assign(reg->name).append("_").append(field->name);
    info.severity = field->severity <= INTR_SEV_INFO ? field->severity + 1 : 0;
    info.desc.assign(field->desc);
    info.count = field->count;
    info.last_hit_sec = static_cast<uint64_t>(field->last_hit);
    info.last_hit_nsec = 0;
    info.ignore_first_hit = field->flags & INTR_FLAG_IGNORE_FIRST_HIT;
    info.ignored = field->flags & INTR_FLAG_IGNORED;
    info.clear_by_zero = field->flags & INTR_FLAG_CLEAR_BY_ZERO;
    if (ctxt->req->cb) ctxt->req->cb(&info, ctxt->req->cb_ctxt);
    return false;
}

// Maps the card for the scan, the pages of every leaf register side by side
// in a window of their own: they lie far apart in the chip, and in the BAR's
// mapping each of them would cost a page table of its own.
jvx_status_e card_intr_map(jvx_card_handle_s* handle, std::string& error) {
    const jvx_status_e status = jvx_card_sdk_init(handle, error);
    if (status == JVX_STATUS_OK) card_sdk_regs_window(intr_leaf_pages());
    return status;
}

}  // namespace

jvx_status_e jvx_card_interrupts_get(jvx_card_interrupt_get_req_s* req, jvx_card_interrupt_get_rsp_s* rsp) {
    jvx_status_e status = card_intr_map(&req->handle, rsp->error);
    if (status != JVX_STATUS_OK) return status;
    traverse_interrupts(false);
    intr_walk_ctxt_s ctxt{req, {}};
    walk_interrupts(card_interrupt_walk_cb, &ctxt);
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_interrupts_clear(jvx_card_interrupt_clear_req_s* req, jvx_card_interrupt_clear_rsp_s* rsp) {
    jvx_status_e status = card_intr_map(&req->handle, rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // A register that could not be read was written back with whatever the
    // read left: the card must not be reported clean.
    const uint32_t failed = traverse_interrupts(true);
    if (failed != 0) {
        rsp->error = jvx_card_error_msg(&req->handle,
                                        "ERROR - Failed to read " + std::to_string(failed) + " interrupt registers");
        return JVX_STATUS_GENERIC_ERR;
    }
    return JVX_STATUS_OK;
}
