// The chip interrupts of a card: the interrupt fields that fired, handed one
// by one to the caller, and the clearing of the chip's interrupt status
// registers. Both reach the chip directly through the card's mapped BARs, in
// the calling thread (no IPC), and scan the calling thread's interrupt tree.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"

// One fired interrupt field. Lives for one callback; copy what you keep.
struct jvx_card_interrupt_info_s {
    std::string name;           // register name, "_", field name
    uint32_t severity = 0;      // 1 HW_RMA, 2 FATAL, 3 ERROR, 4 INFO; 0 none
    std::string desc;
    uint64_t count = 0;         // hits counted by the calling thread
    uint64_t last_hit_sec = 0;  // seconds since 1970
    uint64_t last_hit_nsec = 0; // always 0
    bool ignore_first_hit = false;
    bool ignored = false;
    bool clear_by_zero = false;
};

typedef void (*jvx_card_interrupt_cb_t)(const jvx_card_interrupt_info_s* info, void* ctxt);

struct jvx_card_interrupt_get_req_s {
    jvx_card_handle_s handle;
    bool all = false;  // every fired field, not only the ones that matter
    jvx_card_interrupt_cb_t cb = nullptr;
    void* cb_ctxt = nullptr;
};
struct jvx_card_interrupt_get_rsp_s {
    std::string error;
};

struct jvx_card_interrupt_clear_req_s {
    jvx_card_handle_s handle;
};
struct jvx_card_interrupt_clear_rsp_s {
    std::string error;
};

// Scans the chip without clearing and calls cb once per fired field, in scan
// order, before it returns. Without all it leaves out ignored fields,
// first hits of ignore-first-hit fields and informational ones. 0, or the
// handle check's or the register set-up's status with the per-card text.
jvx_status_e jvx_card_interrupts_get(jvx_card_interrupt_get_req_s* req, jvx_card_interrupt_get_rsp_s* rsp);

// Scans the chip and writes every leaf status register back, which clears
// it. The tree's hit counts stay. Failures as for jvx_card_interrupts_get,
// and 255 with "Failed to read N interrupt registers" when reads failed.
jvx_status_e jvx_card_interrupts_clear(jvx_card_interrupt_clear_req_s* req, jvx_card_interrupt_clear_rsp_s* rsp);
