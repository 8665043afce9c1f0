/*
 * Implements the link FSM history view. port_fsm_get_cb asks each selected port for its ring of
 * FSM slots and keeps one history per answer. print_port_fsm prints each card's successful
 * histories. Each history is read from the slot port_fsm_oldest_slot finds, around the ring, up to
 * the first invalid slot. Times use the card's seconds with nanoseconds clamped by fsm_ns, and
 * each row's duration is measured from the row before it.
 */
#include "commands/port/show_port_fsm.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "commands/port/port_info.h"

namespace {

constexpr int64_t k_ns_per_s = 1000000000;

// A card's nanoseconds, or 0 when they are not within a second.
int64_t fsm_ns(const port_fsm_slot_s& s) { return s.nanoseconds >= 0 && s.nanoseconds < k_ns_per_s ? s.nanoseconds : 0; }

// Only the low bit of valid marks a slot as filled.
bool fsm_valid(const port_fsm_slot_s& s) { return s.valid & 1; }

bool fsm_earlier(const port_fsm_slot_s& a, const port_fsm_slot_s& b) {
    return a.seconds < b.seconds || (a.seconds == b.seconds && fsm_ns(a) < fsm_ns(b));
}

void print_port_fsm_block(const port_fsm_get_ctxt_s& c, const port_fsm_history_s& h) {
    printf("Port : %s (%s)\n", port_uuid_text(c, h.ifindex).c_str(), port_ifindex_to_name(h.ifindex).c_str());
    print_separator(80, stdout);
    printf("%-30s%-30s%-20s\n", "Timestamp", "State", "Duration (sec)");
    print_separator(80, stdout);
    // Rows go around the ring from the oldest slot and stop at the first invalid one, so an
    // all-invalid ring prints only the table head.
    const size_t oldest = port_fsm_oldest_slot(h.slots);
    const port_fsm_slot_s* prev = nullptr;
    for (size_t n = 0; n < PORT_FSM_SLOTS; n++) {
        const port_fsm_slot_s& s = h.slots[(oldest + n) % PORT_FSM_SLOTS];
        if (!fsm_valid(s)) break;
        printf("%-30s%-30s%-20s\n", port_fsm_time_text(s.seconds, s.nanoseconds).c_str(),
               port_link_fsm_state_to_str(s.state), prev ? port_fsm_duration_text(*prev, s).c_str() : "-");
        prev = &s;
    }
    print_separator(85, stdout);
}

// Also a card that failed on a later port shows the ports it read before.
void print_port_fsm(const port_fsm_get_ctxt_s& c) {
    // A card with no history, such as one that failed before its first port, prints nothing.
    if (c.history.empty()) return;
    printf("NIC  : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    for (const port_fsm_history_s& h : c.history) {
        // A port without a history hides only itself.
        if (h.ifindex == 0 || h.status != 0) continue;
        print_port_fsm_block(c, h);
    }
    printf("\n");
}

}  // namespace

// The scan returns the first valid slot after an invalid one, or the first valid slot earlier than
// the one before it. Example: times 5, 6, 2, 3 return index 2. With neither case, such as a ring
// with no invalid slot whose times never fall, it returns 0.
size_t port_fsm_oldest_slot(const port_fsm_slot_s (&slots)[PORT_FSM_SLOTS]) {
    bool invalid_seen = false;
    const port_fsm_slot_s* last = nullptr;
    for (size_t i = 0; i < PORT_FSM_SLOTS; i++) {
        if (!fsm_valid(slots[i])) {
            invalid_seen = true;
            continue;
        }
        if (invalid_seen || (last && fsm_earlier(slots[i], *last))) return i;
        last = &slots[i];
    }
    return 0;
}

std::string port_fsm_time_text(int64_t seconds, int64_t nanoseconds) {
    char buf[64];
    size_t n = 0;
    struct tm tm;
    const time_t t = static_cast<time_t>(seconds);
    if (localtime_r(&t, &tm) != nullptr) n = strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
    // If localtime_r or strftime fails, the raw seconds are printed instead.
    if (n == 0) n = static_cast<size_t>(snprintf(buf, sizeof(buf), "%" PRId64, seconds));
    const int64_t ns = nanoseconds >= 0 && nanoseconds < k_ns_per_s ? nanoseconds : 0;
    // Milliseconds are appended, e.g. 123456789 ns gives ".123".
    snprintf(buf + n, sizeof(buf) - n, ".%03" PRId64, ns / 1000000);
    return buf;
}

std::string port_fsm_duration_text(const port_fsm_slot_s& prev, const port_fsm_slot_s& cur) {
    uint64_t secs = 0, ns = 0;
    // When cur is not later than prev, the duration prints as 0.000000000.
    if (fsm_earlier(prev, cur)) {
        // Unsigned: the distance between any two signed times fits.
        secs = static_cast<uint64_t>(cur.seconds) - static_cast<uint64_t>(prev.seconds);
        int64_t dns = fsm_ns(cur) - fsm_ns(prev);
        if (dns < 0) {
            // Nanoseconds borrow from seconds: 10.9 s to 12.1 s gives 2 s and -0.8e9 ns, hence
            // 1.200000000.
            secs--;
            dns += k_ns_per_s;
        }
        ns = static_cast<uint64_t>(dns);
    }
    char buf[48];
    snprintf(buf, sizeof(buf), "%" PRIu64 ".%09" PRIu64, secs, ns);
    return buf;
}

void port_fsm_get_cb(port_fsm_get_ctxt_s& ctxt) {
    port_worker_each<port_fsm_get_rsp_s>(ctxt, k_port_fsm_get_msg, [&](uint32_t ifindex, const port_fsm_get_rsp_s& rsp) {
        // Every answer is kept, failed ones too, so the print can skip just those ports.
        port_fsm_history_s& h = ctxt.history.emplace_back();
        h.status = rsp.status;
        h.ifindex = ifindex;
        // With 11 the slots stay empty.
        if (rsp.status == 0) memcpy(h.slots, rsp.slots, sizeof(h.slots));
    });
}

void ShowPortFSMCommand::RegisterFlags() { register_port_uuid_flag(this); }

int ShowPortFSMCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<port_fsm_get_ctxt_s>(this, {
        .work = {.cb = port_fsm_get_cb, .timeout_s = 30},
        .errors = {.blank_before_first = true, .blank_after = true},
        .text = print_port_fsm,
        .text_failed = true,
    });
}
