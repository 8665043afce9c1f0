#include "commands/qos/pb_stats.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "api/jvx_qos_pb.h"
#include "app/runtime/card_fork.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_lock.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"
#include "cardmsg/jvx_pf_stats_msg.h"
#include "sdk/include/sdk/bdf.h"
#include "sdk/include/sdk/sdk_ret.h"
#include "sdk/lib/pal/card_sdk.h"

static_assert(sizeof(card_pb_ctxt_s::summary) == 7 * 8);

namespace {

constexpr auto k_pf_stats_reset_msg = k_pf_stats_get_msg.worded("PF_STATS_GET", "reset PF stats");

// A result handed back by a child: the statistics block is exactly one record
// and the text is bounded.
constexpr card_fork_opts_s k_fork_opts{.max_block = 1u << 20, .missing_is_empty = false};

// One PF_STATS_GET exchange on ch, which is opened first when it is not: a
// child's eight PFs share one channel. A channel whose exchange failed is
// closed, so that a late reply never answers the next request.
int32_t pf_stats_exchange(card_ipc_channel_s* ch, const card_s& card, uint8_t pf, bool reset,
                          sdk::qos::pf_stats_s* stats, std::string& error) {
    if (!ch->is_open) {
        std::string err = card_ipc_open(ch, card);
        if (!err.empty()) {
            error = err;
            return 255;
        }
    }
    pf_stats_get_rsp_s rsp{};
    const pf_stats_get_req_s req{.pf = pf, .reset = static_cast<uint8_t>(reset ? 1 : 0), .rsvd = {}};
    std::string err = card_ipc_exchange(ch, card, reset ? k_pf_stats_reset_msg : k_pf_stats_get_msg, req, &rsp);
    if (!err.empty()) {
        error = err;
        ch->close();
        // Status 2 only when the card itself sent it (the reply has a buffer
        // of its own: nothing else fills its status word).
        return rsp.status == sdk::SDK_RET_INVALID_ARG ? 2 : 255;
    }
    if (stats && !reset) *stats = rsp.stats;
    return static_cast<int32_t>(rsp.status);
}

bool pf_result_ok(int32_t rc) { return rc == 0 || rc == 11 || rc == 2; }

// Maps the card in this (child) process and sets up the traffic manager's
// lock. 0, or the routine's result: the mapping's failure has no text of its
// own (the platform layer reports it on stderr), the dispatch layer's has.
int32_t pb_card_map(const card_s& card, std::string& error) {
    const card_sdk_map_e rc = card_sdk_map(card.rsc_bdf);
    if (rc == CARD_SDK_MAP_BARS_FAILED) return rc;
    if (rc != CARD_SDK_MAP_OK) {
        error = nic_msg_format(card, "ERROR - Failed to initialize PAL\n");
        return -1;
    }
    ostrel_tm_utils_init();
    return 0;
}

// The traffic manager's select/data windows are one per card, shared by
// every process that reads them; the chip layer's lock lives in each child's
// own memory. A child holds this per-card lock file around its whole routine,
// waiting for it until the command's time-out. The file stays in place (a
// removal could hand a second file to the next process while the first is
// still locked).
class pb_card_lock_s {
public:
    pb_card_lock_s(const card_s& card, const std::string& dir, int timeout_s, std::string& error) {
        if (!sdk::bdf_format_ok(card.bdf)) {
            error = nic_msg_format(card, "ERROR - Invalid card BDF\n");
            return;
        }
        std::string why;
        if (dir_create(dir, &why) != 0) {
            error = nic_msg_format(card, "ERROR - " + why);
            return;
        }
        path_ = dir + "tarvok_pb_" + card.bdf + ".lock";
        std::string err;
        if (card_lock_acquire(&fd_, "", path_, &err, policy(timeout_s)) != 0) {
            // The lock's own text, without its head, under this card's prefix.
            error = nic_msg_format(card, "ERROR - " + err);
        }
    }
    ~pb_card_lock_s() { card_lock_release(fd_, "", path_, nullptr, k_policy_kept); }
    pb_card_lock_s(const pb_card_lock_s&) = delete;
    pb_card_lock_s& operator=(const pb_card_lock_s&) = delete;
    bool held() const { return fd_ != 0; }

private:
    static constexpr card_lock_policy_s k_policy_kept{.keep_file = true};
    static card_lock_policy_s policy(int timeout_s) {
        return {.keep_file = true, .wait_until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s)};
    }
    int fd_ = 0;
    std::string path_;
};

struct pb_lock_where_s {
    std::string dir;
    int timeout_s;
};

// Read in the forking thread, before the fork: the child takes no lock of the
// parent's (the directory is fixed once per process behind a once-flag).
pb_lock_where_s pb_lock_where() { return {oper_dir_get(), cmd_timeout_get(10)}; }

