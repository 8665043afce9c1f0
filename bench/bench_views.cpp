// The slow views against the emulator with 16 cards, each beside `tarvok
// show card -j` in the same run: the firmware version views (five partition
// metadata files a card), the host software view (drivers, monitor, trace
// tool), the queue-pair views (15 active pairs a card), the pipeline's cache
// counters and anomaly scan, DCQCN (profiles kept on the cards), QoS, the
// LIF counters and the SerDes PMA registers. The programs run in turn, round
// after round, and each ratio is taken per round (so both sides meet the same
// load); the median counts.
//
//   bench_views [-r ROUNDS] [VIEW...]
//
// runs only the views named (BENCH_VIEWS, blank- or comma-separated, when no
// view is named; all by default); `bench_views -l` lists them. The emulator
// state is the same whichever views run, so a view's figure does not depend
// on the others chosen. BENCH_TARVOK names another tarvok to time in place
// of the build's; BENCH_TARVOK_BEFORE one to time as well, in the same rounds
// (an older build: its figures beside today's, under the same load; they set
// no target).
//
// Targets (multiples of show card -j): the version, firmware and host
// software views 3x, the pipeline anomaly scan 10x, the others 1.5x.
//
// With the host software view comes its floor: the programs the view waits
// for (the drivers' modinfo, the monitor's jq, `which zelkar` and then
// `sudo -i zelkar --version`), started all at once and waited for as the
// view starts them, without tarvok (bench_views --host-software-children).
//
// With the anomaly scan comes its floor: the same scan of only the two scopes
// whose queries run in a forked child per card (packet buffer and
// interrupts): what those children cost on their own.
//
// With the views whose work on a card is messages alone (DCQCN, QoS) comes
// their floor: the card requests one run of the view sends, as the emulator
// logged them, sent again by a bare program (bench_views --card-requests
// FILE: a thread a card, the connections and the requests in the view's
// order, no selection, no output), and the same for show card -j. The floor
// of a round is show card -j with its own requests' time swapped for the
// view's: (show card -j + view's requests - show card -j's requests) / show
// card -j, what the view would cost if tarvok spent nothing on the cards but
// show card -j's work and the messages themselves.
// Run it inside the sandbox (make bench).
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_emu.h"
#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc.h"

