// The per-card workers of reset card and recover card: one reset cycle of a
// card (decommission, delayed PCIe rescan, the card found again, its host
// port's error reporting restored), and the recovery of a card that no longer
// answers (PCIe removal and rescan, then one reset cycle). Both run under the
// card's lock file, which their runner holds around them (.lock.card).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/card.h"

// The barrier of one reset card run: a card counts as pending from its
// decommission until its cycle is over, and a card whose cycle is over waits
// (holding its lock) until no card is pending, at most 15 seconds per card
// still pending. Owned by the run and every worker alike, so a worker the run
// gave up on never touches a released barrier.
struct card_reset_barrier_s {
    std::mutex lock;
    std::condition_variable cond;  // broadcast when pending reaches 0
    uint32_t pending = 0;          // under lock; never below 0
    bool timed_out = false;        // under lock; a wait ran out: nobody waits any more
    // The run's deadline: no wait on the barrier outlasts it.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

struct card_reset_ctxt_s {
    card_s card;
    int32_t status = 0;  // 0; -1; -2 the card was not found again; the lock's result
    std::string error;   // the text the run prints after the card's prefix
    uint32_t delay = 0;  // seconds the card waits before it resets
    uint32_t pcie_rescan_delay = 0;  // further seconds before the rescan
    std::shared_ptr<card_reset_barrier_s> barrier;
    // Saved from the decommission for the restore after the rescan.
    std::string host_port;
    uint32_t aer_uncor_mask = 0;
    uint32_t dpc_ctrl = 0;
};

// One card of reset card: up to two reset cycles (the card's reply to the
// reset, or a CPLD reload asked for with VELNOR_CPLD_RELOAD=1, asks for the
// second). Prints the card's announcement line on stdout.
void card_reset_cb(card_reset_ctxt_s& ctxt);

struct card_recover_ctxt_s {
    std::string card;    // the BDF of the card function to recover
    int32_t status = 0;  // 0; -1; the lock's result
    std::string error;   // the text the run prints after "NIC (<BDF>) : "
    uint32_t delay = 0;  // seconds the card waits before it resets
};

// One card of recover card: PCIe removal, immediate rescan, the card found
// again by its BDF, then one reset cycle without barrier. Prints nothing.
void card_recover_cb(card_recover_ctxt_s& ctxt);

// The card found again by its UUID with the same serial number (the card's
// selection, with its replay of the default configuration).
bool card_reset_detect(const card_s& card);

// Ignores SIGHUP, SIGQUIT, SIGUSR1, SIGURG, SIGUSR2, SIGINT and SIGTERM for the
// rest of the process: a card taken off the bus must not be left there by an
// interrupted command.
void card_reset_signals_ignore();

// What reset and recover do once their cards are chosen, before a card is
// touched: the signals above ignored, the operational directory (for the
// lock files) made. 0, or dir_create's status after its text on stderr.
int32_t card_reset_prepare();
