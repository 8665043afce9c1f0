// The packet-buffer register views against the emulator with 16 cards: wall
// time of `tarvok show qos packet-buffer buffer-config` (160 rows per card)
// beside `tarvok show card -j` in the same run. Each program runs many times,
// interleaved, and the median counts.
//
// Target: buffer-config within 2x show card -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace {

constexpr int k_runs = 60;

}  // namespace

int main(int argc, char** argv) {
    const char* build = getenv("TARVOK_BUILD_DIR");
    const std::string dir = build ? build : std::filesystem::path(argv[0]).parent_path().string();
    const std::string tarvok = dir + "/tarvok";

    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"show qos packet-buffer buffer-config", {tarvok, "show", "qos", "packet-buffer", "buffer-config"}, 2},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_qos_pb")) return 1;
    printf("%d runs each, interleaved; medians\n", k_runs);
    return bench::report_ratios(progs, progs[0]) ? 0 : 2;
}
