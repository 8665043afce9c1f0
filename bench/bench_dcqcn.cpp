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

#include "bench/bench_emu.h"
#include "bench/bench_util.h"

namespace {

constexpr int k_runs = 5;

}  // namespace

int main(int argc, char** argv) {
    const std::string tarvok = bench::built(argv[0], "tarvok");
    const int cards = bench::emu_cards();
    if (cards < 1) {
        fprintf(stderr, "bench_dcqcn: no card\n");
        return 1;
    }
    if (!bench::dcqcn_profiles_on_cards(cards)) {
        fprintf(stderr, "bench_dcqcn: cardemu ctl set config_preference failed\n");
        return 1;
    }
    std::vector<bench::prog_s> progs = {
        {"tarvok show card device", {tarvok, "show", "card", "device"}},
        {"tarvok show dcqcn -j", {tarvok, "show", "dcqcn", "-j"}, 3.0},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_dcqcn")) return 1;
    printf("%d emulated cards, configuration preference 2 (profiles on the card)\n", cards);
    return bench::report_ratios(progs) ? 0 : 2;
}
