// The pipelines' cache counters against the emulator with 16 cards: wall time
// of `tarvok show pipeline internal statistics cache` (every pipeline, every
// cache: 32 stages of register reads a card, each card's worker a thread of
// the one process) beside `tarvok show card -j` in the same run. Each program
// runs many times, interleaved, and the median counts.
//
// Target: the cache view within 4x show card -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"

int main(int argc, char** argv) {
    constexpr int runs = 40;
    const std::string tarvok = bench::built(argv[0], "tarvok");
    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"show pipeline internal statistics cache", {tarvok, "show", "pipeline", "internal", "statistics", "cache"}, 4},
    };
    if (!bench::run_interleaved(progs, runs, "bench_pipeline_cache")) return 1;
    printf("%d runs each, interleaved; medians\n", runs);
    return bench::report_ratios(progs) ? 0 : 2;
}
