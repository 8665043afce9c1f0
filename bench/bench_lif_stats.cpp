// show lif statistics -j against the emulator with 16 cards of three LIFs
// each, beside `tarvok show card device -j` in the same run: both take the
// host's RDMA device inventory of every card, and the statistics add one
// counter read per LIF. Each program runs many times, interleaved, and the
// median counts.
//
// Target: show lif statistics -j within 1.5x show card device -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_runs = 50;

}  // namespace

int main(int argc, char** argv) {
    const std::string tarvok = bench::built(argv[0], "tarvok");

    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    std::vector<bench::prog_s> progs = {
        {"tarvok show card device -j", {tarvok, "show", "card", "device", "-j"}},
        {"tarvok show lif statistics -j", {tarvok, "show", "lif", "statistics", "-j"}, 1.5},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_lif_stats")) return 1;
    printf("%d emulated cards of 3 LIFs\n", cards);
    return bench::report_ratios(progs) ? 0 : 2;
}
