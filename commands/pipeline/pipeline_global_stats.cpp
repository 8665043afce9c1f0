/*
 * Fetches and clears the card's global pipeline packet counters over the card IPC channel and
 * prints them. The get callback copies the reply's counters into ctxt.stats in reply order. The
 * text function prints them in k_global_lines' order, looking each one up by its word index. The
 * clear callback keeps the reply's own status word for its result line.
 */
#include "commands/pipeline/pipeline_global_stats.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/runtime/card_ipc.h"

namespace {

// The counters in the order they are printed: traffic, replication, drops,
// then the LIF and MAC/VLAN table misses; not the reply's order.
struct global_line_s {
    unsigned word;
    const char* label;
};
// word is an index into the reply's counters, so the printed order can change without touching the
// copy loop.
constexpr global_line_s k_global_lines[] = {
    {0, " No. of packets from uplink"},
    {1, " No. of packets from host"},
    {2, " No. of packets to uplink"},
    {3, " No. of packets to host"},
    {11, " No. of packet replications triggered in ingress pipeline"},
    {13, " No. of packet replications triggered in egress pipeline"},
    {12, " No. of packets replicated in ingress pipeline"},
    {14, " No. of packets replicated in egress pipeline"},
    {16, " No. of packets dropped at P4 ingress pipeline"},
    {15, " No. of packets dropped at P4 egress pipeline"},
    {17, " No. of packet dropped due to configured packet drop frequency"},
    {18, " No. of packets dropped due to exceeded rate limit in ingress pipeline"},
    {19, " No. of packets dropped due to exceeded rate limit in egress pipeline"},
    {7, " No. of lif properties table miss for tx packets"},
    {8, " No. of spoof check failure for tx packets"},
    {9, " No. of packets dropped at ingress pipeline due to missing vlan tunnel tag"},
    {10, " No. of packets dropped at egress pipeline due to missing vlan tunnel tag"},
    {4, " No. of (Mac, Vlan) table lookup misses"},
    {5, " No. of (Mac, Vlan) table invalid entries hit in ingress pipeline"},
    {6, " No. of (Mac, Vlan) table invalid entries hit in egress pipeline"},
};
// The table must have as many lines as the reply has counters; adding a counter without a line
// breaks the build.
static_assert(std::size(k_global_lines) == PIPELINE_GLOBAL_STATS_COUNT);

}  // namespace

void pipeline_global_stats_get_cb(pipeline_global_stats_ctxt_s& ctxt) {
    host_nic_stats_global_get_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_host_nic_stats_global_get_msg, host_nic_stats_global_req_s{}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    // On a failed request nothing is copied into the stats.
    if (ctxt.status != 0) return;
    for (size_t k = 0; k < PIPELINE_GLOBAL_STATS_COUNT; k++) {
        // Word k is the 8 bytes at rsp.counters + 8 * k, copied byte for byte with no byte-order
        // change.
        memcpy(&ctxt.stats.words[k], rsp.counters + 8 * k, sizeof(uint64_t));
    }
}

void pipeline_global_stats_clear_cb(pipeline_global_stats_clear_ctxt_s& ctxt) {
    pipeline_status_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_host_nic_stats_global_clear_msg, host_nic_stats_global_req_s{}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    // The clear's result line is judged by this word, not by ctxt.status.
    ctxt.card_status = rsp.status;
}

void pipeline_global_stats_text(const pipeline_global_stats_ctxt_s& ctxt) {
    printf("NIC : %s (%s)\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
    printf("Global statistics:                 \n\n");
    for (const global_line_s& line : k_global_lines) {
        // Labels are padded to 76 columns so the values line up.
        printf("%-76s : %" PRIu64 " \n", line.label, ctxt.stats.words[line.word]);
    }
}

void pipeline_global_stats_clear_text(const pipeline_global_stats_clear_ctxt_s& ctxt) {
    printf("NIC : %s (%s) : %s\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str(),
           ctxt.card_status == 0 ? "Successful" : "Failed");
}
