#include "commands/card/card_reset_worker.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "api/jvx_card_reset.h"
#include "app/runtime/card_select.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"

namespace {

// The card's seconds as the requests carry them: a sum too large for them is
// the longest wait they can say, not a short one.
uint32_t secs_sum(uint32_t a, uint32_t b) {
    uint64_t sum = static_cast<uint64_t>(a) + b;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// VELNOR_CPLD_RELOAD: unset asks for no reload, the decimal number 1 for one;
// anything else (another number, a text that is no number) is refused.
bool cpld_reload_setting(bool* reload) {
    *reload = false;
    const char* value = getenv("VELNOR_CPLD_RELOAD");
    if (!value) return true;
    char* end = nullptr;
    errno = 0;
    long n = strtol(value, &end, 10);
    if (end == value || *end != '\0' || errno != 0 || n != 1) return false;
    *reload = true;
    return true;
}

void barrier_enter(card_reset_barrier_s& b) {
    std::lock_guard<std::mutex> guard(b.lock);
    b.pending++;
}

// A count already cleared by a time-out stays at 0.
void barrier_leave_locked(card_reset_barrier_s& b) {
    if (b.pending > 0) b.pending--;
    if (b.pending == 0) b.cond.notify_all();
}

void barrier_leave(card_reset_barrier_s& b) {
    std::lock_guard<std::mutex> guard(b.lock);
    barrier_leave_locked(b);
}

// Leaves the count, then waits until no card is pending: at most 15 seconds
// per card still pending, and never past the run's deadline. The first wait
// that runs out clears the count and the others wait no more.
void barrier_leave_and_wait(card_reset_barrier_s& b) {
    std::unique_lock<std::mutex> guard(b.lock);
    barrier_leave_locked(b);
    if (b.timed_out) return;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15) * b.pending;
    if (until > b.deadline) until = b.deadline;
    while (b.pending != 0 && !b.timed_out) {
        if (b.cond.wait_until(guard, until) == std::cv_status::timeout) {
            if (!b.timed_out) {
                b.pending = 0;
                b.timed_out = true;
            }
            break;
        }
    }
}

// The reset cycles of one card, its lock held.
void card_reset_cycles(card_reset_ctxt_s& c, bool cpld_reload) {
    card_reset_barrier_s& barrier = *c.barrier;
    const jvx_card_handle_s handle{c.card.uuid, c.card.bdf};
    const uint32_t wait = secs_sum(c.delay, c.pcie_rescan_delay);
    for (bool first = true;; first = false) {
        jvx_card_decommission_req_s dreq{handle, true, c.delay, first && cpld_reload};
        jvx_card_decommission_rsp_s drsp;
        if (jvx_card_decommission(&dreq, &drsp) == JVX_STATUS_OK) {
            c.host_port = drsp.host_port;
            c.aer_uncor_mask = drsp.aer_uemsk;
            c.dpc_ctrl = drsp.dpc_ctl;
            barrier_enter(barrier);
        } else {
            c.status = -1;
            c.error = drsp.error;
        }
        // Only the first cycle is announced, with the time of both when the
        // card asks for a second.
        const bool repeat = first && drsp.repeat_cycle;
        if (first) {
            const uint64_t secs = repeat ? 2ull * wait : wait;
            const std::string line =
                c.status == 0 ? "Card reset triggered, wait for completion (" + std::to_string(secs) + " secs)\n"
                              : "Card reset trigger failed (" + c.error + ")\n";
            fputs(nic_msg_format(c.card, line).c_str(), stdout);
        }
        if (c.status != 0) return;

        jvx_pcie_rescan_req_s rreq{wait, c.host_port};
        jvx_pcie_rescan_rsp_s rrsp;
        if (jvx_pcie_rescan(&rreq, &rrsp) != JVX_STATUS_OK) {
            c.error = rrsp.error;
            c.status = -1;
            barrier_leave(barrier);
            return;
        }
        const bool found = card_reset_detect(c.card);
        jvx_card_pcie_cap_set_req_s creq{handle, c.host_port, c.aer_uncor_mask, c.dpc_ctrl};
        jvx_card_pcie_cap_set_rsp_s crsp;
        const jvx_status_e restored = jvx_card_pcie_cap_set(&creq, &crsp);
        barrier_leave_and_wait(barrier);

        if (!found) {
            c.error = "Card reset unsuccessful - Failed to detect card after reset";
            c.status = -2;
            return;
        }
        if (restored != JVX_STATUS_OK) {
            c.error = "Card reset successful - " + crsp.error;
            c.status = -1;
            return;
        }
        if (!repeat) return;
    }
}

// The recovery of one card, its lock held.
void card_recover_steps(card_recover_ctxt_s& c) {
    jvx_card_pcie_remove_req_s mreq{c.card};
    jvx_card_pcie_remove_rsp_s mrsp;
    if (jvx_card_pcie_remove(&mreq, &mrsp) != JVX_STATUS_OK) {
        c.status = -1;
        c.error = mrsp.error;
        return;
    }
    jvx_pcie_rescan_req_s now{0, mrsp.host_port};
    jvx_pcie_rescan_rsp_s now_rsp;
    if (jvx_pcie_rescan(&now, &now_rsp) != JVX_STATUS_OK) {
        c.status = -1;
        c.error = now_rsp.error;
        return;
    }
    std::string uuids, bdfs = c.card;
    std::vector<card_s> found;
    if (card_select(uuids, bdfs, &found, nullptr, 0) < 0 || found.empty()) {
        // Removed and not back: the card is worse off than before, which is
        // no success.
        c.status = -1;
        c.error = "Card recovery unsuccessful - Failed to detect card after recovery";
        return;
    }
    const jvx_card_handle_s handle{found[0].uuid, found[0].bdf};
    jvx_card_decommission_req_s dreq{handle, true, c.delay, false};
    jvx_card_decommission_rsp_s drsp;
    if (jvx_card_decommission(&dreq, &drsp) != JVX_STATUS_OK) {
        c.status = -1;
        c.error = drsp.error;
        return;
    }
    // The port's error reporting is restored even after a failed rescan.
    jvx_pcie_rescan_req_s later{secs_sum(c.delay, 35), drsp.host_port};
    jvx_pcie_rescan_rsp_s later_rsp;
    if (jvx_pcie_rescan(&later, &later_rsp) != JVX_STATUS_OK) {
        c.status = -1;
        c.error = later_rsp.error;
    }
    jvx_card_pcie_cap_set_req_s creq{handle, drsp.host_port, drsp.aer_uemsk, drsp.dpc_ctl};
    jvx_card_pcie_cap_set_rsp_s crsp;
    if (jvx_card_pcie_cap_set(&creq, &crsp) != JVX_STATUS_OK) {
        c.status = -1;
        c.error = crsp.error;
    }
}

}  // namespace