// The child's side: routine under the card's lock; -1 when the lock could
// not be had.
int32_t pb_locked(const card_s& card, const pb_lock_where_s& where, std::string& error,
                  const std::function<int32_t()>& routine) {
    pb_card_lock_s lock(card, where.dir, where.timeout_s, error);
    if (!lock.held()) return -1;
    return routine();
}

// The parent's side of a query: the wait status, the child's text, and a
// failure of the query itself card-prefixed.
template <class Ctx>
void pb_fork_result(Ctx& ctxt, const card_fork_result_s& r) {
    if (!r.error.empty()) {
        ctxt.error = nic_msg_format(ctxt.card, r.error);
        ctxt.status = r.wait_status > 0 ? r.wait_status : -1;
        return;
    }
    ctxt.error = r.blocks[1];
    ctxt.status = r.wait_status;
}

// The fixed block of a query that was read whole: exactly one record, else
// the query failed.
template <class Rec>
bool pb_block_take(card_pb_ctxt_s& ctxt, const card_fork_result_s& r, Rec* rec) {
    if (r.blocks[0].size() != sizeof(Rec)) {
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - Query result incomplete\n");
        ctxt.status = r.wait_status > 0 ? r.wait_status : -1;
        return false;
    }
    memcpy(static_cast<void*>(rec), r.blocks[0].data(), sizeof(Rec));
    return true;
}

// The query of a child that hands back one fixed record (filled by routine,
// starting cleared) and its text. The record is made in the block it is sent
// in, not in the child's copy of the context: those pages are the parent's
// until written, and each would be copied first. The lock's place is read by
// the thread that forks.
template <class Rec>
card_fork_fn pb_block_fn(card_pb_ctxt_s& ctxt, std::function<int32_t(Rec* out, std::string& error)> routine) {
    return [&ctxt, routine = std::move(routine), where = pb_lock_where()](std::string (&blocks)[2]) {
        blocks[0].assign(sizeof(Rec), '\0');
        Rec* out = reinterpret_cast<Rec*>(blocks[0].data());
        return pb_locked(ctxt.card, where, blocks[1], [&] { return routine(out, blocks[1]); });
    };
}

// The parent's side of a fixed-record query.
template <class Rec>
void pb_block_take_result(card_pb_ctxt_s& ctxt, Rec* rec, const card_fork_result_s& r) {
    if (!r.error.empty()) return pb_fork_result(ctxt, r);
    if (pb_block_take(ctxt, r, rec)) pb_fork_result(ctxt, r);
}

card_fork_fn pb_stats_fn(card_pb_ctxt_s& ctxt) {
    return pb_block_fn<asic_pb_stats_s>(ctxt, [&ctxt](asic_pb_stats_s* out, std::string& error) {
        return card_pb_stats_get(ctxt.card, out, error);
    });
}

card_fork_fn pb_summary_fn(card_pb_ctxt_s& ctxt) {
    return pb_block_fn<sdk::qos::tm_debug_stats_summary_s>(
        ctxt, [&ctxt](sdk::qos::tm_debug_stats_summary_s* out, std::string& error) {
            return card_pb_stats_summary_get(ctxt.card, out, error);
        });
}

card_fork_fn pb_clear_fn(card_pb_clear_ctxt_s& ctxt) {
    return [&ctxt, where = pb_lock_where()](std::string (&blocks)[2]) {
        jvx_card_pb_stats_clear_rsp_s rsp;
        const int32_t rc = pb_locked(ctxt.card, where, rsp.error, [&] {
            jvx_card_pb_stats_clear_req_s req{.handle = {ctxt.card.uuid, ctxt.card.bdf},
                                              .drops = ctxt.drop,
                                              .summary = ctxt.summary,
                                              .queues = ctxt.queue};
            const jvx_status_e st = jvx_card_pb_stats_clear(&req, &rsp);
            const int32_t reset = ctxt.drop ? card_pb_stats_reset(ctxt.card, rsp.error) : 0;
            return st != JVX_STATUS_OK ? -1 : reset;
        });
        // No fixed block: an empty one keeps the helper's two-block form.
        blocks[1] = rsp.error;
        return rc;
    };
}

}  // namespace

int32_t qos_pf_stats_get(const card_s& card, uint8_t pf, sdk::qos::pf_stats_s* stats, std::string& error) {
    card_ipc_channel_s ch;
    return pf_stats_exchange(&ch, card, pf, false, stats, error);
}

int32_t qos_pf_stats_reset(const card_s& card, uint8_t pf, std::string& error) {
    card_ipc_channel_s ch;
    return pf_stats_exchange(&ch, card, pf, true, nullptr, error);
}

