// The GTA log capture against the emulator: wall time of `tarvok show port
// internal serdes gta-log` of one port whose ten sections hold 5,000 entries
// each (200 pages of 250 entries, 50,000 lines in the file) beside `tarvok
// show card -j` over the sandbox's cards in the same run. Each program runs
// many times, interleaved, and the median counts.
//
// Target: gta-log within 3x show card -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"

int main(int argc, char** argv) {
    constexpr int runs = 40;
    const std::string tarvok = bench::built(argv[0], "tarvok");
    std::string sections = "1";
    for (int s = 0; s < 10; s++) sections += " gta" + std::to_string(s) + "=5000";
    if (bench::run_status({"cardemu", "ctl", "set", "0", "mac", "02:00:00:00:00:01"}) != 0 ||
        bench::run_status({"cardemu", "ctl", "set", "0", "serdes", sections}) != 0) {
        fprintf(stderr, "bench_serdes_gta: could not seed card 0\n");
        return 1;
    }
    const std::string out = "/tmp/bench_serdes_gta.txt";

    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"gta-log, 10 sections of 5,000 entries",
         {tarvok, "show", "port", "internal", "serdes", "gta-log", "-p", "02000000-0001-4242-4242-000011010000", "-o",
          out},
         3},
    };
    if (!bench::run_interleaved(progs, runs, "bench_serdes_gta")) return 1;
    printf("%d runs each, interleaved; medians\n", runs);
    return bench::report_ratios(progs) ? 0 : 2;
}
