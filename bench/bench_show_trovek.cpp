// show trovek against the emulator with 16 cards: wall time of a bundle of
// every card beside a bundle of one card, in the same run, with a card
// command file of one task that sleeps 1 s (the host's runs one empty
// task). The card collectors run side by side, so 16 cards cost about what
// one does, plus the pack. Each program runs many times, interleaved, and
// the median counts.
//
// Target: 16 cards within 1.5x one card.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_runs = 5;

std::string cmd_file(const std::string& task, const std::string& name = "base") {
    return R"({ "tasks": [ { "cmd": ")" + task + R"(", "name": ")" + name + R"(" } ], "cores": [], "logs": [] })";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tarvok = bench::built(argv[0], "tarvok");
    const std::string dir = "/tmp/bench_show_trovek";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/conf");
    std::ofstream(dir + "/conf/trovek_base.json") << cmd_file("sleep 1");
    std::ofstream(dir + "/conf/trovek_pipeline.json") << cmd_file("true", "pipeline");
    std::ofstream(dir + "/conf/trovek_host.json") << cmd_file("true", "host");
    setenv("CONFIG_PATH", (dir + "/conf").c_str(), 1);

    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    if (cards < 1) {
        fprintf(stderr, "bench_show_trovek: no card\n");
        return 1;
    }
    std::vector<bench::prog_s> progs = {
        {"show trovek, one card", {tarvok, "show", "trovek", "-o", dir + "/one", "-b", slots[0]}},
        {"show trovek, every card", {tarvok, "show", "trovek", "-o", dir + "/all"}, 1.5},
    };
    const bool ran = bench::run_interleaved(progs, k_runs, "bench_show_trovek");
    std::filesystem::remove_all(dir);
    if (!ran) return 1;
    printf("%d runs each, interleaved; %d emulated cards; medians\n", k_runs, cards);
    return bench::report_ratios(progs) ? 0 : 2;
}
