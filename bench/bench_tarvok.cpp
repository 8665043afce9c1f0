// tarvok's start-up and its per-card views, against the emulator with 16
// cards: wall time of `tarvok -V` (the root and the verbs of the command tree;
// the rest is built only for a command line that reaches it) beside `ip -V`
// and `devlink -V`, with its page faults and its heap; of `tarvok show card -j`
// and the other views over every card; and of one DEVICE_INFO round trip.
// Every program is started with posix_spawn, as a shell starts it; the
// programs run in turn, round after round, and each ratio is taken per round
// (so both sides meet the same load), printed with its min, median and max;
// the median counts. The heap is read from runs of its own. The request
// log then shows how many DEVICE_INFO messages one `show card -j` sends per
// card, without default-configuration lines and with them.
//
// Targets: tarvok -V within 1.15x ip -V and 1.2x devlink -V; show card -j
// within 2x tarvok -V; show environment -j (six exchanges per card) within
// 1.5x show card -j; show card flash partition -j (the emulator's 21
// partitions, 16 exchanges per card) within 2x show card -j; show card
// interrupts -j (a forked child per card that maps the card and scans the
// chip's 1269 interrupt status registers) within 3x show card -j; show qos -j
// (two ports per card, seven reads per port) within 2x show card -j; show card
// hardware-config (each card's store read on a channel of its own) within 2x
// show card -j; show card logs -o D of one card's 1 MiB console log in
// 1,000-byte chunks within 3x as many DEVICE_INFO round trips on one open
// channel, the two timed in turn, round after round; one DEVICE_INFO per
// card.
// Run it inside the sandbox (make bench).
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "cardmsg/jvx_device_msg.h"
#include "nic_ipc/card_channel.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/pci_ids.h"

