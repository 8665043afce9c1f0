// show rdma tezra -i on a telemetry file of 100,000 queue pairs (one device
// on card 0's first LIF, 100 channels of 1,000 pairs, each pair with its
// counters and a completion histogram of four bins), beside reading the same
// file with sdk::json_read_bounded alone, in the same run: the JSON reader is
// what the command's time should be made of.
//
// Target: show rdma tezra -i within 1.5x the read alone.
// Run it inside the sandbox (make bench).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/json_read.h"

namespace {

constexpr int k_runs = 5;
constexpr int k_channels = 100;
constexpr int k_pairs_per_channel = 1000;
const char* const k_file = "/tmp/bench_tezra.json";

bool ok(const std::vector<std::string>& argv) {
    if (bench::run_status(argv) == 0) return true;
    fprintf(stderr, "bench_tezra: %s %s failed\n", argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "");
    return false;
}

bool telemetry_write(const char* path) {
    std::ofstream f(path);
    f << "{\"app_name\": \"bench\", \"process_id\": 4242, \"start_time\": \"t0\", \"end_time\": \"t1\",\n"
         " \"num_device\": 1, \"device\": [{\"id\": 0, \"eth_device\": \"benchA0\", \"roce_device\": \"roce_bench0\",\n"
         " \"num_channel\": "
      << k_channels << ", \"status\": \"active\", \"channel\": [\n";
    uint64_t qp = 1;
    for (int c = 0; c < k_channels; c++) {
        f << (c ? ",\n" : "") << "{\"id\": " << c << ", \"num_queue_pair\": " << k_pairs_per_channel
          << ", \"status\": \"active\", \"stats\": {\"num_wqe_sent\": 1000, \"num_wqe_rcvd\": 900, \"num_cts_sent\": 10,"
             " \"num_data_qp\": 999, \"num_cts_qp\": 1}, \"queue_pair\": [\n";
        for (int q = 0; q < k_pairs_per_channel; q++, qp++) {
            f << (q ? ",\n" : "") << "{\"id\": " << qp << ", \"status\": \"active\", \"stats\": {\"num_wqe_sent\": "
              << qp * 3 << ", \"num_wqe_rcvd\": " << qp * 2 << ", \"num_wqe_completed\": " << qp * 3
              << ", \"num_slot_miss\": 0, \"wqe_completion_ns_min\": 900, \"wqe_completion_ns_max\": 52000,"
                 " \"wqe_completion_stats\": [{\"latency_in_ns\": 1000, \"num_wqe\": 10},"
                 " {\"latency_in_ns\": 2000, \"num_wqe\": 20}, {\"latency_in_ns\": 4000, \"num_wqe\": 5},"
                 " {\"latency_in_ns\": 64000, \"num_wqe\": 1}]}}";
        }
        f << "]}";
    }
    f << "],\n \"stats\": {\"wqe_stats\": {\"num_wqe_sent\": 1, \"num_wqe_rcvd\": 1, \"wqe_size_stats\":"
         " [{\"wqe_size\": 4096, \"num_wqe\": 7}]}, \"num_cts_sent\": 1, \"num_data_qp\": 1, \"num_cts_qp\": 1,"
         " \"cq_poll_count\": 1}}]}\n";
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const std::string tarvok = bench::built(argv[0], "tarvok");
    const std::string cardemu = bench::built(argv[0], "cardemu");
    const std::string ip = bench::host_tool("ip");

    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    if (nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS) < 1) {
        fprintf(stderr, "bench_tezra: no card\n");
        return 1;
    }
    // Card 0's first LIF behind a host interface with a RoCE device; the
    // card's own function stands for the interface's device.
    const std::string function = fs::canonical("/sys/bus/pci/devices/" + std::string(slots[0])).string();
    fs::create_directories(function + "/infiniband/roce_bench0");
    if (!ok({cardemu, "ctl", "set", "0", "lif", "1 name=benchA0"}) ||
        !ok({ip, "link", "add", "benchA0", "type", "bridge"})) {
        return 1;
    }
    fs::create_directories("/sys/class/net/benchA0");
    fs::create_symlink(function, "/sys/class/net/benchA0/device");
    if (!telemetry_write(k_file)) {
        fprintf(stderr, "bench_tezra: cannot write %s\n", k_file);
        return 1;
    }

    const std::vector<std::string> cmd = {tarvok, "show", "rdma", "tezra", "-i", k_file};
    if (bench::run_once(cmd) < 0) {
        fprintf(stderr, "bench_tezra: tarvok show rdma tezra failed\n");
        return 1;
    }
    // The read alone in this process, in turn with the command.
    std::vector<double> read_alone, shown;
    printf("%d rounds; %ld CPUs; load average at the start %s\n", k_runs, sysconf(_SC_NPROCESSORS_ONLN),
           bench::loadavg().c_str());
    for (int i = 0; i < k_runs; i++) {
        const auto t0 = bench::clock_s::now();
        {
            boost::property_tree::ptree tree;
            sdk::json_read_bounded(k_file, tree);
        }
        read_alone.push_back(std::chrono::duration<double>(bench::clock_s::now() - t0).count());
        shown.push_back(bench::run_once(cmd));
    }
    printf("load average at the end %s\n", bench::loadavg().c_str());
    printf("a file of %ju bytes, %d queue pairs\n\n", static_cast<uintmax_t>(fs::file_size(k_file)),
           k_channels * k_pairs_per_channel);
    fs::remove(k_file);
    const std::vector<bench::prog_s> report = {
        {"sdk::json_read_bounded of the file, in process", {}, 0, 0, read_alone},
        {"tarvok show rdma tezra -i (16 cards)", {}, 1.5, 0, shown},
    };
    return bench::report_ratios(report) ? 0 : 2;
}