int32_t card_pb_stats_get(const card_s& card, asic_pb_stats_s* stats, std::string& error) {
    int32_t result = pb_card_map(card, error);
    if (result != 0) return result;
    stats->count = 0;
    card_ipc_channel_s ch;
    for (uint32_t p = 0; p < OSTREL_TM_MAX_PORTS; p++) {
        if (!ostrel_tm_is_valid_port(p)) continue;
        asic_pb_port_stats_s& e = stats->ports[stats->count];
        memset(static_cast<void*>(&e), 0, sizeof(e));
        e.tm_port = p;
        e.port_type = asic_tm_to_pb_port_type(asic_tm_port_type(p));
        if (ostrel_tm_debug_stats_get(p, &e.debug, false) != 0) {
            error = nic_msg_format(card, "ERROR - Failed to get TM port " + std::to_string(p) + " debug statistics\n");
            result = -1;
            continue;
        }
        if (p < PF_STATS_NUM_PFS) {
            if (!pf_result_ok(pf_stats_exchange(&ch, card, static_cast<uint8_t>(p), false, &e.pf, error))) {
                error += nic_msg_format(card, "ERROR - Failed to get uplink TM port " + std::to_string(p) +
                                                  " statistics\n");
                result = -1;
            }
            e.pf.pf = p;
        }
        if (ostrel_queue_stats_get(p, &e.queues) != 0) {
            error = nic_msg_format(card, "ERROR - Failed to get TM port " + std::to_string(p) + " queue statistics\n");
            result = -1;
            continue;
        }
        stats->count++;
    }
    return result;
}

int32_t card_pb_stats_reset(const card_s& card, std::string& error) {
    int32_t result = 0;
    card_ipc_channel_s ch;
    for (uint32_t pf = 0; pf < PF_STATS_NUM_PFS; pf++) {
        if (pf_result_ok(pf_stats_exchange(&ch, card, static_cast<uint8_t>(pf), true, nullptr, error))) continue;
        error += nic_msg_format(card, "Failed to clear packet-buffer port " + std::to_string(pf) + " drop statistics\n");
        result = -1;
    }
    return result;
}

int32_t card_pb_stats_summary_get(const card_s& card, sdk::qos::tm_debug_stats_summary_s* summary,
                                  std::string& error) {
    int32_t result = pb_card_map(card, error);
    if (result != 0) return result;
    // Its registers lie in a few pages megabytes apart: mapped side by side
    // and in one go, not a fault and a page table each.
    card_sdk_regs_window(ostrel_tm_stats_summary_pages());
    if (ostrel_tm_stats_summary_get(summary) != 0) {
        error = nic_msg_format(card, "ERROR - Failed to get PB statistics summary\n");
        return -1;
    }
    return 0;
}

namespace {

void pb_stats_take(card_pb_ctxt_s& ctxt, card_fork_result_s& r) {
    pb_block_take_result(ctxt, &ctxt.stats, r);
    // The count comes from another process: the printers never index past the ports.
    if (ctxt.stats.count > OSTREL_TM_MAX_PORTS) ctxt.stats.count = OSTREL_TM_MAX_PORTS;
}

void pb_summary_take(card_pb_ctxt_s& ctxt, card_fork_result_s& r) { pb_block_take_result(ctxt, &ctxt.summary, r); }

void pb_clear_take(card_pb_clear_ctxt_s& ctxt, card_fork_result_s& r) { pb_fork_result(ctxt, r); }

}  // namespace

const card_work_fork_s<card_pb_ctxt_s> k_card_pb_stats_fork{.query = pb_stats_fn, .opts = k_fork_opts, .take = pb_stats_take};
const card_work_fork_s<card_pb_ctxt_s> k_card_pb_summary_fork{
    .query = pb_summary_fn, .opts = k_fork_opts, .take = pb_summary_take};
const card_work_fork_s<card_pb_clear_ctxt_s> k_card_pb_clear_fork{
    .query = pb_clear_fn, .opts = k_fork_opts, .take = pb_clear_take};

void card_pb_stats_get_cb(card_pb_ctxt_s& ctxt) {
    card_fork_result_s r = card_fork_query(pb_stats_fn(ctxt), k_fork_opts);
    pb_stats_take(ctxt, r);
}

void card_pb_stats_summary_get_cb(card_pb_ctxt_s& ctxt) {
    card_fork_result_s r = card_fork_query(pb_summary_fn(ctxt), k_fork_opts);
    pb_summary_take(ctxt, r);
}

void card_pb_stats_clear_cb(card_pb_clear_ctxt_s& ctxt) {
    card_fork_result_s r = card_fork_query(pb_clear_fn(ctxt), k_fork_opts);
    pb_clear_take(ctxt, r);
}