namespace {

constexpr int k_runs = 150;
constexpr int k_round_trips = 2000;
constexpr int k_log_rounds = 40;
constexpr int k_heap_runs = 30;

using bench::clock_s;
using bench::median;
using bench::run_once;
using bench::run_status;

// DEVICE_INFO messages per card (card number -> count) in the emulator's
// request log of one run of argv.
std::map<int, int> device_info_per_card(const std::string& cardemu, const std::vector<std::string>& argv) {
    std::map<int, int> per_card;
    if (run_status({cardemu, "ctl", "log", "clear"}) != 0 || run_once(argv) < 0) return per_card;
    const std::string log = "/tmp/bench_tarvok.log";
    if (run_status({cardemu, "ctl", "log"}, log.c_str()) != 0) return per_card;
    std::ifstream f(log);
    char want[64];
    snprintf(want, sizeof(want), " ep=%u op=0x%x ", JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE);
    for (std::string line; std::getline(f, line);) {
        int card = -1;
        if (line.find(want) != std::string::npos && sscanf(line.c_str(), "card=%d", &card) == 1) per_card[card]++;
    }
    std::filesystem::remove(log);
    return per_card;
}

// "1 per card" when each of the cards got one, else the count per card.
std::string per_card_text(const std::map<int, int>& per_card, int cards, bool* one_each) {
    *one_each = static_cast<int>(per_card.size()) == cards;
    std::string text = "per card";
    for (const auto& [card, n] : per_card) {
        if (n != 1) *one_each = false;
        text += ' ';
        text += std::to_string(card);
        text += ':';
        text += std::to_string(n);
    }
    return *one_each ? std::string("1 per card") : text;
}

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

// show card logs of card 0's console log (bytes in chunks of chunk bytes)
// beside as many DEVICE_INFO round trips as the log has chunks, on one
// channel kept open, in the same round; rounds in turn. Prints both and
// their ratio per round; true when its median meets the target.
bool logs_against_round_trips(const std::vector<std::string>& argv, const char* bdf, size_t bytes, size_t chunk,
                              int rounds, double target) {
    card_channel_s ch;
    if (card_channel_open(&ch, bdf) < 0) {
        printf("show card logs: cannot open card 0's channel\n");
        return false;
    }
    const size_t chunks = (bytes + chunk - 1) / chunk;
    std::vector<double> logs, trips;
    for (int i = 0; i < rounds; i++) {
        logs.push_back(run_once(argv));
        trips.push_back(round_trips(&ch, chunks));
    }
    printf("\nshow card logs of a %zu-byte console log in %zu-byte chunks, %d rounds\n", bytes, chunk, rounds);
    printf("%-62s %9s %9s %9s\n", "wall time (ms)", "min", "median", "max");
    const bench::spread_s l = bench::spread(logs), t = bench::spread(trips);
    printf("%-62s %9.3f %9.3f %9.3f\n", "tarvok show card logs -b B -o D", l.min * 1e3, l.median * 1e3, l.max * 1e3);
    char label[80];
    snprintf(label, sizeof(label), "%zu DEVICE_INFO round trips, one open channel", chunks);
    printf("%-62s %9.3f %9.3f %9.3f\n", label, t.min * 1e3, t.median * 1e3, t.max * 1e3);
    if (std::count(logs.begin(), logs.end(), -1.0)) printf("tarvok show card logs failed in some runs\n");
    return bench::ratio_line("show card logs / those round trips", bench::ratios(logs, trips), target);
}

// Resident KiB of the [heap] mapping of argv at its exit (stdout and stderr
// to /dev/null): the program runs traced and is read while it stops on its
// way out. -1 when it could not be traced to its exit.
long heap_kib_at_exit(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    long kib = -1;
    int ws = 0;
    bool reaped = false;
    // The first stop is at exec; from there on, the stop on the way out, and
    // any other signal handed on.
    if (waitpid(pid, &ws, 0) != pid) return -1;
    reaped = !WIFSTOPPED(ws);
    if (!reaped && ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) == 0) {
        int signal = 0;
        while (ptrace(PTRACE_CONT, pid, nullptr, signal) == 0 && waitpid(pid, &ws, 0) == pid) {
            if (!WIFSTOPPED(ws)) {
                reaped = true;
                break;
            }
            signal = 0;
            if (ws >> 8 != (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
                signal = WSTOPSIG(ws) == SIGTRAP ? 0 : WSTOPSIG(ws);
                continue;
            }
            std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
            bool in_heap = false;
            kib = 0;
            for (std::string line; std::getline(smaps, line);) {
                if (line.find(" [heap]") != std::string::npos) {
                    in_heap = true;
                } else if (in_heap && line.starts_with("Rss:")) {
                    kib = std::stol(line.substr(4));
                    break;
                }
            }
        }
    }
    // Only a child not yet waited for: its pid is still ours.
    if (!reaped) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &ws, 0) == pid && !WIFEXITED(ws) && !WIFSIGNALED(ws)) {
        }
    }
    return kib;
}

