// The firmware engine's flash write against the emulator: rfc_flash_write of
// a 16 MiB image (960-byte chunks, 17,477 exchanges of up to 992 bytes)
// beside twice as many 992-byte echo exchanges on the emulator's diagnostic
// endpoint, on one open channel, in the same run. The write must take no
// longer than those echoes: per chunk, no more than two bare round trips.
// Run it inside the sandbox (make bench).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "nic_ipc/card_channel.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_rounds = 5;
constexpr uint64_t k_image = 16ull << 20;
constexpr uint32_t k_ep_diag = 250, k_op_echo = 0x10001;
constexpr uint32_t k_echo_len = FWUPDATE_WRITE_CHUNK + 32;
const char* const k_path = "/tmp/bench_flash.img";
// The emulator's echo: the request comes back as the reply.
constexpr card_msg_s k_echo_msg{.endpoint = k_ep_diag, .opcode = k_op_echo, .name = "DIAG_ECHO", .verb = "echo",
                                .status_offset = CARD_MSG_NO_STATUS};

using bench::clock_s;
using bench::median;
using bench::run_once;

double seconds_since(clock_s::time_point t0) { return std::chrono::duration<double>(clock_s::now() - t0).count(); }

// rfc_flash_write in a worker thread of its own, as the engine runs; -1 on failure.
double flash_write_once(const char* bdf) {
    double secs = -1;
    std::thread([&] {
        std::atomic<bool> flag{false};
        const rfc_client_s client;
        const auto t0 = clock_s::now();
        sdk::sdk_ret_t status = rfc_flash_write(client, FLASH_PARTITION_SOC_ZEPHYR, k_path, bdf, flag);
        if (status == sdk::SDK_RET_OK) secs = seconds_since(t0);
        rfc_cleanup();
    }).join();
    return secs;
}

// n echo exchanges of k_echo_len bytes on one open channel; -1 on failure.
double echoes_once(const char* bdf, uint64_t n) {
    card_channel_s ch;
    if (card_channel_open(&ch, bdf) != 0) return -1;
    std::vector<uint8_t> req(k_echo_len, 0x5a), rsp(k_echo_len);
    const auto t0 = clock_s::now();
    for (uint64_t i = 0; i < n; i++) {
        const card_msg_result_s r =
            card_msg_exchange(&ch, k_echo_msg, req.data(), req.size(), rsp.data(), rsp.size(), {.strict = true});
        if (!r.ok()) return -1;
    }
    return seconds_since(t0);
}

}  // namespace

int main() {
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    if (nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS) < 1) {
        fprintf(stderr, "bench_flash: no card\n");
        return 1;
    }
    const char* bdf = slots[0];
    {
        std::ofstream out(k_path, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<char>(i * 131 + 7);
        for (uint64_t done = 0; done < k_image; done += block.size()) out.write(block.data(), block.size());
    }
    // A partition the image fits in.
    if (run_once({"cardemu", "ctl", "set", "0", "flash_partition_10", "10,soc-zephyr,zephyr,33554432,0,0,1.0"}) < 0) {
        fprintf(stderr, "bench_flash: cannot size the partition\n");
        return 1;
    }
    const uint64_t chunks = (k_image + FWUPDATE_WRITE_CHUNK - 1) / FWUPDATE_WRITE_CHUNK;
    std::vector<double> writes, echoes;
    for (int i = 0; i < k_rounds; i++) {
        // The request log holds every byte sent: start each program afresh.
        run_once({"cardemu", "ctl", "log", "clear"});
        writes.push_back(flash_write_once(bdf));
        run_once({"cardemu", "ctl", "log", "clear"});
        echoes.push_back(echoes_once(bdf, 2 * chunks));
        if (writes.back() < 0 || echoes.back() < 0) {
            fprintf(stderr, "bench_flash: %s failed\n", writes.back() < 0 ? "rfc_flash_write" : "the echo exchanges");
            return 1;
        }
    }
    remove(k_path);
    run_once({"cardemu", "ctl", "log", "clear"});
    const double w = median(writes), e = median(echoes);
    printf("%d rounds, interleaved; medians\n", k_rounds);
    printf("%-44s %9.3f ms\n", "rfc_flash_write of 16 MiB", w * 1e3);
    printf("%-44s %9.3f ms  (%llu exchanges)\n", "as many 992-byte echoes, twice over", e * 1e3,
           static_cast<unsigned long long>(2 * chunks));
    const bool ok = w <= e;
    printf("flash write / twice as many echoes         %5.2f (target <= 1.00) %s\n", w / e, ok ? "met" : "MISSED");
    return ok ? 0 : 2;
}
