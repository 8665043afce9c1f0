/*
 * Walks the calling thread's interrupt tree and turns its counted fields into cleared counts,
 * trace or descriptor text lines, or JSON objects. Each dump callback is meant for
 * walk_interrupts, so one walk produces one listing, and a callback's true stops only the current
 * register's remaining fields. The handler and event state is process-wide: intr_init stores the
 * handler that handle_interrupt calls, and intr_event_notify_cb marks cached event ids that
 * intr_check_for_events then reads.
 */
#include "sdk/rtos-shared/src/lib/asicpd/ostrel/asicerror/asicerror.h"

#include <poll.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <boost/property_tree/ptree.hpp>

#include "sdk/lib/logger/logger.h"

namespace {

constexpr uint32_t INTR_TRACE_MODULE = 1;

// "T/F/F" of the flags ignore-first-hit, ignored and clear-by-writing-0.
const char* intr_flags_str(uint32_t flags) {
    // Thread-local, so concurrent threads do not share it, but each call overwrites the text of
    // the previous one in the same thread. "T/T/T" plus its terminator needs 6 of the 12 bytes.
    thread_local char buf[12];
    snprintf(buf, sizeof(buf), "%s/%s/%s", flags & INTR_FLAG_IGNORE_FIRST_HIT ? "T" : "F",
             flags & INTR_FLAG_IGNORED ? "T" : "F", flags & INTR_FLAG_CLEAR_BY_ZERO ? "T" : "F");
    return buf;
}

std::string intr_name(const intr_reg_t* reg, const intr_field_t* field) {
    return std::string(reg->name) + "_" + field->name;
}

struct tm intr_last_hit_tm(const intr_field_t* field) {
    struct tm t {};
    const time_t when = field->last_hit;
    localtime_r(&when, &t);
    return t;
}

// The fields a filtered listing leaves out.
bool intr_field_quiet(const intr_field_t* field) {
    // An ignore-first-hit field is left out only while its count is 1; at count 2 it is listed
    // like any other.
    if ((field->flags & INTR_FLAG_IGNORE_FIRST_HIT) && field->count == 1) return true;
    if (field->flags & INTR_FLAG_IGNORED) return true;
    // With HW_RMA=0, FATAL=1 and ERROR=2, only INFO (3) and larger values are left out.
    return field->severity > INTR_SEV_ERROR;
}

}  // namespace

// --- walk ---

void walk_interrupts(intr_reg_t& reg, intr_walk_cb_t cb, void* ctxt) {
    for (uint32_t i = 0; i < reg.field_count; i++) {
        intr_field_t* field = &reg.fields[i];
        // A true return skips this field's child and the register's later fields, but the caller
        // one level up goes on with its own next field.
        if (cb && cb(&reg, field, ctxt)) break;
        if (field->child) walk_interrupts(*field->child, cb, ctxt);
    }
}

void walk_interrupts(intr_walk_cb_t cb, void* ctxt) { walk_interrupts(intr_root_all_csrs(), cb, ctxt); }

bool intr_clear_cb(intr_reg_t* reg, intr_field_t* field, void* ctxt) {
    // last_hit is kept, so a later dump can still show when the bit was last seen.
    field->count = 0;
    return false;
}

void clear_interrupts() { walk_interrupts(intr_clear_cb, nullptr); }

// --- dump ---

uint64_t g_uds_err_count = 0;

const char* intr_severity_str(uint32_t severity) {
    switch (severity) {
        case INTR_SEV_HW_RMA: return "HW_RMA";
        case INTR_SEV_FATAL: return "FATAL";
        case INTR_SEV_ERROR: return "ERROR";
        default: return "INFO";
    }
}

bool intr_dump_field(intr_reg_t* reg, intr_field_t* field, int* fd) {
    if (field->count == 0) return false;
    // A zero timeout only samples the descriptor's state without blocking. POSIX poll ignores a
    // negative descriptor and reports revents 0, so fd -1 gets past this test to the trace branch
    // below.
    pollfd pfd{*fd, 0, 0};
    if (poll(&pfd, 1, 0) == -1 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) return true;
    const std::string name = intr_name(reg, field);
    const char* flags = intr_flags_str(field->flags);
    const char* severity = intr_severity_str(field->severity);
    if (*fd == -1) {
        SDK_TRACE(INTR_TRACE_MODULE, SDK_TRACE_ERR, "name %s, count %" PRIu64 ", severity %s, flags %s, desc %s",
                  name.c_str(), field->count, severity, flags, field->desc);
        return false;
    }
    const struct tm t = intr_last_hit_tm(field);
    char line[1024];
    const int len = snprintf(line, sizeof(line), "%04d-%02d-%02d %02d:%02d:%02d %-65s %-11" PRIu64 " %-9s %-15s %-40s\n",
                             t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, name.c_str(),
                             field->count, severity, flags, field->desc);
    // The text is formatted first so that its length can be compared with what dprintf reports as
    // written.
    const int written = dprintf(*fd, "%s", line);
    if (written != len) {
        // A short write is counted and traced, and the walk goes on with the next field.
        g_uds_err_count++;
        SDK_TRACE(INTR_TRACE_MODULE, SDK_TRACE_VERBOSE,
                  "Failed to write to fd %u, error %d, expected num chars %d, actual num chars %d",
                  static_cast<unsigned>(*fd), errno, len, written);
    }
    return false;
}