// A spread of whole numbers, as one line beside the wall times.
void count_line(const char* label, const std::vector<double>& values, const char* unit) {
    const bench::spread_s s = bench::spread(values);
    printf("%-62s %9.0f %9.0f %9.0f  %s\n", label, s.min, s.median, s.max, unit);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tarvok = bench::built(argv[0], "tarvok");
    const std::string cardemu = bench::built(argv[0], "cardemu");

    enum { IP, DEVLINK, VERSION, CARD };
    std::vector<bench::prog_s> progs = {
        {"ip -V", {bench::host_tool("ip"), "-V"}},
        {"devlink -V", {bench::host_tool("devlink"), "-V"}},
        {"tarvok -V", {tarvok, "-V"}, 1.15, IP},
        {"tarvok show card -j", {tarvok, "show", "card", "-j"}, 2, VERSION},
        {"tarvok show environment -j", {tarvok, "show", "environment", "-j"}, 1.5, CARD},
        {"tarvok show card flash partition -j", {tarvok, "show", "card", "flash", "partition", "-j"}, 2, CARD},
        {"tarvok show card interrupts -j", {tarvok, "show", "card", "interrupts", "-j"}, 3, CARD},
        {"tarvok show qos -j", {tarvok, "show", "qos", "-j"}, 2, CARD},
        {"tarvok show card hardware-config", {tarvok, "show", "card", "hardware-config"}, 2, CARD},
    };
    // Card 0's console log: 1 MiB in chunks of 1,000 bytes.
    constexpr size_t k_log_bytes = 1 << 20, k_log_chunk = 1000;
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    if (cards < 1 ||
        run_once({cardemu, "ctl", "set", "0", "log_console_fill", std::to_string(k_log_bytes)}) < 0 ||
        run_once({cardemu, "ctl", "set", "0", "log_chunk", std::to_string(k_log_chunk)}) < 0) {
        fprintf(stderr, "bench_tarvok: cannot set up card 0's log\n");
        return 1;
    }
    if (!bench::run_interleaved(progs, k_runs, "bench_tarvok")) return 1;

    const rtt_s rtt = round_trip_medians(slots[0]);
    std::vector<double> heap;
    for (int i = 0; i < k_heap_runs; i++) heap.push_back(static_cast<double>(heap_kib_at_exit(progs[VERSION].argv)));

    printf("%d emulated cards\n", cards);
    bool ok = bench::report_ratios(progs);
    ok = bench::ratio_line("tarvok -V / devlink -V", bench::ratios(progs[VERSION].wall, progs[DEVLINK].wall), 1.2) &&
         ok;
    printf("\n%-62s %9s %9s %9s\n", "per run", "min", "median", "max");
    for (size_t p : {IP, DEVLINK, VERSION, CARD}) {
        count_line((std::string(progs[p].label) + ": page faults").c_str(), progs[p].faults, "");
    }
    count_line("tarvok -V: heap resident at exit", heap, "KiB");
    if (std::count(heap.begin(), heap.end(), -1.0)) printf("tarvok -V could not be traced to its exit\n");
    printf("%-62s %9.1f us\n", "one DEVICE_INFO exchange", rtt.exchange * 1e6);
    printf("%-62s %9.1f us  (open, exchange, close)\n", "", rtt.open_exchange_close * 1e6);

    const std::string log_dir = "/tmp/bench_logs";
    ok = logs_against_round_trips({tarvok, "show", "card", "logs", "-b", slots[0], "-o", log_dir}, slots[0],
                                  k_log_bytes, k_log_chunk, k_log_rounds, 3) &&
         ok;
    std::filesystem::remove_all(log_dir);
    printf("\n");

    // One DEVICE_INFO per card and run: without default-configuration lines,
    // and with them once they have been replayed for the card's generation
    // (the replay runs nested tarvok processes of its own, once).
    const std::vector<std::string>& show_card = progs[CARD].argv;
    bool one_plain = false, one_replay = false;
    const std::string plain = per_card_text(device_info_per_card(cardemu, show_card), cards, &one_plain);
    const char* conf = getenv("VELNOR_CONF_DIR");
    const std::string cfg = std::string(conf ? conf : "/etc/korvex/velnor/") + "/velnor_default_cfg.txt";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(cfg).parent_path(), ec);
    const bool had_cfg = std::filesystem::exists(cfg);
    if (!had_cfg) std::ofstream(cfg) << "tarvok show card time\n";
    run_once(show_card);  // the replay, once per card generation
    const std::string replayed = per_card_text(device_info_per_card(cardemu, show_card), cards, &one_replay);
    if (!had_cfg) std::filesystem::remove(cfg);
    printf("DEVICE_INFO in one show card -j: %s; with default-configuration lines: %s  %s\n", plain.c_str(),
           replayed.c_str(), one_plain && one_replay ? "met" : "MISSED");
    ok = ok && one_plain && one_replay;
    return ok ? 0 : 2;
}