namespace {

constexpr int k_rounds = 20;

struct view_s {
    const char* name;  // how it is chosen on the command line
    std::vector<std::string> words;
    double target;
    bool requests_floor = false;  // its card work is messages alone: its floor is timed too
};

const std::vector<view_s> k_views = {
    {"version-firmware", {"show", "version", "firmware", "-j"}, 3},
    {"firmware", {"show", "firmware"}, 3},
    {"host-software", {"show", "version", "host-software", "-j"}, 3},
    {"queue-pair", {"show", "rdma", "queue-pair", "-j"}, 1.5},
    {"cache", {"show", "pipeline", "internal", "statistics", "cache"}, 1.5},
    {"dcqcn", {"show", "dcqcn", "-j"}, 1.5, true},
    {"qos", {"show", "qos", "-j"}, 1.5, true},
    {"lif-statistics", {"show", "lif", "statistics", "-j"}, 1.5},
    {"queue-pair-statistics", {"show", "rdma", "queue-pair", "statistics", "-j"}, 1.5},
    {"pma-debug", {"show", "port", "internal", "serdes", "pma-debug"}, 1.5},
    {"anomalies", {"show", "pipeline", "internal", "anomalies", "-j"}, 10},
};

const view_s* view_find(const std::string& name) {
    for (const view_s& v : k_views) {
        if (name == v.name) return &v;
    }
    return nullptr;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The views asked for, in the table's order; false after a message on an
// unknown name.
bool views_chosen(const std::vector<std::string>& names, std::vector<const view_s*>* chosen) {
    for (const std::string& n : names) {
        if (!view_find(n)) {
            fprintf(stderr, "bench_views: no view %s (bench_views -l lists them)\n", n.c_str());
            return false;
        }
    }
    for (const view_s& v : k_views) {
        bool wanted = names.empty();
        for (const std::string& n : names) wanted = wanted || n == v.name;
        if (wanted) chosen->push_back(&v);
    }
    return true;
}

std::vector<std::string> env_names() {
    std::vector<std::string> names;
    const char* env = getenv("BENCH_VIEWS");
    std::string word;
    for (const char* p = env ? env : ""; ; p++) {
        if (*p == '\0' || *p == ' ' || *p == ',') {
            if (!word.empty()) names.push_back(word);
            word.clear();
            if (*p == '\0') break;
        } else {
            word += *p;
        }
    }
    return names;
}

// Queue pairs, DCQCN profiles on the cards and the host's installation
// metadata; the partition metadata and the anomalies the scan finds are the
// emulator's own.
bool emu_state(int cards) {
    if (!bench::dcqcn_profiles_on_cards(cards) || !bench::host_install_metadata()) return false;
    for (int i = 0; i < cards; i++) {
        if (!bench::rdma_pairs_active(i)) return false;
    }
    return true;
}

// The host software view's programs, as it starts them: every one at once,
// the trace tool's version once `which` has found it. 0 when all ended.
int host_software_children() {
    const char* filter =
        "[(.modules.flavors // {})[] | (.enabled // {})[\"velnor-monitor\"] // empty] | first // empty | select(.)";
    const pid_t which = bench::spawn_quiet({"which", "zelkar"});
    std::vector<pid_t> pids;
    pids.push_back(bench::spawn_quiet({"jq", "-r", "-M", filter, "/etc/korvex/nic_install_metadata.json"}));
    for (const char* module : {"grell_ipc", "kvd_fwctl", "kvd_core", "kvd_vfio_pci", "lumiq"}) {
        pids.push_back(bench::spawn_quiet({"modinfo", "-F", "version", module}));
    }
    int ws = 0;
    if (which < 0 || waitpid(which, &ws, 0) != which) return 1;
    if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0) pids.push_back(bench::spawn_quiet({"sudo", "-i", "zelkar", "--version"}));
    int failed = 0;
    for (const pid_t pid : pids) failed += pid < 0 || waitpid(pid, &ws, 0) != pid;
    return failed ? 1 : 0;
}

// One card request as the emulator's log shows it.
struct logged_req_s {
    uint32_t endpoint = 0;
    uint32_t opcode = 0;
    std::vector<uint8_t> data;
    bool opens = false;  // the first of its connection (tag 0)
};

// The requests of a request log (cardemu ctl log) by card, in order; false
// when a line is not a request on a card's IPC node.
bool requests_read(const char* file, std::map<int, std::vector<logged_req_s>>* by_card) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        int card = -1;
        char transport[8] = "";
        unsigned endpoint = 0, opcode = 0, scope = 0, tag = 0;
        size_t len = 0;
        if (sscanf(line.c_str(), "card=%d %7s ep=%u op=%x scope=%u tag=%u len=%zu", &card, transport, &endpoint,
                   &opcode, &scope, &tag, &len) != 7 ||
            strcmp(transport, "grell") != 0) {
            return false;
        }
        const size_t at = line.rfind(" data=");
        if (at == std::string::npos || line.size() - at - 6 != 2 * len) return false;
        logged_req_s req{endpoint, opcode, {}, tag == 0};
        const char* hex = line.c_str() + at + 6;
        if (strspn(hex, "0123456789abcdefABCDEF") != 2 * len) return false;
        for (size_t i = 0; i < len; i++) {
            const char byte[3] = {hex[2 * i], hex[2 * i + 1], '\0'};
            req.data.push_back(static_cast<uint8_t>(strtoul(byte, nullptr, 16)));
        }
        (*by_card)[card].push_back(std::move(req));
    }
    return !by_card->empty();
}

