// The card's packet-buffer statistics: the per-PF FIFO counters that the card
// firmware keeps (PF_STATS_GET), the traffic manager's per-port counters and
// queue statistics read from the chip, and their clearing.
//
// The chip is never read in tarvok's own process: each card gets one child
// (app/runtime/card_fork.h), which maps the card, runs one collection routine under
// the card's packet-buffer lock and hands its result back. The runner forks
// the children before its workers start, and each worker takes its child's
// result:
//
//   return card_view_run<card_pb_ctxt_s>(this, {.work = {.fork = k_card_pb_stats_fork}, ...});
//
// The callbacks do the same for one context from the calling thread, which
// forks the child itself.
#pragma once

#include <cstdint>
#include <string>

#include "app/runtime/card.h"
#include "app/runtime/card_fork.h"
#include "app/runtime/card_run.h"
#include "asicpd_ostrel/ostrel_tm.h"
#include "asicpd_ostrel/ostrel_xrpfc.h"

// One traffic-manager port.
struct asic_pb_port_stats_s {
    uint32_t tm_port;
    uint32_t port_type;    // packet-buffer port type: 0 uplink, 1 P4 ingress, 2 P4 egress, 3 DMA, 255 other
    sdk::qos::pf_stats_s pf;  // TM ports 0 to 7 only; pf.pf is the TM port
    sdk::qos::tm_debug_stats_s debug;
    tm_queue_stats_s queues;
};

// The packet-buffer statistics of one card: ports[0 .. count - 1] in
// ascending TM port order, a port that could not be read leaving no gap.
// Nothing past count is ever read (a context's record is not even cleared
// before one is taken: card_pb_ctxt_s).
struct asic_pb_stats_s {
    uint32_t count = 0;
    asic_pb_port_stats_s ports[OSTREL_TM_MAX_PORTS];
};
static_assert(sizeof(asic_pb_stats_s) == 57104);

struct card_pb_ctxt_s {
    // The runner makes each card's context between the forks of the cards'
    // children, in turn: the record's 14 pages are left as they come until a
    // record is taken, whole, from the child (a context made with () too).
    card_pb_ctxt_s() {}

    card_s card;
    // What show card statistics packet-buffer was asked for.
    uint8_t peak = 0;
    uint8_t input = 0;
    uint8_t output = 0;
    uint8_t pf_statistics = 0;
    uint8_t occupancy = 0;
    uint8_t shared_pool = 0;
    uint8_t port_monitor = 0;
    uint8_t egress = 0;
    uint8_t ingress = 0;
    // 0 when the child ran its routine and exited with 0; else -1 (no child,
    // or its result could not be read) or the child's wait status.
    int32_t status = 0;
    std::string error;  // card-prefixed lines
    // With --json, the text of the card's object in the document, made by
    // the card's worker once its result is in (out_card_json;
    // commands/qos/show_card_pb_stats.cpp).
    uint8_t json = 0;
    std::string json_text;
    asic_pb_stats_s stats;  // no ports until a record is taken
    sdk::qos::tm_debug_stats_summary_s summary{};
};

struct card_pb_clear_ctxt_s {
    card_s card;
    uint8_t drop = 0;     // per-port drop counters and the PF FIFO counters
    uint8_t summary = 0;  // the traffic manager's summary counters
    uint8_t queue = 0;    // per-port input and output queue statistics
    int32_t status = 0;
    std::string error;
};

// One PF_STATS_GET exchange with the card. Results: the card's status (0 or
// 11) on success, 2 when the card answered status 2, else 255; on failure
// error is replaced by one card-prefixed line. stats may be null.
int32_t qos_pf_stats_get(const card_s& card, uint8_t pf, sdk::qos::pf_stats_s* stats, std::string& error);
int32_t qos_pf_stats_reset(const card_s& card, uint8_t pf, std::string& error);

// The collection routines, run in the forked child (each maps the card).
// 0, or -1 when a step failed (what was read stays in the record).
int32_t card_pb_stats_get(const card_s& card, asic_pb_stats_s* stats, std::string& error);
int32_t card_pb_stats_reset(const card_s& card, std::string& error);
int32_t card_pb_stats_summary_get(const card_s& card, sdk::qos::tm_debug_stats_summary_s* summary,
                                  std::string& error);

// The runner's forked queries: the statistics, the summary, the clearing.
extern const card_work_fork_s<card_pb_ctxt_s> k_card_pb_stats_fork;
extern const card_work_fork_s<card_pb_ctxt_s> k_card_pb_summary_fork;
extern const card_work_fork_s<card_pb_clear_ctxt_s> k_card_pb_clear_fork;
// The same from the calling thread: one child each, forked here, returning
// once it has ended.
void card_pb_stats_get_cb(card_pb_ctxt_s& ctxt);
void card_pb_stats_summary_get_cb(card_pb_ctxt_s& ctxt);
void card_pb_stats_clear_cb(card_pb_clear_ctxt_s& ctxt);
