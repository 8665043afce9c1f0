#include "commands/card/card_logs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>

#include "api/jvx_card_svc.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_workers.h"
#include "base/card_chunks.h"
#include "cardmsg/jvx_card_svc_msg.h"

namespace {

constexpr size_t k_log_grow_max = 1u << 20;

// What one reply of a log collection gave.
struct card_log_step_s {
    const uint8_t* data = nullptr;
    size_t len = 0;  // already held to the bytes that arrived
    bool more = false;
};

// The loop every log collection runs over one channel: a request built from
// the previous reply, one exchange, the reply's checks, its bytes appended.
// head begins every failure text ("Console logs collection failed");
// ret_word names the failed exchange's system text ("ret" or "err"). request
// gives the request record; reply checks a reply of len bytes and says what
// it holds, or sets *error. Bounded by max_bytes and by
// CARD_LOG_MAX_IDLE_REPLIES replies in a row that add nothing.
template <class Req, class Rsp>
int card_log_loop(const card_s& card, const card_msg_def_s<Req, Rsp>& msg, const std::string& head,
                  const char* ret_word, const char* connect_what, size_t max_bytes, std::string* error,
                  std::string* text, const std::function<Req(bool first)>& request,
                  const std::function<bool(const Rsp& rsp, int64_t len, card_log_step_s* step, std::string* error)>&
                      reply) {
    card_ipc_channel_s ch;
    if (!card_ipc_open(&ch, card).empty()) {
        *error = "Failed to connect to NIC " + card.bdf + " for " + connect_what + "\n";
        return -1;
    }
    Rsp rsp;
    unsigned idle = 0;  // replies in a row that added nothing
    bool first = true;
    auto step = [&](uint64_t, card_chunk_s* c) {
        if (idle > 0 && card_worker_abandoned()) {
            *error = head + ", no log data in " + std::to_string(idle) + " replies\n";
            return false;
        }
        rsp = Rsp{};
        const Req req = request(first);
        first = false;
        // The collections read every reply's status word themselves and word
        // their failures in their own texts; a card errno fails them whatever
        // IGNORE_IPC_ERR says.
        card_msg_result_s r;
        card_ipc_exchange(&ch, card, msg, req, &rsp, {.strict = true, .status_unchecked = true}, &r);
        if (r.fault == CARD_MSG_CARD_ERR) {
            *error = head + ", err " + std::to_string(r.card_err) + "\n";
            return false;
        }
        if (!r.ok()) {
            *error = head + ", " + ret_word + " " + strerror(r.send_errno) + "\n";
            return false;
        }
        card_log_step_s got;
        const int64_t len = std::min<int64_t>(r.len, sizeof(rsp));
        if (!reply(rsp, len, &got, error)) return false;
        c->data = got.data;
        c->len = c->room = got.len;
        c->more = got.more;
        idle = got.len ? 0 : idle + 1;
        return true;
    };
    auto sink = [&](const uint8_t* data, uint64_t len, uint64_t) {
        // A log that has grown past k_log_grow_max gets room up to the cap at
        // once (memory is taken only as it is written): grown by doubling, it
        // would be copied, the old text and the new held together, at up to
        // twice the cap.
        const size_t need = text->size() + len;
        if (need > text->capacity()) {
            size_t room = std::max(need, 2 * text->capacity());
            if (room > k_log_grow_max) room = max_bytes;
            text->reserve(std::max(need, std::min(room, max_bytes)));
        }
        text->append(reinterpret_cast<const char*>(data), len);
    };
    const card_chunks_rules_s rules{.total_max = max_bytes - std::min(max_bytes, text->size()),
                                    .empty_retries = CARD_LOG_MAX_IDLE_REPLIES - 1};
    const card_chunks_result_s r = card_chunks_get(rules, step, sink);
    switch (r.fault) {
        case CARD_CHUNKS_OK:
            return 0;
        case CARD_CHUNKS_TOO_LARGE:
            *error = head + ", log exceeds " + std::to_string(max_bytes) + " bytes\n";
            return -1;
        case CARD_CHUNKS_EMPTY:
            *error = head + ", no log data in " + std::to_string(idle) + " replies\n";
            return -1;
        default:
            return -1;  // the step's text
    }
}

// The byte count of a reply, held to the data that arrived.
size_t card_log_len(uint32_t claimed, int64_t len, size_t data_off, size_t data_max) {
    size_t arrived = len > static_cast<int64_t>(data_off) ? static_cast<size_t>(len) - data_off : 0;
    if (arrived > data_max) arrived = data_max;
    return claimed < arrived ? claimed : arrived;
}

// The console and SUC replies share their layout.
bool console_log_reply(const std::string& head, const console_log_rsp_s& r, int64_t len, card_log_step_s* step,
                       std::string* error) {
    if (r.status != 0) {
        *error = head + ", status " + std::to_string(r.status) + "\n";
        return false;
    }
    step->data = r.data;
    step->len = card_log_len(r.len, len, offsetof(console_log_rsp_s, data), CARD_LOG_DATA_MAX);
    step->more = r.flags & CARD_LOG_FLAG_MORE;
    return true;
}

// Card time and uptime to the host-local calendar time the card started at.
int card_boot_base(const card_s& card, struct tm* base, std::string* error) {
    jvx_card_time_get_req_s req{{card.uuid, card.bdf}};
    jvx_card_time_get_rsp_s rsp;
    const jvx_status_e rc = jvx_card_time_get(&req, &rsp);
    if (rc != JVX_STATUS_OK) {
        *error = "Failed to get card time status - " + std::to_string(static_cast<int>(rc)) + "\n";
        return -1;
    }
    struct tm card_tm = rsp.time;
    const time_t now = mktime(&card_tm);
    if (now == static_cast<time_t>(-1)) {
        *error = std::string("Failed to convert timestamp status - ") + sdk_ret_to_str(255) + "\n";
        return -1;
    }
    time_t boot = 0;
    // Only a clock later than the uptime gives a boot time; a card whose
    // clock was never set starts at second 0.
    if (now > 0 && static_cast<uint64_t>(now) > rsp.uptime_sec) {
        boot = now - static_cast<time_t>(rsp.uptime_sec);
        if (rsp.uptime_nsec > 0) boot -= 1;
    }
    localtime_r(&boot, base);
    if (base->tm_year < 70) {
        base->tm_year = 70, base->tm_mon = 0, base->tm_mday = 1;
        base->tm_hour = 0, base->tm_min = 0, base->tm_sec = 0;
        base->tm_isdst = -1;
    }
    return 0;
}

}  // namespace

