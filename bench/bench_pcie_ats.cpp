// The ATS entry view against the emulator with 16 cards of 1,200 entries
// each (20 pages a card): wall time of `tarvok show pcie ats entries` beside
// `tarvok show card -j` in the same run. Each program runs many times,
// interleaved, and the median counts.
//
// Target: show pcie ats entries within 3x show card -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"

int main(int argc, char** argv) {
    constexpr int runs = 40;
    constexpr int cards = 16;
    const std::string tarvok = bench::built(argv[0], "tarvok");
    for (int i = 0; i < cards; i++) {
        if (bench::run_status({"cardemu", "ctl", "set", std::to_string(i), "ats_entries", "1200"}) != 0) {
            fprintf(stderr, "bench_pcie_ats: could not seed card %d\n", i);
            return 1;
        }
    }

    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"show pcie ats entries", {tarvok, "show", "pcie", "ats", "entries"}, 3},
    };
    if (!bench::run_interleaved(progs, runs, "bench_pcie_ats")) return 1;
    printf("%d runs each, interleaved; medians\n", runs);
    return bench::report_ratios(progs) ? 0 : 2;
}
