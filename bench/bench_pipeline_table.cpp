// The RSS indirection table view against the emulator with 16 cards:
// `tarvok show pipeline internal table rss-indir` of 262,144 entries on every
// card (4,096 pages each), printed to /dev/null, beside as many RSS_INDIR
// exchanges made one after another on one open channel, in the same run. The
// cards are read side by side and each page is one exchange: the view must
// take no longer than three times those exchanges.
// Run it inside the sandbox (make bench).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "nic_ipc/card_channel.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_rounds = 5;
constexpr uint32_t k_entries = RSS_INDIR_TABLE_LAST + 1;
constexpr uint32_t k_pages = k_entries / rss_indir_rsp_s::capacity;

using bench::clock_s;
using bench::median;
using bench::run_once;

double seconds_since(clock_s::time_point t0) { return std::chrono::duration<double>(clock_s::now() - t0).count(); }

// n RSS_INDIR exchanges on one open channel, the table's pages in turn; -1 on failure.
double exchanges_once(const char* bdf, uint64_t n) {
    card_channel_s ch;
    if (card_channel_open(&ch, bdf) != 0) return -1;
    const auto t0 = clock_s::now();
    for (uint64_t i = 0; i < n; i++) {
        const pipeline_table_req_s req{static_cast<uint32_t>((i % k_pages) * rss_indir_rsp_s::capacity)};
        rss_indir_rsp_s rsp{};
        if (!card_msg_exchange(&ch, k_rss_indir_table_get_msg, req, &rsp, {.strict = true}).ok()) return -1;
    }
    return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tarvok = bench::built(argv[0], "tarvok");
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    if (cards < 1) {
        fprintf(stderr, "bench_pipeline_table: no card\n");
        return 1;
    }
    for (int i = 0; i < cards; i++) {
        if (run_once({"cardemu", "ctl", "set", std::to_string(i), "rss_indir", std::to_string(k_entries)}) < 0) {
            fprintf(stderr, "bench_pipeline_table: cannot fill card %d's table\n", i);
            return 1;
        }
    }
    const std::vector<std::string> view = {tarvok, "show", "pipeline", "internal", "table", "rss-indir"};
    const uint64_t exchanges = static_cast<uint64_t>(cards) * k_pages;
    printf("%d rounds, interleaved; %d emulated cards; %ld CPUs; load average at the start %s\n", k_rounds, cards,
           sysconf(_SC_NPROCESSORS_ONLN), bench::loadavg().c_str());
    std::vector<double> views, plain;
    for (int i = 0; i < k_rounds; i++) {
        // The request log holds every request: start each program afresh.
        run_once({"cardemu", "ctl", "log", "clear"});
        views.push_back(run_once(view));
        run_once({"cardemu", "ctl", "log", "clear"});
        plain.push_back(exchanges_once(slots[0], exchanges));
        if (views.back() < 0 || plain.back() < 0) {
            fprintf(stderr, "bench_pipeline_table: %s failed\n", views.back() < 0 ? "the view" : "the exchanges");
            return 1;
        }
    }
    run_once({"cardemu", "ctl", "log", "clear"});
    printf("load average at the end %s; medians\n", bench::loadavg().c_str());
    const double v = median(views), e = median(plain);
    printf("%-52s %9.3f ms\n", "rss-indir, 262,144 entries on every card", v * 1e3);
    printf("%-52s %9.3f ms  (%llu exchanges)\n", "as many RSS_INDIR exchanges on one channel", e * 1e3,
           static_cast<unsigned long long>(exchanges));
    const bool ok = v <= 3 * e;
    printf("view / exchanges                                     %5.2f (target <= 3.00) %s\n", v / e,
           ok ? "met" : "MISSED");
    return ok ? 0 : 2;
}
