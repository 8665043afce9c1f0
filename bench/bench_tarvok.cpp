// tarvok's start-up and its per-card views, against the emulator with 16
// cards: wall time of `tarvok -V` (which builds the whole command tree) beside
// `devlink -V`, of `tarvok show card -j` and the other views over every card,
// and of one DEVICE_INFO round trip. Each program runs many times,
// interleaved, and the median counts.
//
// Targets: tarvok -V within 1.5x devlink -V; show card -j within 3x tarvok -V;
// show environment -j (six exchanges per card) within 1.5x show card -j;
// show card flash partition -j (the emulator's 21 partitions, 16 exchanges per
// card) within 2x show card -j; show card interrupts -j (a forked child per
// card that maps the card and scans the chip's 1269 interrupt status
// registers) within 3x show card -j; show qos -j (two ports per card, seven
// reads per port) within 2x show card -j; show card logs -o D of one card's 1 MiB
// console log in 1,000-byte chunks within 3x as many DEVICE_INFO round trips
// on one open channel; show card hardware-config (each card's store read on a
// channel of its own) within 2x show card -j.
// Run it inside the sandbox (make bench).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "cardmsg/card_channel.h"
#include "cardmsg/jvx_device_msg.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/pci_ids.h"

namespace {

constexpr int k_runs = 150;
constexpr int k_round_trips = 2000;

using bench::clock_s;
using bench::median;
using bench::run_once;

// One DEVICE_INFO exchange on the first card: on a channel kept open, and
// with the channel opened and closed around it as every worker does.
struct rtt_s {
    double exchange = -1;
    double open_exchange_close = -1;
};

rtt_s round_trip_medians(const char* bdf) {
    rtt_s r;
    std::vector<double> kept, fresh;
    card_channel_s open_ch;
    if (card_channel_open(&open_ch, bdf) < 0) return r;
    for (int i = 0; i < k_round_trips; i++) {
        device_info_get_rsp_s rsp{};
        auto t0 = clock_s::now();
        card_msg_result_s x = card_msg_exchange(&open_ch, k_device_info_get_msg, &rsp);
        kept.push_back(std::chrono::duration<double>(clock_s::now() - t0).count());
        if (!x.ok()) break;

        t0 = clock_s::now();
        {
            card_channel_s ch;
            if (card_channel_open(&ch, bdf) < 0) break;
            x = card_msg_exchange(&ch, k_device_info_get_msg, &rsp);
        }
        fresh.push_back(std::chrono::duration<double>(clock_s::now() - t0).count());
        if (!x.ok()) break;
    }
    if (kept.size() == static_cast<size_t>(k_round_trips)) r.exchange = median(kept);
    if (fresh.size() == static_cast<size_t>(k_round_trips)) r.open_exchange_close = median(fresh);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const char* build = getenv("TARVOK_BUILD_DIR");
    const std::string dir = build ? build : std::filesystem::path(argv[0]).parent_path().string();
    const std::string tarvok = dir + "/tarvok";

    std::vector<bench::prog_s> progs = {
        {"devlink -V", {"devlink", "-V"}},
        {"tarvok -V", {tarvok, "-V"}},
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}},
        {"tarvok show environment -j", {tarvok, "show", "environment", "-j"}},
        {"tarvok show card flash partition -j", {tarvok, "show", "card", "flash", "partition", "-j"}},
        {"tarvok show card interrupts -j", {tarvok, "show", "card", "interrupts", "-j"}},
        {"tarvok show qos -j", {tarvok, "show", "qos", "-j"}},
    };
    // Card 0's console log: 1 MiB in chunks of 1,000 bytes.
    constexpr size_t k_log_bytes = 1 << 20, k_log_chunk = 1000;
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    if (cards < 1 ||
        run_once({dir + "/cardemu", "ctl", "set", "0", "log_console_fill", std::to_string(k_log_bytes)}) < 0 ||
        run_once({dir + "/cardemu", "ctl", "set", "0", "log_chunk", std::to_string(k_log_chunk)}) < 0) {
        fprintf(stderr, "bench_tarvok: cannot set up card 0's log\n");
        return 1;
    }
    const std::string log_dir = "/tmp/bench_logs";
    progs.push_back({"tarvok show card hardware-config", {tarvok, "show", "card", "hardware-config"}});
    progs.push_back({"tarvok show card logs -b B -o D", {tarvok, "show", "card", "logs", "-b", slots[0], "-o", log_dir}});
    if (!bench::run_interleaved(progs, k_runs, "bench_tarvok")) return 1;
    std::filesystem::remove_all(log_dir);

    const rtt_s rtt = cards > 0 ? round_trip_medians(slots[0]) : rtt_s{};

    printf("%d runs each, interleaved; %d emulated cards; medians\n", k_runs, cards);
    for (const auto& p : progs) printf("%-36s %9.3f ms\n", p.label, median(p.wall) * 1e3);
    printf("%-36s %9.1f us\n", "one DEVICE_INFO exchange", rtt.exchange * 1e6);
    printf("%-36s %9.1f us  (open, exchange, close)\n", "", rtt.open_exchange_close * 1e6);
    const double v = median(progs[1].wall), d = median(progs[0].wall), s = median(progs[2].wall);
    const double env = median(progs[3].wall), part = median(progs[4].wall), intr = median(progs[5].wall);
    const bool ok_v = v <= 1.5 * d, ok_s = s <= 3 * v, ok_env = env <= 1.5 * s, ok_part = part <= 2 * s;
    const double qos = median(progs[6].wall);
    const bool ok_intr = intr <= 3 * s, ok_qos = qos <= 2 * s;
    printf("tarvok -V / devlink -V                 %5.2f (target <= 1.50) %s\n", v / d, ok_v ? "met" : "MISSED");
    printf("show card -j / tarvok -V               %5.2f (target <= 3.00) %s\n", s / v, ok_s ? "met" : "MISSED");
    printf("show environment -j / show card -j     %5.2f (target <= 1.50) %s\n", env / s, ok_env ? "met" : "MISSED");
    printf("flash partition -j / show card -j      %5.2f (target <= 2.00) %s\n", part / s, ok_part ? "met" : "MISSED");
    printf("card interrupts -j / show card -j      %5.2f (target <= 3.00) %s\n", intr / s, ok_intr ? "met" : "MISSED");
    printf("show qos -j / show card -j             %5.2f (target <= 2.00) %s\n", qos / s, ok_qos ? "met" : "MISSED");
    // As many exchanges as the log takes, each a DEVICE_INFO on an open channel.
    const double log_trips = static_cast<double>((k_log_bytes + k_log_chunk - 1) / k_log_chunk) * rtt.exchange;
    const double hwcfg = median(progs[7].wall), logs = median(progs[8].wall);
    const bool ok_hwcfg = hwcfg <= 2 * s;
    const bool ok_logs = rtt.exchange > 0 && logs <= 3 * log_trips;
    printf("hardware-config / show card -j         %5.2f (target <= 2.00) %s\n", hwcfg / s,
           ok_hwcfg ? "met" : "MISSED");
    printf("%-36s %9.3f ms\n", "as many DEVICE_INFO round trips", log_trips * 1e3);
    printf("show card logs / those round trips     %5.2f (target <= 3.00) %s\n", logs / log_trips,
           ok_logs ? "met" : "MISSED");
    for (const auto& p : progs) {
        if (std::count(p.wall.begin(), p.wall.end(), -1.0)) printf("%s failed in some runs\n", p.label);
    }
    return ok_v && ok_s && ok_env && ok_part && ok_intr && ok_qos && ok_hwcfg && ok_logs ? 0 : 2;
}