// The requests of the log in file sent again: a thread a card, each on the
// card's IPC node, a new connection where the view opened one. 0 when every
// request had its reply.
int card_requests(const char* file) {
    std::map<int, std::vector<logged_req_s>> by_card;
    if (!requests_read(file, &by_card)) {
        fprintf(stderr, "bench_views: %s is not a log of card requests\n", file);
        return 1;
    }
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (const auto& [card, reqs] : by_card) {
        threads.emplace_back([&failed, card = card, &reqs = reqs] {
            const std::string node = "/dev/grellipcdev" + std::to_string(card);
            std::vector<uint8_t> reply(64 * 1024);
            const iovec rsp{reply.data(), reply.size()};
            nic_ipc_handle_s h;
            bool open = false;
            for (const logged_req_s& r : reqs) {
                if (open && r.opens) {
                    nic_grell_ipc_close(&h);
                    open = false;
                }
                if (!open && nic_grell_ipc_open(&h, node.c_str()) != 0) {
                    failed++;
                    return;
                }
                open = true;
                uint32_t err = 0;
                if (nic_grell_ipc_xfer(&h, r.endpoint, r.opcode, r.data.data(), r.data.size(), &rsp, 1, &err) < 0) {
                    failed++;
                }
            }
            if (open) nic_grell_ipc_close(&h);
        });
    }
    for (std::thread& t : threads) t.join();
    return failed ? 1 : 0;
}

// The card requests of one run of argv, as the emulator logged them, into
// file; false when the run or the log failed.
bool requests_capture(const std::vector<std::string>& argv, const std::string& file) {
    return bench::emu_ctl({"log", "clear"}) && bench::run_status(argv) == 0 &&
           bench::run_status({"cardemu", "ctl", "log"}, file.c_str()) == 0;
}