const char* card_log_kind_name(uint32_t kind) {
    static const char* const names[CARD_LOG_KINDS] = {"none", "persistent", "non-persistent", "secure-monitor",
                                                      "boot-fault"};
    return kind < CARD_LOG_KINDS ? names[kind] : "none";
}

int card_console_log_collect(const card_s& card, uint8_t type, std::string* error, std::string* text,
                             size_t max_bytes) {
    const std::string head = "Console logs collection failed";
    uint8_t cont_byte = 0;
    uint32_t cont_word = 0;
    int rc = card_log_loop<console_log_req_s, console_log_rsp_s>(
        card, k_console_log_get_msg, head, "ret", "console logs", max_bytes, error, text,
        [&](bool first) {
            return console_log_req_s{static_cast<uint8_t>((first ? CONSOLE_LOG_FLAG_FIRST : 0) | (type & 3) << 1),
                                     first ? uint8_t{0} : cont_byte, 0, first ? 0u : cont_word};
        },
        [&](const console_log_rsp_s& r, int64_t len, card_log_step_s* step, std::string* err) {
            cont_byte = r.cont_byte;
            cont_word = r.cont_word;
            return console_log_reply(head, r, len, step, err);
        });
    // The console pads its log with NULs; only a final one is kept.
    if (text->size() > 1) {
        for (size_t i = 0; i + 1 < text->size(); i++) {
            if ((*text)[i] == '\0') (*text)[i] = ' ';
        }
    }
    return rc;
}

