// The firmware version view against the emulator with 16 cards: wall time
// of `tarvok show version firmware` (per card its running banks, the
// engine's version report and the board id, under the card's lock) beside
// `tarvok show card -j` in the same run. Each program runs many times,
// interleaved, and the median counts.
//
// Target: show version firmware within 4x show card -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"

int main(int argc, char** argv) {
    constexpr int runs = 30;
    const std::string tarvok = bench::built(argv[0], "tarvok");
    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"show version firmware", {tarvok, "show", "version", "firmware"}, 4},
    };
    if (!bench::run_interleaved(progs, runs, "bench_version")) return 1;
    printf("%d runs each, interleaved; medians\n", runs);
    return bench::report_ratios(progs) ? 0 : 2;
}
