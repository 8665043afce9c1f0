// The port views against the emulator with 16 cards of 11 ports each: wall
// time of each view beside `tarvok show card -j` in the same run. Each
// program runs many times, interleaved, and the median counts.
//
// Targets: show port -j, and show port -j -p naming one port per card, each
// within 2x show card -j; show port statistics -j within 2.5x; show card
// flash partition -j (16 exchanges a card) within 2x; show port internal
// serdes pma-debug (88 exchanges a card: 8 lanes of 11 ports) within 8x.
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
constexpr int k_ports = 11;

using bench::median;
using bench::run_once;

bool ctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"cardemu", "ctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_once(argv) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* build = getenv("TARVOK_BUILD_DIR");
    const std::string dir = build ? build : std::filesystem::path(argv[0]).parent_path().string();
    const std::string tarvok = dir + "/tarvok";

    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    // Every card with 11 ports and a FRU MAC that makes its port UUIDs known.
    std::string named;
    for (int i = 0; i < cards; i++) {
        char mac[32], port[64];
        snprintf(mac, sizeof(mac), "02:00:00:00:00:%02x", static_cast<unsigned>(i + 1) & 0xff);
        snprintf(port, sizeof(port), "02000000-00%02x-4242-4242-0000110%x0000", static_cast<unsigned>(i + 1) & 0xff,
                 static_cast<unsigned>(1 + i % k_ports));
        if (!ctl({"set", std::to_string(i), "mac", mac}) ||
            !ctl({"set", std::to_string(i), "port_count", std::to_string(k_ports)})) {
            fprintf(stderr, "bench_port: cardemu ctl failed\n");
            return 1;
        }
        if (!named.empty()) named += ',';
        named += port;
    }

    std::vector<bench::prog_s> progs = {
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"tarvok show port -j", {tarvok, "show", "port", "-j"}, 2},
        {"tarvok show port -j -p (1 per card)", {tarvok, "show", "port", "-j", "-p", named}, 2},
        {"tarvok show port statistics -j", {tarvok, "show", "port", "statistics", "-j"}, 2.5},
        {"tarvok show card flash partition -j", {tarvok, "show", "card", "flash", "partition", "-j"}, 2},
        {"tarvok show port internal serdes pma-debug", {tarvok, "show", "port", "internal", "serdes", "pma-debug"}, 8},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_port")) return 1;
    printf("%d emulated cards of %d ports\n", cards, k_ports);
    return bench::report_ratios(progs) ? 0 : 2;
}