int card_suc_log_collect(const card_s& card, std::string* error, std::string* text, size_t max_bytes) {
    const std::string head = "SUC logs collection failed";
    return card_log_loop<suc_log_req_s, console_log_rsp_s>(
        card, k_suc_log_get_msg, head, "ret", "SUC logs", max_bytes, error, text, [](bool) { return suc_log_req_s{}; },
        [&](const console_log_rsp_s& r, int64_t len, card_log_step_s* step, std::string* err) {
            return console_log_reply(head, r, len, step, err);
        });
}

int card_fault_log_collect(const card_s& card, uint8_t type, std::string* error, std::string* text,
                           size_t max_bytes) {
    const char* name = type == FAULT_LOG_SECURE_MONITOR ? "Secure monitor"
                       : type == FAULT_LOG_BOOT_FAULT   ? "Boot fault"
                                                        : nullptr;
    if (!name) {
        *error = "Invalid card logs type " + std::to_string(type) + "\n";
        return -1;
    }
    const std::string head = std::string(name) + " logs collection failed";
    uint32_t cont_word = 0;
    return card_log_loop<fault_log_req_s, fault_log_rsp_s>(
        card, k_fault_log_get_msg, head, "err", "console logs", max_bytes, error, text,
        [&](bool first) { return fault_log_req_s{type, {}, first ? 0u : cont_word}; },
        [&](const fault_log_rsp_s& r, int64_t len, card_log_step_s* step, std::string* err) {
            if (r.status != 0 && r.status != 11) {
                *err = head + ", status " + std::to_string(r.status) + "\n";
                return false;
            }
            // A reply that ends before its continuation word leaves the one
            // sent: the collection asks for the same chunk again.
            if (len >= static_cast<int64_t>(offsetof(fault_log_rsp_s, cont_word) + sizeof(r.cont_word))) {
                cont_word = r.cont_word;
            }
            step->data = r.data;
            step->len = card_log_len(r.len, len, offsetof(fault_log_rsp_s, data), FAULT_LOG_DATA_MAX);
            // Status 0 says more follows, an empty chunk included: it is asked again.
            step->more = r.status == 0;
            return true;
        });
}

