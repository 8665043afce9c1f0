// debug execute against the emulator with 16 cards: wall time of a shell
// command that prints 256 KiB on every card beside the same command on one
// card, in the same run. Each card's worker polls its card's shell for the
// output, 488 bytes a reply. Each program runs many times, interleaved, and
// the median counts.
//
// Target: 16 cards within 2x one card.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_runs = 10;
constexpr const char* k_command = "dump 262144";

}  // namespace

int main(int argc, char** argv) {
    const char* build = getenv("TARVOK_BUILD_DIR");
    const std::string dir = build ? build : std::filesystem::path(argv[0]).parent_path().string();
    const std::string tarvok = dir + "/tarvok";

    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    if (cards < 1) {
        fprintf(stderr, "bench_debug_execute: no card\n");
        return 1;
    }
    std::vector<bench::prog_s> progs = {
        {"debug execute 256 KiB, one card", {tarvok, "debug", "execute", "-s", k_command, "-b", slots[0]}},
        {"debug execute 256 KiB, every card", {tarvok, "debug", "execute", "-s", k_command}, 2},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_debug_execute")) return 1;
    printf("%d runs each, interleaved; %d emulated cards; medians\n", k_runs, cards);
    return bench::report_ratios(progs) ? 0 : 2;
}
