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
// Run it inside the sandbox (make bench).
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_emu.h"
#include "bench/bench_util.h"

namespace {

constexpr int k_rounds = 20;

struct view_s {
    const char* name;  // how it is chosen on the command line
    std::vector<std::string> words;
    double target;
};

const std::vector<view_s> k_views = {
    {"version-firmware", {"show", "version", "firmware", "-j"}, 3},
    {"firmware", {"show", "firmware"}, 3},
    {"host-software", {"show", "version", "host-software", "-j"}, 3},
    {"queue-pair", {"show", "rdma", "queue-pair", "-j"}, 1.5},
    {"cache", {"show", "pipeline", "internal", "statistics", "cache"}, 1.5},
    {"dcqcn", {"show", "dcqcn", "-j"}, 1.5},
    {"qos", {"show", "qos", "-j"}, 1.5},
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
    const bool floor = std::find(chosen.begin(), chosen.end(), view_find("host-software")) != chosen.end();
    if (floor) progs.push_back({"floor: host-software children", {argv[0], "--host-software-children"}});
    if (!bench::run_interleaved(progs, rounds, "bench_views")) return 1;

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
    return met ? 0 : 2;
}