void card_logs_get_cb(card_logs_ctxt_s& ctxt) {
    ctxt.status = 0;
    for (uint32_t kind = CARD_LOG_PERSISTENT; kind < CARD_LOG_KINDS; kind++) {
        if (!ctxt.requested[kind]) continue;
        std::string error, text;
        int32_t& status = ctxt.kind_status[kind];
        switch (kind) {
            case CARD_LOG_PERSISTENT:
                status = card_console_log_collect(ctxt.card, CONSOLE_LOG_PERSISTENT, &error, &text);
                break;
            case CARD_LOG_NON_PERSISTENT: {
                status = card_console_log_collect(ctxt.card, CONSOLE_LOG_NON_PERSISTENT, &error, &text);
                // A failed kind shows only its error: what it collected (up to
                // the cap, from a card that never ends) goes at once.
                if (status != 0) std::string().swap(text);
                std::string suc_error, suc_text;
                const bool suc_ok = card_suc_log_collect(ctxt.card, &suc_error, &suc_text) == 0;
                if (!suc_ok) {
                    if (!error.empty()) error += "\n\n";
                    error += suc_error + "\n";
                }
                // A good console log still shows that its SUC part failed.
                if (status == 0) {
                    static constexpr std::string_view k_suc_head = "\n\nSUC Logs:\n\n";
                    const std::string& tail = suc_ok ? suc_text : suc_error;
                    text.reserve(text.size() + k_suc_head.size() + tail.size());
                    text.append(k_suc_head).append(tail);
                }
                break;
            }
            case CARD_LOG_SECURE_MONITOR:
                status = card_fault_log_collect(ctxt.card, FAULT_LOG_SECURE_MONITOR, &error, &text);
                break;
            case CARD_LOG_BOOT_FAULT:
                status = card_fault_log_collect(ctxt.card, FAULT_LOG_BOOT_FAULT, &error, &text);
                break;
        }
        if (!error.empty()) ctxt.kind_error[kind] = std::move(error);
        if (status == 0 && !text.empty()) ctxt.text[kind] = std::move(text);
    }

    struct tm base {};
    std::string error;
    const bool have_base = card_boot_base(ctxt.card, &base, &error) == 0;
    ctxt.stamp_base = base;
    for (uint32_t kind : {CARD_LOG_PERSISTENT, CARD_LOG_NON_PERSISTENT}) {
        std::string& text = ctxt.text[kind];
        if (text.empty()) continue;
        // Checked here, rewritten as it is written out.
        const int rc = have_base ? card_log_time_rewrite(text, base, nullptr) : -1;
        if (rc == 0) {
            ctxt.stamped[kind] = true;
            continue;
        }
        ctxt.kind_status[kind] = -1;
        ctxt.kind_error[kind] = have_base ? std::string("Failed to convert timestamp in logs status - ") +
                                                sdk_ret_to_str(static_cast<uint32_t>(rc)) + "\n"
                                          : error;
        std::string().swap(text);
    }
}

void card_log_write(const card_logs_ctxt_s& ctxt, uint32_t kind, std::string_view text,
                    const std::function<void(std::string_view)>& put) {
    if (kind < CARD_LOG_KINDS && ctxt.stamped[kind]) {
        card_log_time_rewrite(text, ctxt.stamp_base, put);
    } else if (!text.empty()) {
        put(text);
    }
}