// Bytes a program prints on stdout in one run; -1 when it failed.
long long out_bytes(const std::vector<std::string>& argv) {
    const char* file = "/tmp/bench_views.out";
    struct stat st {};
    const bool ok = bench::run_status(argv, file) == 0 && stat(file, &st) == 0;
    unlink(file);
    return ok ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = k_rounds;
    std::vector<std::string> names;
    if (argc == 2 && !strcmp(argv[1], "--host-software-children")) return host_software_children();
    if (argc == 3 && !strcmp(argv[1], "--card-requests")) return card_requests(argv[2]);
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-l")) {
            for (const view_s& v : k_views) printf("%-24s tarvok %s\n", v.name, joined(v.words).c_str());
            return 0;
        }
        if (!strcmp(argv[i], "-r") && i + 1 < argc) {
            rounds = atoi(argv[++i]);
            if (rounds < 1) {
                fprintf(stderr, "bench_views: -r takes a number of rounds, 1 or more\n");
                return 1;
            }
            continue;
        }
        names.push_back(argv[i]);
    }
    if (names.empty()) names = env_names();
    std::vector<const view_s*> chosen;
    if (!views_chosen(names, &chosen)) return 1;

    const char* other = getenv("BENCH_TARVOK");
    const std::string tarvok = other && *other ? other : bench::built(argv[0], "tarvok");
    const int cards = bench::emu_cards();
    if (cards < 1 || !emu_state(cards)) {
        fprintf(stderr, "bench_views: cannot set up the emulated cards\n");
        return 1;
    }

    const char* before = getenv("BENCH_TARVOK_BEFORE");
    std::vector<std::string> labels;  // prog_s keeps a pointer to its label
    labels.reserve(2 * (chosen.size() + 1));
    std::vector<bench::prog_s> progs;
    // The views of one tarvok, its show card -j first; their targets when
    // they count.
    auto add = [&](const std::string& bin, const std::string& prefix, bool targets) {
        const size_t base = progs.size();
        labels.push_back(prefix + "tarvok show card -j");
        progs.push_back({labels.back().c_str(), {bin, "show", "card", "-j"}});
        for (const view_s* v : chosen) {
            std::vector<std::string> argv_view = {bin};
            argv_view.insert(argv_view.end(), v->words.begin(), v->words.end());
            labels.push_back(prefix + joined(v->words));
            progs.push_back({labels.back().c_str(), argv_view, targets ? v->target : 0, base});
        }
    };
    add(tarvok, "", true);
    const size_t befores = progs.size();
    if (before && *before) add(before, "before: ", false);
    // Timed in the same rounds, beside the first show card -j.
    const auto is_chosen = [&](const char* name) {
        return std::find(chosen.begin(), chosen.end(), view_find(name)) != chosen.end();
    };
    if (is_chosen("host-software")) {
        progs.push_back({"floor: host-software children", {argv[0], "--host-software-children"}});
    }
    if (is_chosen("anomalies")) {
        std::vector<std::string> forked = {tarvok};
        const std::vector<std::string>& words = view_find("anomalies")->words;
        forked.insert(forked.end(), words.begin(), words.end());
        forked.insert(forked.end(), {"--packet-buffer", "--interrupts"});
        progs.push_back({"floor: anomalies, the forked scopes alone", forked});
    }
    // The card requests of show card -j and of each view that has a floor by
    // them, each sent again by this program (prog index of the view, of its
    // requests).
    std::vector<std::pair<size_t, size_t>> request_floors;
    size_t card_requests_at = 0;
    // The logs go in a folder of this run's own, made afresh: no name in
    // /tmp that another program could have put a link or a FIFO at.
    std::string logs;
    std::vector<std::string> log_files;
    const auto logs_remove = [&] {
        for (const std::string& f : log_files) unlink(f.c_str());
        if (!logs.empty()) rmdir(logs.c_str());
    };
    for (size_t i = 0; i < chosen.size(); i++) {
        if (!chosen[i]->requests_floor) continue;
        const auto timed = [&](const std::vector<std::string>& view_argv, const std::string& name) {
            if (logs.empty()) {
                char dir[] = "/tmp/bench_views.XXXXXX";
                if (!mkdtemp(dir)) {
                    perror("bench_views: mkdtemp");
                    return false;
                }
                logs = dir;
            }
            const std::string file = logs + "/requests." + name;
            log_files.push_back(file);
            if (!requests_capture(view_argv, file)) {
                fprintf(stderr, "bench_views: cannot log the card requests of %s\n", name.c_str());
                return false;
            }
            labels.push_back("requests: " + name);
            progs.push_back({labels.back().c_str(), {argv[0], "--card-requests", file}});
            return true;
        };
        const bool card_logged = card_requests_at != 0 || timed(progs[0].argv, "card");
        if (card_logged && card_requests_at == 0) card_requests_at = progs.size() - 1;
        if (!card_logged || !timed(progs[1 + i].argv, chosen[i]->name)) {
            logs_remove();
            return 1;
        }
        request_floors.push_back({1 + i, progs.size() - 1});
    }
    const bool ran = bench::run_interleaved(progs, rounds, "bench_views");
    logs_remove();
    if (!ran) return 1;

    printf("%s over %d emulated cards", tarvok.c_str(), cards);
    if (before && *before) printf("; before: %s", before);
    printf("\n%-64s %12s\n", "stdout of one run", "bytes");
    for (size_t i = 0; i < befores; i++) printf("  %-62s %12lld\n", progs[i].label, out_bytes(progs[i].argv));
    printf("\n");
    const bool met = bench::report_ratios(progs);
    for (size_t i = befores; i < progs.size(); i++) {
        const bench::prog_s& p = progs[i];
        if (i == befores && before && *before) continue;  // the older show card -j itself
        bench::ratio_line(std::string(p.label) + " / show card -j", bench::ratios(p.wall, progs[p.base].wall), 0);
    }
    for (const auto& [view, requests] : request_floors) {
        const std::vector<double>& card = progs[0].wall;
        const std::vector<double>& card_reqs = progs[card_requests_at].wall;
        const std::vector<double>& reqs = progs[requests].wall;
        std::vector<double> per_round;
        for (size_t r = 0; r < card.size(); r++) {
            if (card[r] > 0 && card_reqs[r] > 0 && reqs[r] > 0) {
                per_round.push_back((card[r] + reqs[r] - card_reqs[r]) / card[r]);
            }
        }
        bench::ratio_line(std::string("floor: ") + progs[view].label + " by its card requests", per_round, 0);
    }
    return met ? 0 : 2;
}
