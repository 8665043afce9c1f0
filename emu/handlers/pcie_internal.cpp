// The card's PCIe block as the host reads it through its registers: the
// per-LIF header table, seeded at every reset, and a chip that keeps
// counting while no one looks: its byte counters advance at set rates
// (wrapping at 50 and 40 bits), and its synthetic transactions, all of one
// latency, land in the latency bucket the programmed bounds put them in.
// Setting control B bit 1 starts a window: the chip zeroes the four counters
// of that direction and clears the bit.
//
//   cardemu ctl set 0 pcie_rd_rate 125000000    read bytes per second
//   cardemu ctl set 0 pcie_wr_rate 1000         write bytes per second
//   cardemu ctl set 0 pcie_latency 70           every transaction's latency, hundredths of a us
//   cardemu ctl set 0 pcie_txn_rate 100000      transactions per second and direction
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "emu/core.h"
#include "emu/emu.h"

namespace {

constexpr uint64_t k_hdr_table = 0x55A49000;
constexpr uint32_t k_hdr_entries = 16;

constexpr uint64_t k_rd_bytes = 0x55A48968;
constexpr uint64_t k_wr_bytes = 0x55A48960;

struct latency_block_s {
    uint64_t bounds, counters, ctrl_b;
};
constexpr latency_block_s k_blocks[2] = {{0x55A820B8, 0x55A820C0, 0x55A82088}, {0x55A82030, 0x55A82038, 0x55A82004}};

constexpr int k_cards_max = 64;

void bytes_advance(emu::card_state& regs, uint64_t pa, uint64_t mask, uint64_t add) {
    const uint64_t v = ((static_cast<uint64_t>(emu::reg_read32(regs, pa + 4)) << 32) | emu::reg_read32(regs, pa)) + add;
    emu::reg_write32(regs, pa, static_cast<uint32_t>(v & mask));
    emu::reg_write32(regs, pa + 4, static_cast<uint32_t>((v & mask) >> 32));
}

void latency_count(emu::card_state& regs, const latency_block_s& b, uint64_t latency, uint32_t n) {
    const uint32_t ctrl_b = emu::reg_read32(regs, b.ctrl_b);
    if (ctrl_b & 0x2) {
        for (uint64_t i = 0; i < 4; i++) emu::reg_write32(regs, b.counters + 4 * i, 0);
        emu::reg_write32(regs, b.ctrl_b, ctrl_b & ~0x2u);
    }
    const uint32_t lo = emu::reg_read32(regs, b.bounds);
    const uint32_t hi = emu::reg_read32(regs, b.bounds + 4);
    const uint64_t bounds[3] = {lo & 0xFFFFF, (lo >> 20) | ((hi & 0xFF) << 12), (hi >> 8) & 0xFFFFF};
    uint64_t bucket = 3;
    for (uint64_t i = 0; i < 3; i++) {
        if (latency < bounds[i]) {
            bucket = i;
            break;
        }
    }
    const uint64_t pa = b.counters + 4 * bucket;
    emu::reg_write32(regs, pa, emu::reg_read32(regs, pa) + n);
}

// Set at the emulator's exit, before its cards go: the chip stops.
std::atomic<bool> g_chip_stop{false};

// Under the emulator's lock, which a reset holds while it replaces the
// cards and their mappings.
void chip_run() {
    double carry[k_cards_max][3] = {};
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto now = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        if (g_chip_stop) return;
        emu::emulator& e = emu::g_emu();
        std::lock_guard<std::mutex> lock(e.mu);
        if (g_chip_stop) return;
        for (size_t i = 0; i < e.cards.size() && i < k_cards_max; i++) {
            emu::card_state& card = *e.cards[i];
            const double want[3] = {static_cast<double>(card.num("pcie_rd_rate")) * dt + carry[i][0],
                                    static_cast<double>(card.num("pcie_wr_rate")) * dt + carry[i][1],
                                    static_cast<double>(card.num("pcie_txn_rate")) * dt + carry[i][2]};
            uint64_t whole[3];
            for (int k = 0; k < 3; k++) {
                whole[k] = static_cast<uint64_t>(want[k]);
                carry[i][k] = want[k] - static_cast<double>(whole[k]);
            }
            bytes_advance(card, k_rd_bytes, (1ull << 50) - 1, whole[0]);
            bytes_advance(card, k_wr_bytes, (1ull << 40) - 1, whole[1]);
            for (const latency_block_s& b : k_blocks) {
                latency_count(card, b, card.num("pcie_latency"), static_cast<uint32_t>(whole[2]));
            }
        }
    }
}

// The chip's thread, one per emulator process: the emulator may fork into
// the background after its first reset, and a thread does not follow a
// fork, so the child starts its own.
std::atomic<pid_t> g_chip_pid{0};

void chip_start() {
    static std::once_flag hooked;
    std::call_once(hooked, [] {
        pthread_atfork(nullptr, nullptr, [] { chip_start(); });
        // Registered after the emulator's state, so run before it is destroyed.
        std::atexit([] {
            std::lock_guard<std::mutex> lock(emu::g_emu().mu);
            g_chip_stop = true;
        });
    });
    const pid_t self = getpid();
    if (g_chip_pid.exchange(self) != self) std::thread(chip_run).detach();
}

// Rates up to 2^40 a second, so that a tick's share stays exact in a double.
std::string rate_set(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = strtoull(v.c_str(), &end, 0);
    return !v.empty() && !*end && !errno && v[0] != '-' && n <= (1ull << 40) ? "" : "a number up to 2^40";
}

std::string zero(const emu::card_topology&) { return "0"; }
std::string default_latency(const emu::card_topology&) { return "70"; }
std::string default_txn_rate(const emu::card_topology&) { return "100000"; }

// Every entry differs by its id, and the user fields hold only their top
// bit, so a view that reads the wrong entry or joins the words wrongly
// shows it.
void pcie_internal_init(emu::card_state& card) {
    for (uint32_t id = 0; id < k_hdr_entries; id++) {
        const uint64_t e = k_hdr_table + id * 32;
        emu::reg_write32(card, e, 1u | ((0x1000u + id) << 1) | (1u << 17));
        emu::reg_write32(card, e + 4, ((id & 7u) << 11) | (1u << 16));
        emu::reg_write32(card, e + 8, 0x200u);
        emu::reg_write32(card, e + 12, 0);
        emu::reg_write32(card, e + 16, 0);
        emu::reg_write32(card, e + 20, 1u);
    }
    // The chip's bounds out of reset: 0.5, 1 and 1.5 us in both directions.
    for (const latency_block_s& b : k_blocks) {
        emu::reg_write32(card, b.bounds, 50u | (100u << 20));
        emu::reg_write32(card, b.bounds + 4, 150u << 8);
    }
    chip_start();
}

}  // namespace

EMU_STATE_KEY("pcie_rd_rate", zero, rate_set);
EMU_STATE_KEY("pcie_wr_rate", zero, rate_set);
EMU_STATE_KEY("pcie_latency", default_latency, rate_set);
EMU_STATE_KEY("pcie_txn_rate", default_txn_rate, rate_set);
EMU_CARD_INIT(pcie_internal_init);