namespace {

// mktime reads the zone file's status on every call (tens of thousands of
// lines in a large log); a stamp needs it once per hour of card time. Within
// an hour that has no change of UTC offset, a stamp is the hour's start plus
// its minutes and seconds; an hour with a change, or one whose date does not
// fit the stamp, goes through mktime line by line.
struct card_log_hour_s {
    int64_t hour = -1;
    bool linear = false;
    char stamp[30] = {};  // "[YYYY-mm-dd HH:00:00"
    size_t len = 0;
};

// The hours of the stamps met last: a log whose minutes run past its base
// hour goes back and forth between two of them.
struct card_log_hours_s {
    card_log_hour_s at[2];
    unsigned next = 0;  // the entry the next new hour takes
};

void card_log_hour_set(card_log_hour_s* h, const struct tm& base, int64_t hour) {
    h->hour = hour;
    h->linear = false;
    if (hour >= INT_MAX) return;
    struct tm t = base, next = base;
    t.tm_sec = 0, t.tm_min = 0, t.tm_hour = static_cast<int>(hour);
    next.tm_sec = 0, next.tm_min = 0, next.tm_hour = static_cast<int>(hour + 1);
    const time_t start = mktime(&t), end = mktime(&next);
    struct tm at_start, at_end;
    if (start == static_cast<time_t>(-1) || end == static_cast<time_t>(-1) || end - start != 3600 ||
        !localtime_r(&start, &at_start) || !localtime_r(&end, &at_end) || at_start.tm_min != 0 ||
        at_start.tm_sec != 0 || at_start.tm_gmtoff != at_end.tm_gmtoff || at_start.tm_isdst != at_end.tm_isdst) {
        return;
    }
    h->len = strftime(h->stamp, sizeof(h->stamp), "[%Y-%m-%d %H:%M:%S", &at_start);
    h->linear = h->len >= 5;
}

card_log_hour_s* card_log_hour_get(card_log_hours_s* hours, const struct tm& base, int64_t hour) {
    for (card_log_hour_s& h : hours->at) {
        if (h.hour == hour) return &h;
    }
    card_log_hour_s* h = &hours->at[hours->next];
    hours->next = (hours->next + 1) % 2;
    card_log_hour_set(h, base, hour);
    return h;
}

// The stamp of base with hour, min and sec put in (min and sec as the caller
// carried them, up to 60), into stamp[30]; false when the calendar has no
// such time.
bool card_log_stamp(card_log_hours_s* hours, const struct tm& base, int64_t hour, int64_t min, int64_t sec,
                    char (&stamp)[30]) {
    int64_t off = min * 60 + sec;
    // A stamp at minute 60 (or second 60 of minute 59) is the next hour's:
    // mktime counts the fields alike, and the next hour is the one the lines
    // after it fall in.
    if (off >= 3600 && hour < INT_MAX) hour++, off -= 3600;
    card_log_hour_s* h = card_log_hour_get(hours, base, hour);
    size_t n;
    if (h->linear && off < 3600) {
        memcpy(stamp, h->stamp, sizeof(stamp));
        n = h->len;
        const unsigned m = static_cast<unsigned>(off / 60), s = static_cast<unsigned>(off % 60);
        stamp[n - 5] = static_cast<char>('0' + m / 10), stamp[n - 4] = static_cast<char>('0' + m % 10);
        stamp[n - 2] = static_cast<char>('0' + s / 10), stamp[n - 1] = static_cast<char>('0' + s % 10);
    } else {
        struct tm t = base;
        t.tm_sec = static_cast<int>(off % 60), t.tm_min = static_cast<int>(off / 60);
        t.tm_hour = static_cast<int>(hour);
        const time_t when = mktime(&t);
        struct tm local;
        if (when == static_cast<time_t>(-1) || !localtime_r(&when, &local)) return false;
        n = strftime(stamp, sizeof(stamp), "[%Y-%m-%d %H:%M:%S", &local);
    }
    // The stamp ends in ".000]"; a date too wide for the stamp is cut as
    // snprintf cuts it.
    if (n + sizeof(".000]") <= sizeof(stamp)) {
        memcpy(stamp + n, ".000]", sizeof(".000]"));
    } else {
        snprintf(stamp + n, sizeof(stamp) - n, ".%03lu]", 0ul);
    }
    return true;
}

// "H:M:S.ms,us" read as sscanf's "%u:%u:%u.%u,%u" reads it: the number of
// fields. The plain form (digits, up to nine a field, and the separators)
// is read here, any other through sscanf.
int card_log_stamp_scan(const char* p, const char* end, std::string* field, unsigned (&v)[5]) {
    static const char seps[] = "::.,";
    int got = 0;
    for (const char* at = p; got < 5;) {
        const char* digits = at;
        unsigned n = 0;
        while (at < end && *at >= '0' && *at <= '9' && at - digits < 9) n = n * 10 + static_cast<unsigned>(*at++ - '0');
        if (at == digits || (at < end && *at >= '0' && *at <= '9')) break;
        v[got++] = n;
        if (at == end) return got;
        if (got == 5 || *at != seps[got - 1]) break;
        at++;
        if (at == end) return got;
    }
    field->assign(p, end);
    v[0] = v[1] = v[2] = v[3] = v[4] = 0;
    return sscanf(field->c_str(), "%u:%u:%u.%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4]);
}

}  // namespace

int card_log_time_rewrite(std::string_view text, struct tm base, const std::function<void(std::string_view)>& put) {
    std::string field;
    card_log_hours_s hour_at;
    const char* const all = text.data();
    // What is handed out unchanged runs from `kept` up to the next stamp.
    size_t kept = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const char* line = all + pos;
        const size_t line_len = end - pos;
        pos = end + 1;
        const char* open = static_cast<const char*>(memchr(line, '[', line_len));
        const char* close =
            open ? static_cast<const char*>(memchr(open, ']', line_len - static_cast<size_t>(open - line))) : nullptr;
        unsigned v[5] = {};
        // Only a stamp is rewritten: "[ERROR] ..." keeps its word.
        if (!close || card_log_stamp_scan(open + 1, close, &field, v) < 3) continue;
        const unsigned h = v[0], m = v[1], s = v[2], ms = v[3], us = v[4];
        // In 64 bits: the card's numbers are unbounded, the fields are int.
        int64_t sec = int64_t{base.tm_sec} + s + ms / 1000 + us / 1000000;
        int64_t min = int64_t{base.tm_min} + m;
        if (sec > 60) min += sec / 60, sec %= 60;
        int64_t hour = int64_t{base.tm_hour} + h;
        if (min > 60) hour += min / 60, min %= 60;
        if (hour > INT_MAX) return 255;
        char stamp[30];
        if (!card_log_stamp(&hour_at, base, hour, min, sec, stamp)) return 255;
        if (put) {
            put(text.substr(kept, static_cast<size_t>(open - all) - kept));
            put(stamp);
        }
        kept = static_cast<size_t>(close + 1 - all);
    }
    if (put) {
        if (kept < text.size()) put(text.substr(kept));
        // Every line ends in a line feed, the last one too.
        if (!text.empty() && text.back() != '\n') put("\n");
    }
    return 0;
}