void card_reset_cb(card_reset_ctxt_s& ctxt) {
    ctxt.status = 0;
    bool cpld_reload = false;
    if (!cpld_reload_setting(&cpld_reload)) {
        ctxt.error = "VELNOR_CPLD_RELOAD should be set to 1 for CPLD reload";
        ctxt.status = -1;
        return;
    }
    card_reset_cycles(ctxt, cpld_reload);
}

void card_recover_cb(card_recover_ctxt_s& ctxt) {
    ctxt.status = 0;
    card_recover_steps(ctxt);
}

bool card_reset_detect(const card_s& card) {
    std::string uuids = card.uuid, bdfs;
    std::vector<card_s> found;
    return card_select(uuids, bdfs, &found, nullptr, 0) >= 0 && !found.empty() &&
           found[0].serial_num == card.serial_num;
}

void card_reset_signals_ignore() {
    for (int sig : {SIGHUP, SIGQUIT, SIGUSR1, SIGURG, SIGUSR2, SIGINT, SIGTERM}) signal(sig, SIG_IGN);
}

int32_t card_reset_prepare() {
    card_reset_signals_ignore();
    std::string err;
    int32_t rc = oper_dir_make(&err);
    if (rc != 0) fputs(err.c_str(), stderr);
    return rc;
}
