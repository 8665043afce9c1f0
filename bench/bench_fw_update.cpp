// The firmware update against the emulator with 16 cards: wall time of
// `tarvok update firmware -q` with a whole package on every card, beside one
// thread per card calling jvx_card_firmware_update with the same package from
// this process, in the same run. The command adds its selection, its card
// locks and its table's windows of ten ticks to the installations.
//
// Target: the command within 1.5x the threads.
// Run it inside the sandbox (make bench).
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "api/jvx_fw_update.h"
#include "api/jvx_state.h"
#include "app/runtime/runtime.h"
#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace {

constexpr int k_rounds = 3;
constexpr double k_target = 1.5;
const char* const k_pkg = "/tmp/bench_fw_update.tar";

using bench::clock_s;


// One thread per card, each installing the package; -1 when one failed.
double threads_once(const std::vector<std::string>& bdfs) {
    std::vector<jvx_status_e> status(bdfs.size(), JVX_STATUS_GENERIC_ERR);
    std::vector<std::thread> threads;
    const auto t0 = clock_s::now();
    for (size_t i = 0; i < bdfs.size(); i++) {
        threads.emplace_back([&, i] {
            jvx_card_firmware_upd_req_s req;
            req.handle = {"", bdfs[i]};
            req.image = k_pkg;
            jvx_card_firmware_upd_rsp_s rsp;
            status[i] = jvx_card_firmware_update(&req, &rsp);
        });
    }
    for (auto& t : threads) t.join();
    const double secs = std::chrono::duration<double>(clock_s::now() - t0).count();
    for (jvx_status_e s : status) {
        if (s != JVX_STATUS_OK) return -1;
    }
    return secs;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tarvok = bench::built(argv[0], "tarvok");
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t cards = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    if (cards < 1) {
        fprintf(stderr, "bench_fw_update: no card\n");
        return 1;
    }
    std::vector<std::string> bdfs(slots, slots + cards);
    // A package the emulated cards (board 0x00010005) take whole.
    if (bench::run_status({bench::built(argv[0], "mkfwpkg"), "--whole", k_pkg}) != 0) {
        fprintf(stderr, "bench_fw_update: mkfwpkg failed\n");
        return 1;
    }
    jvx_init_params_s params{oper_dir_get(), conf_dir_get(), false};
    if (jvx_init(&params) != JVX_STATUS_OK) {
        fprintf(stderr, "bench_fw_update: jvx_init failed\n");
        return 1;
    }
    const std::vector<std::string> cmd = {tarvok, "update", "firmware", "-i", k_pkg, "-q"};
    std::vector<double> command, threads;
    for (int i = 0; i < k_rounds; i++) {
        command.push_back(bench::run_once(cmd));
        threads.push_back(threads_once(bdfs));
        if (command.back() < 0 || threads.back() < 0) {
            fprintf(stderr, "bench_fw_update: %s failed\n", command.back() < 0 ? "tarvok update firmware" : "a thread");
            return 1;
        }
        bench::run_once({"cardemu", "ctl", "log", "clear"});
    }
    remove(k_pkg);
    printf("%d rounds, interleaved; %d emulated cards; load average %s\n", k_rounds, cards, bench::loadavg().c_str());
    printf("%-62s %6.2f s (median)\n", "tarvok update firmware -q, every card", bench::median(command));
    printf("%-62s %6.2f s (median)\n", "one thread per card, jvx_card_firmware_update", bench::median(threads));
    printf("%-62s %6s %6s %6s\n", "", "min", "median", "max");
    return bench::ratio_line("update firmware / threads", bench::ratios(command, threads), k_target) ? 0 : 2;
}