bool intr_dump_cb(intr_reg_t* reg, intr_field_t* field, int* fd) {
    if (intr_field_quiet(field)) return false;
    return intr_dump_field(reg, field, fd);
}

bool intr_dump_all_cb(intr_reg_t* reg, intr_field_t* field, int* fd) { return intr_dump_field(reg, field, fd); }

bool intr_dump_json(intr_reg_t* reg, intr_field_t* field, boost::property_tree::ptree* out) {
    if (field->count == 0) return false;
    const struct tm t = intr_last_hit_tm(field);
    char stamp[80];  // room for any int fields, so the text is never cut
    snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec);
    boost::property_tree::ptree obj;
    obj.put("name", intr_name(reg, field));
    obj.put("severity", intr_severity_str(field->severity));
    obj.put("count", field->count);
    obj.put("flag", intr_flags_str(field->flags));
    obj.put("description", field->desc);
    obj.put("timestamp", stamp);
    // Children with empty keys make the tree a list, one element per counted field, in walk order.
    out->push_back(std::make_pair("", std::move(obj)));
    return false;
}

bool intr_dump_json_cb(intr_reg_t* reg, intr_field_t* field, void* ctxt) {
    // ctxt must point to an intr_dump_json_ctxt_s; only its out member is used, and arg is left to
    // the caller.
    return intr_dump_json(reg, field, static_cast<intr_dump_json_ctxt_s*>(ctxt)->out);
}

// --- handler and events ---

intr_handler_t g_intr_handler = nullptr;

int32_t create_asicerr_notif_thread() { return 0; }

int32_t intr_init(intr_cfg_s* cfg) {
    g_intr_handler = cfg->handler;
    // Its result is not checked, so intr_init returns 0 either way.
    create_asicerr_notif_thread();
    return 0;
}

void handle_interrupt(intr_reg_t* reg, intr_field_t* field) {
    if (g_intr_handler) g_intr_handler(reg, field);
}

void sdk::ipc::subscribe(uint32_t event, ipc_msg_handler_t handler, const void* ctxt) {}

std::map<std::pair<int32_t, int32_t>, sdk_ipc_event_id_s> g_intr_event_map;
bool g_intr_event_cache[SDK_IPC_EVENT_CACHED_COUNT];

void intr_event_cache_set(sdk_ipc_event_id_s id) {
    // Ids from 37 up are dropped, SDK_IPC_EVENT_ALWAYS among them; those fields need no cache
    // entry because intr_check_for_events reports them unconditionally.
    if (id < SDK_IPC_EVENT_CACHED_COUNT) g_intr_event_cache[id] = true;
}

void intr_event_notify_cb(std::shared_ptr<sdk::ipc::ipc_msg> msg, const void* ctxt) {
    uint32_t id = 0;
    // Messages shorter than one 32-bit id are ignored. memcpy reads the id in host byte order
    // without assuming the data is aligned.
    if (!msg || !msg->data || msg->length < sizeof(id)) return;
    memcpy(&id, msg->data, sizeof(id));
    intr_event_cache_set(id);
}

void intr_subscribe_for_events() {
    for (const auto& entry : g_intr_event_map) sdk::ipc::subscribe(entry.second, intr_event_notify_cb, nullptr);
}

bool intr_check_for_events(const intr_reg_t* reg, const intr_field_t* field) {
    auto it = g_intr_event_map.find({reg->id, field->id});
    if (it == g_intr_event_map.end() || it->second == SDK_IPC_EVENT_ALWAYS) return true;
    // The bound check keeps an event id of 38 or more mapped in the table from indexing past the
    // 37-entry cache; such a field is reported as not seen.
    return it->second < SDK_IPC_EVENT_CACHED_COUNT && g_intr_event_cache[it->second];
}
