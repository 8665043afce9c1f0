// The packet-buffer statistics view against the emulator with 16 cards: wall
// time of `tarvok show card statistics packet-buffer -j` over every card
// beside the same command on one card, in the same run. Each card's worker
// forks a child that maps the card, reads the traffic manager's ports and
// queues and asks for the eight PFs' statistics. Each program runs many
// times, interleaved, and the median counts.
//
// Target: 16 cards within 3x one card.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_runs = 60;

}  // namespace

int main(int argc, char** argv) {
    const char* build = getenv("TARVOK_BUILD_DIR");
    const std::string dir = build ? build : std::filesystem::path(argv[0]).parent_path().string();
    const std::string tarvok = dir + "/tarvok";

    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    if (cards < 1) {
        fprintf(stderr, "bench_pb_stats: no card\n");
        return 1;
    }
    std::vector<bench::prog_s> progs = {
        {"pb statistics -j, one card", {tarvok, "show", "card", "statistics", "packet-buffer", "-j", "-b", slots[0]}},
        {"pb statistics -j, every card", {tarvok, "show", "card", "statistics", "packet-buffer", "-j"}, 3},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_pb_stats")) return 1;
    printf("%d runs each, interleaved; %d emulated cards; medians\n", k_runs, cards);
    return bench::report_ratios(progs) ? 0 : 2;
}
