/*
 * Reads a collective library's telemetry JSON into the rdma_tezra_* records, then reports one
 * device's counters beside the card's statistics for the same queue pairs.
 * parse_tezra_telemetry_json gets the bytes from telemetry_text and parses them with the bounded
 * reader. It then walks device, channel and queue pair in telemetry_read, which hands the nested
 * stats objects to the two public parsers. card_rdma_tezra_statistics_get asks the card for each
 * listed pair's statistics one pair at a time. rdma_tezra_stats_print walks the channels by index,
 * so rsp.channels must line up entry for entry with device.channel.
 */
#include "commands/rdma/tezra_telemetry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "app/runtime/card_workers.h"
#include "base/sys_util.h"
#include "commands/rdma/rdma_qp_stats.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "sdk/include/sdk/json_read.h"

namespace pt = boost::property_tree;

namespace {

// Every scalar of the tree is text, whether the file wrote a number or a
// string; the library's conversions decide, with their own error texts
// ("stoull", "stoul"). A key whose value is an object or a list has empty
// text and so fails as a number.
uint64_t u64_of(const pt::ptree& node, const char* key) { return std::stoull(node.get<std::string>(key)); }
// A missing key reads as the text "0" and so gives 0; a key that is present but empty or not
// numeric still throws.
uint64_t u64_or_0(const pt::ptree& node, const char* key) { return std::stoull(node.get<std::string>(key, "0")); }
// The cast keeps the low 32 bits of whatever stoul returns.
uint32_t u32_of(const pt::ptree& node, const char* key) {
    return static_cast<uint32_t>(std::stoul(node.get<std::string>(key)));
}
uint32_t u32_or_0(const pt::ptree& node, const char* key) {
    return static_cast<uint32_t>(std::stoul(node.get<std::string>(key, "0")));
}
// The 32-bit ids are converted at full width and keep their low 32 bits.
uint32_t id_of(const pt::ptree& node) { return static_cast<uint32_t>(u64_of(node, "id")); }

// The file's text, at most TEZRA_TELEMETRY_MAX_BYTES of it. The user names
// the file: a link is followed as for any file given on the command line, but
// only a regular file is read, opened without waiting on a FIFO.
std::string telemetry_text(const char* path) {
    // O_NONBLOCK only keeps the open itself from blocking; for a regular file it changes nothing
    // in the reads below.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("telemetry json ") + path + ": " + strerror(errno));
    struct stat st;
    // fstat on the open descriptor rather than stat on the path, so the type checked is that of
    // the very file read below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw std::runtime_error(std::string("telemetry json ") + path + ": not a regular file");
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        // A read interrupted by a signal is retried rather than reported as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            close(fd);
            throw std::runtime_error(std::string("telemetry json ") + path + ": " + strerror(err));
        }
        if (n == 0) break;
        // The bound is checked before appending, so text never grows past it: a file of exactly
        // TEZRA_TELEMETRY_MAX_BYTES is accepted, and one more byte fails on the read that brings
        // it.
        if (text.size() + static_cast<size_t>(n) > TEZRA_TELEMETRY_MAX_BYTES) {
            close(fd);
            throw std::runtime_error(std::string("telemetry json ") + path + ": larger than " +
                                     std::to_string(TEZRA_TELEMETRY_MAX_BYTES) + " bytes");
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

// The top-level fields are optional, falling back to empty text or 0. Required and throwing
// ptree_bad_path when absent: device; each device's id, eth_device, roce_device, num_channel,
// channel, status and stats; each channel's id, num_queue_pair, queue_pair, status and stats; each
// pair's id, status and stats. Records are appended as they are read, so an exception leaves *t
// partly filled.
void telemetry_read(const pt::ptree& root, rdma_tezra_telemetry_s* t) {
    t->app_name = root.get<std::string>("app_name", "");
    t->process_id = static_cast<uint32_t>(u64_or_0(root, "process_id"));
    t->start_time = root.get<std::string>("start_time", "");
    t->end_time = root.get<std::string>("end_time", "");
    t->num_device = u32_or_0(root, "num_device");
    // The tree keeps JSON array elements as children with empty keys, so iterating yields them in
    // file order.
    for (const auto& dev_kv : root.get_child("device")) {
        const pt::ptree& dev_node = dev_kv.second;
        rdma_tezra_device_s& dev = t->device.emplace_back();
        dev.id = id_of(dev_node);
        dev.eth_device = dev_node.get<std::string>("eth_device");
        dev.roce_device = dev_node.get<std::string>("roce_device");
        dev.num_channel = u32_of(dev_node, "num_channel");
        for (const auto& ch_kv : dev_node.get_child("channel")) {
            const pt::ptree& ch_node = ch_kv.second;
            rdma_tezra_channel_s& ch = dev.channel.emplace_back();
            ch.id = id_of(ch_node);
            ch.num_queue_pair = u32_of(ch_node, "num_queue_pair");
            for (const auto& qp_kv : ch_node.get_child("queue_pair")) {
                const pt::ptree& qp_node = qp_kv.second;
                rdma_tezra_qp_s& qp = ch.queue_pair.emplace_back();
                qp.id = id_of(qp_node);
                // The status object only has to be present; nothing in it is read.
                qp_node.get_child("status");
                parse_tezra_completion_stats(qp_node.get_child("stats"), &qp.stats);
            }
            ch_node.get_child("status");
            const pt::ptree& stats = ch_node.get_child("stats");
            // A channel's counters come from its own stats object, each defaulting to 0, unlike
            // the device's, which go through parse_tezra_wqe_stats.
            ch.num_wqe_sent = u64_or_0(stats, "num_wqe_sent");
            ch.num_wqe_rcvd = u64_or_0(stats, "num_wqe_rcvd");
            ch.num_cts_sent = u64_or_0(stats, "num_cts_sent");
            ch.num_data_qp = u32_or_0(stats, "num_data_qp");
            ch.num_cts_qp = u32_or_0(stats, "num_cts_qp");
        }
        dev_node.get_child("status");
        parse_tezra_wqe_stats(dev_node.get_child("stats"), &dev.stats);
    }
}

// One line of the report: the label padded so that " : " stands in column
// 69 at every level (indent plus the two blanks of the format plus width).
constexpr int k_device_width = -66;
constexpr int k_channel_width = -64;
constexpr int k_qp_width = -62;

// A negative width left-justifies the label, and %2s of an empty string gives two blanks. For a
// channel line, 2 indent + 2 blanks + 64 label = 68 columns, the same as 0+2+66 and 4+2+62. A
// longer label is not cut and pushes the colon right.
void stat_line(const char* indent, int width, const char* label, uint64_t value) {
    printf("%s%2s%*s : %" PRIu64 "\n", indent, "", width, label, value);
}

// Fixed counters first, then one line per size bin in the file's order; the two 32-bit QP counts
// widen to uint64_t.
void device_lines(const rdma_tezra_device_stats_s& s) {
    stat_line("", k_device_width, "Number of WQEs sent", s.num_wqe_sent);
    stat_line("", k_device_width, "Number of WQEs received", s.num_wqe_rcvd);
    stat_line("", k_device_width, "Number of CTSs sent", s.num_cts_sent);
    stat_line("", k_device_width, "Number of data QPs", s.num_data_qp);
    stat_line("", k_device_width, "Number of CTS QPs", s.num_cts_qp);
    stat_line("", k_device_width, "CQ poll count", s.cq_poll_count);
    for (const rdma_tezra_wqe_size_bin_s& bin : s.wqe_size_stats) {
        const std::string label = "Number of WQEs of size " + std::to_string(bin.wqe_size);
        stat_line("", k_device_width, label.c_str(), bin.num_wqe);
    }
}

void channel_lines(const rdma_tezra_channel_s& ch) {
    printf("  TEZRA Channel Id : %u\n  %s\n", ch.id, std::string(22, '-').c_str());
    stat_line("  ", k_channel_width, "Number of WQEs sent", ch.num_wqe_sent);
    stat_line("  ", k_channel_width, "Number of WQEs received", ch.num_wqe_rcvd);
    stat_line("  ", k_channel_width, "Number of CTSs sent", ch.num_cts_sent);
    stat_line("  ", k_channel_width, "Number of data QPs", ch.num_data_qp);
    stat_line("  ", k_channel_width, "Number of CTS QPs", ch.num_cts_qp);
}

// Each latency bin prints two lines, the latency and then its count. A pair with no bins prints
// only the heading, and the closing blank line separates pairs.
void qp_lines(const rdma_tezra_qp_stats_s& s) {
    printf("    TEZRA statistics:\n");
    stat_line("    ", k_qp_width, "Number of WQEs sent", s.num_wqe_sent);
    stat_line("    ", k_qp_width, "Number of WQEs received", s.num_wqe_rcvd);
    stat_line("    ", k_qp_width, "Number of WQEs completed", s.num_wqe_completed);
    stat_line("    ", k_qp_width, "Number of slot misses", s.num_slot_miss);
    stat_line("    ", k_qp_width, "Minimum WQE completion time (in ns)", s.wqe_completion_ns_min);
    stat_line("    ", k_qp_width, "Maximum WQE completion time (in ns)", s.wqe_completion_ns_max);
    printf("    Completion statistics:\n");
    for (const rdma_tezra_latency_bin_s& bin : s.wqe_completion_stats) {
        stat_line("    ", k_qp_width, "Latency (in ns)", bin.latency_in_ns);
        stat_line("    ", k_qp_width, "Number of WQEs", bin.num_wqe);
    }
    printf("\n");
}

// The card's side of the pairs: their nested blocks.
rdma_qp_stats_get_req_s nested_req(const jvx_lif_info_s& lif) {
    // Only lifs, state_all and nested are set here. The statistics call adds qp_ids per pair, and
    // the printer rebuilds the same request so each row is laid out as it was fetched.
    rdma_qp_stats_get_req_s req;
    req.lifs = {lif};
    req.state_all = true;
    req.nested = true;
    return req;
}

}  // namespace

// Every scalar defaults to 0, but the wqe_completion_stats list is required. Bins are appended, so
// *stats is expected to start empty.
void parse_tezra_completion_stats(const pt::ptree& node, rdma_tezra_qp_stats_s* stats) {
    stats->num_wqe_sent = u64_or_0(node, "num_wqe_sent");
    stats->num_wqe_rcvd = u64_or_0(node, "num_wqe_rcvd");
    stats->num_wqe_completed = u64_or_0(node, "num_wqe_completed");
    stats->num_slot_miss = u64_or_0(node, "num_slot_miss");
    stats->wqe_completion_ns_min = u64_or_0(node, "wqe_completion_ns_min");
    stats->wqe_completion_ns_max = u64_or_0(node, "wqe_completion_ns_max");
    for (const auto& kv : node.get_child("wqe_completion_stats")) {
        stats->wqe_completion_stats.push_back({u64_or_0(kv.second, "latency_in_ns"), u64_or_0(kv.second, "num_wqe")});
    }
}

// The wqe_stats object and its wqe_size_stats list are required; every counter defaults to 0.
void parse_tezra_wqe_stats(const pt::ptree& node, rdma_tezra_device_stats_s* stats) {
    const pt::ptree& wqe = node.get_child("wqe_stats");
    stats->num_wqe_sent = u64_or_0(wqe, "num_wqe_sent");
    stats->num_wqe_rcvd = u64_or_0(wqe, "num_wqe_rcvd");
    for (const auto& kv : wqe.get_child("wqe_size_stats")) {
        stats->wqe_size_stats.push_back({u64_or_0(kv.second, "wqe_size"), u64_or_0(kv.second, "num_wqe")});
    }
    // These four sit beside "wqe_stats", not inside it.
    stats->num_cts_sent = u64_or_0(node, "num_cts_sent");
    stats->num_data_qp = u32_or_0(node, "num_data_qp");
    stats->num_cts_qp = u32_or_0(node, "num_cts_qp");
    stats->cq_poll_count = u64_or_0(node, "cq_poll_count");
}

int parse_tezra_telemetry_json(const char* path, rdma_tezra_telemetry_s* telemetry) {
    try {
        pt::ptree root;
        {
            // The stream and its copy of the text die at the end of this block, so the file is not
            // held twice while telemetry_read walks the tree.
            std::istringstream in(telemetry_text(path));
            sdk::json_read_bounded(in, root, "");
        }
        telemetry_read(root, telemetry);
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        card_workers_exit(1);
    }
    return 0;
}

// One card request per queue pair, reusing one request with only qp_ids changed. A channel always
// gets its entry in channels even when none of its pairs is kept, which keeps index c matching
// device.channel[c] for the printer. A failed pair adds the card's error text, if any, and is
// skipped, so count counts only pairs kept; the outcome is in status, not the return value.
int card_rdma_tezra_statistics_get(const card_s& card, const jvx_lif_info_s& lif, const rdma_tezra_device_s& device,
                                   rdma_tezra_stats_s* rsp) {
    *rsp = {};
    rsp->lif = lif;
    rsp->device = &device;
    rdma_qp_stats_get_req_s req = nested_req(lif);
    for (const rdma_tezra_channel_s& ch : device.channel) {
        auto& qps = rsp->channels.emplace_back();
        for (const rdma_tezra_qp_s& qp : ch.queue_pair) {
            req.qp_ids = {qp.id};
            rdma_qp_stats_get_rsp_s card_rsp;
            const int32_t rc = card_rdma_queue_pair_stats_get(card, req, &card_rsp);
            // One LIF asked, so at most one result: none when the LIF has no
            // RDMA, and then only the library's side is shown.
            rdma_lif_qp_stats_s* mine = card_rsp.lif_rsps.empty() ? nullptr : &card_rsp.lif_rsps.back();
            if (rc != 0) {
                if (mine) rsp->error += mine->error;
                continue;
            }
            auto& r = qps.emplace_back();
            r.qp = &qp;
            r.card_side = mine != nullptr;
            // The card's result is moved out before card_rsp is destroyed at the end of the
            // iteration.
            if (mine) r.card = std::move(*mine);
            rsp->count++;
        }
    }
    // status follows the collected text alone: -1 when some failed pair left error text, otherwise
    // 0.
    rsp->status = rsp->error.empty() ? 0 : -1;
    return 0;
}

// rsp.device must still point at the telemetry record, since channels and pairs are read through
// it. For each pair, the card's row, when there is one, comes before the library's counters.
void rdma_tezra_stats_print(const card_s& card, const rdma_tezra_stats_s& rsp) {
    std::string head;
    print_nic_lif_header(card, rsp.lif, head);
    fputs(head.c_str(), stdout);
    printf("%s\n", std::string(110, '-').c_str());
    device_lines(rsp.device->stats);
    const rdma_qp_stats_get_req_s req = nested_req(rsp.lif);
    out_fields_s out;
    for (size_t c = 0; c < rsp.channels.size(); c++) {
        channel_lines(rsp.device->channel[c]);
        for (const rdma_tezra_stats_s::qp_s& q : rsp.channels[c]) {
            if (q.card_side) rdma_qp_stats_lif_row(out, card, req, q.card);
            qp_lines(q.qp->stats);
        }
    }
    printf("  Number of queue pairs : %u\n", rsp.count);
}
