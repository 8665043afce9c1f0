// show lif -j against the emulator with 16 cards of three LIFs each: wall
// time beside `tarvok show card -j` in the same run. Each program runs many
// times, interleaved, and the median counts.
//
// Target: show lif -j within 2x show card -j.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_runs = 100;

}  // namespace

int main(int argc, char** argv) {
    const char* build = getenv("TARVOK_BUILD_DIR");
    const std::string dir = build ? build : std::filesystem::path(argv[0]).parent_path().string();
    const std::string tarvok = dir + "/tarvok";

    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"tarvok show lif -j", {tarvok, "show", "lif", "-j"}, 2},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_lif")) return 1;
    printf("%d emulated cards of 3 LIFs\n", cards);
    return bench::report_ratios(progs) ? 0 : 2;
}
