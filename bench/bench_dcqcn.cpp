// show dcqcn -j over 16 cards whose profiles the cards keep, beside show
// card device, in the same run: the DCQCN view runs the RDMA device
// inventory twice (to choose its cards, then in each card's worker) and asks
// each card for its profiles.
//
// Target: show dcqcn -j within 3x show card device.
// Run it inside the sandbox with 16 cards (make bench).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_runs = 5;

}  // namespace

int main(int argc, char** argv) {
    const std::string tarvok = bench::built(argv[0], "tarvok");
    const std::string cardemu = bench::built(argv[0], "cardemu");

    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    if (cards < 1) {
        fprintf(stderr, "bench_dcqcn: no card\n");
        return 1;
    }
    for (int i = 0; i < cards; i++) {
        if (bench::run_status({cardemu, "ctl", "set", std::to_string(i), "config_preference", "2"}) != 0) {
            fprintf(stderr, "bench_dcqcn: cardemu ctl set %d config_preference failed\n", i);
            return 1;
        }
    }
    std::vector<bench::prog_s> progs = {
        {"tarvok show card device", {tarvok, "show", "card", "device"}},
        {"tarvok show dcqcn -j", {tarvok, "show", "dcqcn", "-j"}, 3.0},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_dcqcn")) return 1;
    printf("%d emulated cards, configuration preference 2 (profiles on the card)\n", cards);
    return bench::report_ratios(progs) ? 0 : 2;
}