int card_log_time_convert(std::string* text, struct tm base) {
    // A stamp grows by 18 bytes at most ("[0:0:0]").
    std::string out;
    out.reserve(text->size() + text->size() / 4 + 1);
    const int rc = card_log_time_rewrite(*text, base, [&out](std::string_view piece) { out.append(piece); });
    if (rc == 0) *text = std::move(out);
    return rc;
}

const char* sdk_ret_to_str(uint32_t code) {
    static const char* const texts[] = {
        "ok",
        "out of memory error",
        "invalid arg",
        "invalid operation",
        "lookup failure",
        "already present",
        "resource exhaustion",
        "h/w table full",
        "out-of-bound error",
        "h/w programming error",
        "retry the operation",
        "no operation performed",
        "duplicate free",
        "collision detected",
        "maximum recirc exceeded",
        "h/w read error",
        "transaction not found",
        "transaction exists",
        "transaction incomplete",
        "communication failure",
        "h/w, s/w out of sync",
        "object clone failure",
        "operation in progress",
        "device reset failed",
        "dpdk device comapt check error",
        "ipxe device compat check error",
        "non-eth device compat check error",
        "datapath assist sync init failure",
        "datapath assist objects sync failure",
        "BGP sync init failure",
        "BGP objects sync failure",
        "BGP quiesce start failed",
        "BGP quiesce stop failed",
        "hardware quiesce start failed",
        "hardware quiesce stop failed",
        "device quiesce start failed",
        "device quiesce stop failed",
        "persistent state sync failed",
        "resource mapping conflict",
        "operation timed out",
        "partial entry is read",
        "entry is in-use/busy",
        "entry exists in h/w table",
        "service not running/active",
        "operation not supported",
        "agent not activated",
        "in use",
        "return from fsm orchestrator",
        "in-progress fsm return from service",
        "parameter out of range",
        "operation not processed",
        "problem accessing a file",
        "permission denied error",
        "internal exception",
        "internal initializing error",
        "interrupt occured",
        "unexpected size of data read",
        "no data found",
        "unexpected data read",
        "ref counter exceeded",
        "setting unavialable",
        "failed to restart driver",
    };
    if (code < sizeof(texts) / sizeof(texts[0])) return texts[code];
    if (code == 65) return "deletion in progress";
    if (code == 255) return "unspecified error";
    return "unknown error";
}
