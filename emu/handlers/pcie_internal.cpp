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
//
// The chip runs in a thread of its own (tarvok reads the BAR through its own
// mapping, so the emulator never sees a read and cannot catch up lazily).
// The thread shares nothing with the IPC handlers but this file's own state:
// it works on its own mappings of the two register pages, reads the rates
// from atomics, and never takes the emulator's lock, so no handler, reset or
// fork can wait on it or inherit a lock it holds. It starts in the serving
// process after its last fork.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "emu/emu.h"

namespace {

constexpr uint64_t k_hdr_table = 0x55A49000;
constexpr uint32_t k_hdr_entries = 16;

constexpr uint64_t k_page = 0x1000;
constexpr uint64_t k_bytes_page = 0x55A48000;
constexpr uint64_t k_rd_bytes = 0x55A48968;
constexpr uint64_t k_wr_bytes = 0x55A48960;
constexpr uint64_t k_latency_page = 0x55A82000;

struct latency_block_s {
    uint64_t bounds, counters, ctrl_b;
};
constexpr latency_block_s k_blocks[2] = {{0x55A820B8, 0x55A820C0, 0x55A82088}, {0x55A82030, 0x55A82038, 0x55A82004}};

constexpr int k_cards_max = 32;

enum { RATE_RD, RATE_WR, RATE_TXN, RATE_KINDS };

// One card as the chip sees it. The rates are set under the emulator's lock
// and read by the chip without it; the pages belong to the chip's own lock,
// which a reset takes (after the emulator's) to hand over the new card's.
struct chip_card_s {
    std::atomic<uint64_t> rate[RATE_KINDS] = {};
    std::atomic<uint64_t> latency{0};
    uint8_t* bytes_page = nullptr;
    uint8_t* latency_page = nullptr;
    double carry[RATE_KINDS] = {};
};

struct chip_s {
    std::mutex mu;
    chip_card_s cards[k_cards_max];
};

// Never destroyed: the chip may still tick while the process exits.
chip_s& g_chip() {
    static chip_s* chip = new chip_s;
    return *chip;
}

// The host writes the same words through its own mapping with plain stores,
// which are single-copy atomic for aligned words.
std::atomic_ref<uint32_t> word(uint8_t* page, uint64_t pa) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(page + (pa & (k_page - 1))));
}

void bytes_advance(uint8_t* page, uint64_t pa, uint64_t mask, uint64_t add) {
    const uint64_t v = ((static_cast<uint64_t>(word(page, pa + 4).load()) << 32) | word(page, pa).load()) + add;
    word(page, pa).store(static_cast<uint32_t>(v & mask));
    word(page, pa + 4).store(static_cast<uint32_t>((v & mask) >> 32));
}

void latency_count(uint8_t* page, const latency_block_s& b, uint64_t latency, uint32_t n) {
    // Control B bit 1 starts a window: the four counters of that direction
    // from zero. Cleared only if the host did not write the word meanwhile.
    uint32_t ctrl_b = word(page, b.ctrl_b).load();
    if ((ctrl_b & 0x2) && word(page, b.ctrl_b).compare_exchange_strong(ctrl_b, ctrl_b & ~0x2u)) {
        for (uint64_t i = 0; i < 4; i++) word(page, b.counters + 4 * i).store(0);
    }
    const uint32_t lo = word(page, b.bounds).load();
    const uint32_t hi = word(page, b.bounds + 4).load();
    const uint64_t bounds[3] = {lo & 0xFFFFF, (lo >> 20) | ((hi & 0xFF) << 12), (hi >> 8) & 0xFFFFF};
    uint64_t bucket = 3;
    for (uint64_t i = 0; i < 3; i++) {
        if (latency < bounds[i]) {
            bucket = i;
            break;
        }
    }
    word(page, b.counters + 4 * bucket).fetch_add(n);
}

void chip_tick(chip_card_s& c, double dt) {
    uint64_t whole[RATE_KINDS];
    for (int k = 0; k < RATE_KINDS; k++) {
        const double want = static_cast<double>(c.rate[k].load()) * dt + c.carry[k];
        whole[k] = static_cast<uint64_t>(want);
        c.carry[k] = want - static_cast<double>(whole[k]);
    }
    if (c.bytes_page) {
        bytes_advance(c.bytes_page, k_rd_bytes, (1ull << 50) - 1, whole[RATE_RD]);
        bytes_advance(c.bytes_page, k_wr_bytes, (1ull << 40) - 1, whole[RATE_WR]);
    }
    if (c.latency_page) {
        for (const latency_block_s& b : k_blocks) {
            latency_count(c.latency_page, b, c.latency.load(), static_cast<uint32_t>(whole[RATE_TXN]));
        }
    }
}

void chip_run() {
    chip_s& chip = g_chip();
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        std::lock_guard<std::mutex> lock(chip.mu);
        for (chip_card_s& c : chip.cards) chip_tick(c, dt);
    }
}

void chip_start() { std::thread(chip_run).detach(); }

// The chip's own view of one register page of the card's BAR file. The file
// outlives a reset's unlink for as long as the view maps it.
uint8_t* page_map(const std::string& bar, uint64_t pa) {
    const int fd = open(bar.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* p = mmap(nullptr, k_page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(pa));
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

void page_unmap(uint8_t*& page) {
    if (page) munmap(page, k_page);
    page = nullptr;
}

// Under the emulator's lock: the card's current rates to the chip.
void chip_rates_publish(const emu::card_state& card) {
    if (card.topo.index < 0 || card.topo.index >= k_cards_max) return;
    chip_card_s& c = g_chip().cards[card.topo.index];
    c.rate[RATE_RD] = card.num("pcie_rd_rate");
    c.rate[RATE_WR] = card.num("pcie_wr_rate");
    c.rate[RATE_TXN] = card.num("pcie_txn_rate");
    c.latency = card.num("pcie_latency");
}

// A reset made the card anew: its BAR files are new files.
void chip_card_attach(emu::card_state& card) {
    if (card.topo.index < 0 || card.topo.index >= k_cards_max) return;
    const std::string bar = card.topo.rsc_dir + "/resource0";
    uint8_t* bytes = page_map(bar, k_bytes_page);
    uint8_t* latency = page_map(bar, k_latency_page);
    chip_s& chip = g_chip();
    std::lock_guard<std::mutex> lock(chip.mu);
    chip_card_s& c = chip.cards[card.topo.index];
    page_unmap(c.bytes_page);
    page_unmap(c.latency_page);
    c.bytes_page = bytes;
    c.latency_page = latency;
    for (double& carry : c.carry) carry = 0;
    chip_rates_publish(card);
}

// Rates up to 2^40 a second, so that a tick's share stays exact in a double.
std::string rate_set(emu::card_state& card, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = strtoull(v.c_str(), &end, 0);
    if (v.empty() || *end || errno || v[0] == '-' || n > (1ull << 40)) return "a number up to 2^40";
    chip_rates_publish(card);
    return "";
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
    chip_card_attach(card);
}

}  // namespace

EMU_STATE_KEY("pcie_rd_rate", zero, rate_set);
EMU_STATE_KEY("pcie_wr_rate", zero, rate_set);
EMU_STATE_KEY("pcie_latency", default_latency, rate_set);
EMU_STATE_KEY("pcie_txn_rate", default_txn_rate, rate_set);
EMU_CARD_INIT(pcie_internal_init);
EMU_SERVE_START(chip_start);
