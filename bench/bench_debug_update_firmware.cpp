// The next boot image selection against the emulator with 16 cards: wall time
// of `tarvok debug update firmware -n fw-b` on every card beside the same on
// one card, with `tarvok show card -j` for scale, in the same run. Each card's
// worker takes the card's lock and has the firmware engine set the boot
// target; the engine pauses a second after each image the card verifies, so
// a run takes seconds however fast the command is, and what the command adds
// shows as the cost of the other fifteen cards. Each program runs several
// times, interleaved, and the median counts.
//
// Target: 16 cards within 1.5x one card.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"

int main(int argc, char** argv) {
    constexpr int runs = 8;
    const std::string tarvok = bench::built(argv[0], "tarvok");

    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    if (cards < 1) {
        fprintf(stderr, "bench_debug_update_firmware: no card\n");
        return 1;
    }
    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"debug update firmware -n fw-b, one card",
         {tarvok, "debug", "update", "firmware", "-n", "fw-b", "-b", slots[0]}},
        {"debug update firmware -n fw-b, every card", {tarvok, "debug", "update", "firmware", "-n", "fw-b"}, 1.5, 1},
    };
    if (!bench::run_interleaved(progs, runs, "bench_debug_update_firmware")) return 1;
    printf("%d runs each, interleaved; %d emulated cards; medians\n", runs, cards);
    return bench::report_ratios(progs) ? 0 : 2;
}
