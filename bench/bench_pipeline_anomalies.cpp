// The pipeline anomaly scan against the emulator with 16 cards: wall time of
// `tarvok show pipeline internal anomalies -j` over every card beside
// `tarvok show card -j` over the same cards, in the same run. Each card's
// scan forks two children (packet-buffer summary, interrupt tree), reads
// every port's counters and every LIF's, and analyses the RDMA queues of
// its LIFs. Each program runs many times, interleaved, and the median
// counts.
//
// Target: the scan within 20x show card -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace {

constexpr int k_runs = 30;

}  // namespace

int main(int argc, char** argv) {
    const char* build = getenv("TARVOK_BUILD_DIR");
    const std::string dir = build ? build : std::filesystem::path(argv[0]).parent_path().string();
    const std::string tarvok = dir + "/tarvok";

    std::vector<bench::prog_s> progs = {
        {"show card -j, every card", {tarvok, "show", "card", "-j"}},
        {"anomaly scan -j, every card", {tarvok, "show", "pipeline", "internal", "anomalies", "-j"}, 20},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_pipeline_anomalies")) return 1;
    printf("%d runs each, interleaved; medians\n", k_runs);
    return bench::report_ratios(progs) ? 0 : 2;
}
