// The next boot image selection against the emulator with 16 cards: wall time
// of `tarvok debug update firmware -n fw-b` (each card's lock taken, the
// firmware engine set up and the boot target set) beside `tarvok show card
// -j` in the same run. Each program runs many times, interleaved, and the
// median counts.
//
// Target: debug update firmware within 4x show card -j.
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
        {"debug update firmware -n fw-b", {tarvok, "debug", "update", "firmware", "-n", "fw-b"}, 4},
    };
    if (!bench::run_interleaved(progs, runs, "bench_debug_update_firmware")) return 1;
    printf("%d runs each, interleaved; medians\n", runs);
    return bench::report_ratios(progs) ? 0 : 2;
}
