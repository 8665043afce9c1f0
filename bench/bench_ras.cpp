// show card internal ras block -j of one card whose catalogue holds 16
// blocks of 8 sub-blocks (277 exchanges: 17 GET_NEXT_BLOCK, 128
// GET_NEXT_SUB_BLOCK, 128 GET_SUB_BLOCK_PROPS, 4 GET_TYPE_MAP) beside as many
// DEVICE_INFO round trips on one open channel, the two timed in turn, round
// after round; the ratio per round, its median within 3x.
// Run it inside the sandbox (make bench).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "cardmsg/jvx_device_msg.h"
#include "nic_ipc/card_channel.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_rounds = 40;
constexpr int k_blocks = 16;
constexpr int k_subs = 8;
constexpr size_t k_exchanges = (k_blocks + 1) + 2 * k_blocks * k_subs + 4;

using bench::clock_s;
using bench::run_once;

// Seconds of n DEVICE_INFO exchanges in turn on the open channel ch; -1
// when one failed.
double round_trips(card_channel_s* ch, size_t n) {
    const auto t0 = clock_s::now();
    for (size_t i = 0; i < n; i++) {
        device_info_get_rsp_s rsp{};
        if (!card_msg_exchange(ch, k_device_info_get_msg, &rsp).ok()) return -1;
    }
    return std::chrono::duration<double>(clock_s::now() - t0).count();
}

// The emulator's catalogue text: every sub-block with two methods and an
// address window, the maps full.
std::string catalogue_text() {
    std::string t;
    for (int kind = 0; kind < 4; kind++) {
        for (int id = 0; id < 8; id++) t += "map " + std::to_string(kind) + " " + std::to_string(id) + " name" + std::to_string(id) + "\n";
    }
    for (int b = 0; b < k_blocks; b++) {
        t += "block " + std::to_string(0x100 * (b + 1)) + " block" + std::to_string(b) + " 1\n";
        for (int s = 0; s < k_subs; s++) {
            t += "sub " + std::to_string(0x100 * (b + 1) + s + 1) + " sub" + std::to_string(s) + " 1 0x6\n";
            t += "method 1 1 0x1000 0x1fff 0x40\nmethod 2 2 0 0 0\nerrtype 1 ecc\nerrtype 2 parity\n";
        }
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tarvok = bench::built(argv[0], "tarvok");
    const std::string cardemu = bench::built(argv[0], "cardemu");
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const std::string fixture = "/tmp/bench_ras_catalogue.txt";
    std::ofstream(fixture) << catalogue_text();
    if (nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS) < 1 ||
        run_once({cardemu, "ctl", "set", "0", "ras_catalogue", fixture}) < 0) {
        fprintf(stderr, "bench_ras: cannot set up card 0's catalogue\n");
        return 1;
    }
    card_channel_s ch;
    if (card_channel_open(&ch, slots[0]) < 0) {
        fprintf(stderr, "bench_ras: cannot open card 0's channel\n");
        return 1;
    }
    const std::vector<std::string> block = {tarvok, "show", "card", "internal", "ras", "block", "-j", "-b", slots[0]};
    std::vector<double> views, trips;
    for (int i = 0; i < k_rounds; i++) {
        views.push_back(run_once(block));
        trips.push_back(round_trips(&ch, k_exchanges));
    }
    printf("show card internal ras block -j of %d blocks of %d sub-blocks, %d rounds (load %s)\n", k_blocks, k_subs,
           k_rounds, bench::loadavg().c_str());
    printf("%-62s %9s %9s %9s\n", "wall time (ms)", "min", "median", "max");
    const bench::spread_s v = bench::spread(views), t = bench::spread(trips);
    printf("%-62s %9.3f %9.3f %9.3f\n", "tarvok show card internal ras block -j -b B", v.min * 1e3, v.median * 1e3,
           v.max * 1e3);
    char label[80];
    snprintf(label, sizeof(label), "%zu DEVICE_INFO round trips, one open channel", k_exchanges);
    printf("%-62s %9.3f %9.3f %9.3f\n", label, t.min * 1e3, t.median * 1e3, t.max * 1e3);
    if (v.median == 0) printf("tarvok show card internal ras block failed in every run\n");
    const bool ok = bench::ratio_line("ras block -j / those round trips", bench::ratios(views, trips), 3);
    return ok ? 0 : 2;
}
