// The packet-buffer register views against the emulator with 16 cards: wall
// time of `tarvok show qos packet-buffer buffer-config` (160 rows per card)
// beside `tarvok show card -j` in the same run. Each program runs many times,
// interleaved, and the median counts.
//
// Target: buffer-config within 2x show card -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"

int main(int argc, char** argv) {
    constexpr int runs = 60;
    const std::string tarvok = bench::built(argv[0], "tarvok");

    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"show qos packet-buffer buffer-config", {tarvok, "show", "qos", "packet-buffer", "buffer-config"}, 2},
    };
    if (!bench::run_interleaved(progs, runs, "bench_qos_pb")) return 1;
    printf("%d runs each, interleaved; medians\n", runs);
    return bench::report_ratios(progs) ? 0 : 2;
}
