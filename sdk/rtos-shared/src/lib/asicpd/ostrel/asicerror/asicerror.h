// Scan, walk, clear and dump of the calling thread's interrupt register tree
// (intr_tree.h).
//
// A scan reads every leaf status register through the platform dispatch
// layer (the caller has mapped the card: jvx_card_sdk_init), counts and
// time-stamps each set bit in its field, hands the bits that matter to the
// process's interrupt handler and, when asked, writes every leaf back, which
// clears it. A walk offers every (register, field) pair to a callback; the
// dump callbacks below turn counted fields into text lines or JSON objects.
//
//   traverse_interrupts(false);                  // count what is set now
//   walk_interrupts(my_cb, &my_ctxt);            // list it
//   traverse_interrupts(true);                   // count, then clear the chip
//
// Counts only ever grow within a thread (clear_interrupts resets them), so a
// thread that scans once sees counts of 1.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include <boost/property_tree/ptree_fwd.hpp>

#include "sdk/rtos-shared/src/lib/asicpd/ostrel/asicerror/intr_tree.h"

// --- scan ---

// Sets the thread's tree up if needed, then scans it from all_csrs. The
// number of leaf registers whose read failed (a caller that clears must not
// call the chip clean then).
uint32_t traverse_interrupts(bool clear);
// Scans one register and, depth first, the registers its fields lead to:
// a leaf is read once (a failed read is traced and the scan goes on with the
// word as the read left it); each set bit's field is counted, and handled
// unless it is ignored (always, or on its first hit). Under clear a leaf is
// written back right after its bits: with the word read, or with 0 when a set
// bit's field clears by writing 0. The number of failed leaf reads.
uint32_t intr_reg_scan(intr_reg_t* reg, bool clear);

// --- walk ---

// true ends the loop over the current register's fields.
typedef bool (*intr_walk_cb_t)(intr_reg_t* reg, intr_field_t* field, void* ctxt);

// Sets the thread's tree up if needed, then walks it from all_csrs.
void walk_interrupts(intr_walk_cb_t cb, void* ctxt);
// Offers each field of reg in order, then walks the register it leads to.
void walk_interrupts(intr_reg_t& reg, intr_walk_cb_t cb, void* ctxt);

// Sets the field's hit count to 0 (its last hit stays); false.
bool intr_clear_cb(intr_reg_t* reg, intr_field_t* field, void* ctxt);
// Every hit count of the thread's tree becomes 0.
void clear_interrupts();

// --- dump ---

// Short writes of intr_dump_field since the program started.
extern uint64_t g_uds_err_count;

// One line for a counted field, on *fd (or, for fd -1, to the trace):
// "YYYY-MM-DD hh:mm:ss NAME COUNT SEVERITY T/F/F DESCRIPTION". true when the
// descriptor is closed or broken (the caller's loop over this register
// stops); otherwise false, a short write counted in g_uds_err_count.
bool intr_dump_field(intr_reg_t* reg, intr_field_t* field, int* fd);
// intr_dump_field for the fields that matter: not INFO, not ignored, not an
// ignore-first-hit field on its first hit.
bool intr_dump_cb(intr_reg_t* reg, intr_field_t* field, int* fd);
// intr_dump_field for every counted field.
bool intr_dump_all_cb(intr_reg_t* reg, intr_field_t* field, int* fd);
// Appends {"name", "severity", "count", "flag", "description", "timestamp"}
// for a counted field to out, under an empty key; false.
bool intr_dump_json(intr_reg_t* reg, intr_field_t* field, boost::property_tree::ptree* out);

struct intr_dump_json_ctxt_s {
    void* arg;  // the caller's own
    boost::property_tree::ptree* out;
};
// intr_dump_json with the context's tree (ctxt: an intr_dump_json_ctxt_s).
bool intr_dump_json_cb(intr_reg_t* reg, intr_field_t* field, void* ctxt);

// "HW_RMA", "FATAL", "ERROR", and "INFO" for any other value.
const char* intr_severity_str(uint32_t severity);

// --- handler and events ---

typedef void (*intr_handler_t)(intr_reg_t* reg, intr_field_t* field);

struct intr_cfg_s {
    intr_handler_t handler;
};

// The handler the scan calls for every interrupt that matters; none until
// intr_init stores one.
extern intr_handler_t g_intr_handler;

// Stores the configuration's handler; 0.
int32_t intr_init(intr_cfg_s* cfg);
// Nothing to start in this program; 0.
int32_t create_asicerr_notif_thread();
// Calls g_intr_handler when one is set.
void handle_interrupt(intr_reg_t* reg, intr_field_t* field);

// Event ids 0 to 36 can be cached; a field mapped to SDK_IPC_EVENT_ALWAYS is
// always reported.
typedef uint32_t sdk_ipc_event_id_s;
constexpr sdk_ipc_event_id_s SDK_IPC_EVENT_CACHED_COUNT = 37;
constexpr sdk_ipc_event_id_s SDK_IPC_EVENT_ALWAYS = 37;

namespace sdk::ipc {

struct ipc_msg {
    const void* data = nullptr;
    uint64_t length = 0;
};
typedef void (*ipc_msg_handler_t)(std::shared_ptr<ipc_msg> msg, const void* ctxt);

// No event transport in this program: subscribing does nothing.
void subscribe(uint32_t event, ipc_msg_handler_t handler, const void* ctxt);

}  // namespace sdk::ipc

// (register id, field id) -> event; empty in this program.
extern std::map<std::pair<int32_t, int32_t>, sdk_ipc_event_id_s> g_intr_event_map;
extern bool g_intr_event_cache[SDK_IPC_EVENT_CACHED_COUNT];

// Marks an event seen; ids above 36 are ignored.
void intr_event_cache_set(sdk_ipc_event_id_s id);
// The event id in the message's first 32-bit word goes to intr_event_cache_set.
void intr_event_notify_cb(std::shared_ptr<sdk::ipc::ipc_msg> msg, const void* ctxt);
// Subscribes to every event of g_intr_event_map, in key order.
void intr_subscribe_for_events();
// true when the field is not mapped to an event, or to SDK_IPC_EVENT_ALWAYS;
// else whether its event was seen.
bool intr_check_for_events(const intr_reg_t* reg, const intr_field_t* field);
