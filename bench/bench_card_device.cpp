// show card device -j on one card of 256 host LIFs, each with its host
// interface (two addresses, a RoCE device), beside the 512 `ip -o addr show`
// runs the inventory needs for them, in the same run: the address look-ups
// are what the command's time is made of.
//
// Target: show card device -j within 1.5x the 512 ip runs.
// Run it inside the sandbox (make bench), which has a network namespace of
// its own.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_runs = 5;
constexpr int k_lifs = 256;

std::string ifname(int i) { return "bdev" + std::to_string(i); }

bool ok(const std::vector<std::string>& argv) {
    if (bench::run_status(argv) == 0) return true;
    fprintf(stderr, "bench_card_device: %s %s failed\n", argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tarvok = bench::built(argv[0], "tarvok");
    const std::string cardemu = bench::built(argv[0], "cardemu");
    const std::string ip = bench::host_tool("ip");

    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    if (nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS) < 1) {
        fprintf(stderr, "bench_card_device: no card\n");
        return 1;
    }
    const std::string bdf = slots[0];

    // Card 0's LIFs: its three renamed, the others added; the emulator makes
    // each one's host interface as the card's driver would. The first has a
    // RoCE device, which every interface of the function then shows.
    for (int i = 0; i < k_lifs; i++) {
        const std::string v4 = "10.9." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1) + "/16";
        const std::string v6 = "2001:db8::" + std::to_string(i + 1) + "/64";
        const std::string roce = i == 0 ? " roce=roce_bench0" : "";
        if (!ok({cardemu, "ctl", "set", "0", "lif",
                 std::to_string(i + 1) + " type=1 name=" + ifname(i) + " addr=" + v4 + "," + v6 + roce})) {
            return 1;
        }
    }

    std::string loop = "for n in";
    for (int i = 0; i < k_lifs; i++) loop += " " + ifname(i);
    loop += "; do " + ip + " -o -4 addr show dev $n; " + ip + " -o -6 addr show dev $n; done";
    std::vector<bench::prog_s> progs = {
        {"512 ip -o addr show", {"sh", "-c", loop}},
        {"tarvok show card device -j (one card)", {tarvok, "show", "card", "device", "-j", "-b", bdf}, 1.5},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_card_device")) return 1;
    printf("one emulated card of %d host LIFs, each with an interface of two addresses\n", k_lifs);
    return bench::report_ratios(progs) ? 0 : 2;
}
