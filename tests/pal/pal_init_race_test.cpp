// Sixteen workers prepare direct access to sixteen cards at the same moment:
// the dispatch table is filled exactly once, nobody calls through it before it
// is complete, and each worker reads its own card. Built with ThreadSanitizer
// and without the shared test support (which carries the other sanitizers).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/runtime/card_sdk.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/pci_ids.h"

// The link (-Wl,--wrap) routes two calls through here: the dispatch layer's
// call of the default back-end's set-up, to count the fills of the table, and
// card_sdk_init's BAR mapping, to hold every worker until all have mapped, so
// that the sixteen set-ups start together rather than spread out by setpci.
std::atomic<int> g_table_fills{0};
std::atomic<int> g_unmapped{16};

extern "C" sdk::lib::pal_ret_t __real__ZN3sdk3lib16pal_default_initEv();
extern "C" sdk::lib::pal_ret_t __wrap__ZN3sdk3lib16pal_default_initEv() {
    g_table_fills++;
    return __real__ZN3sdk3lib16pal_default_initEv();
}

extern "C" int32_t __real__Z24palx86_init_with_rsc_bdfPKc(const char* rsc_bdf);
extern "C" int32_t __wrap__Z24palx86_init_with_rsc_bdfPKc(const char* rsc_bdf) {
    int32_t rc = __real__Z24palx86_init_with_rsc_bdfPKc(rsc_bdf);
    g_unmapped--;
    while (g_unmapped.load() > 0) std::this_thread::yield();
    return rc;
}

namespace {

constexpr uint64_t ENV_REG = 0x10680010;

TEST(PalInitRace, SixteenWorkersFillTheTableOnce) {
    char rsc[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    int32_t n = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, sdk::pci::RSC_DEVICE_ID, rsc, NIC_IPC_MAX_CARDS);
    ASSERT_EQ(n, 16);
    for (int i = 0; i < n; i++) {
        uint32_t seed = 0x100 + i;
        std::string path = std::string("/sys/bus/pci/devices/") + rsc[i] + "/resource0";
        int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(pwrite(fd, &seed, 4, ENV_REG), 4);
        close(fd);
    }

    int32_t rc[16];
    uint32_t seen[16] = {};
    std::string err[16];
    std::vector<std::thread> workers;
    for (int i = 0; i < n; i++) {
        workers.emplace_back([&, i] {
            card_s card;
            card.uuid = "card" + std::to_string(i);
            card.bdf = rsc[i];
            card.rsc_bdf = rsc[i];
            rc[i] = card_sdk_init(card, err[i]);
            seen[i] = pal_reg_rd32(ENV_REG);
        });
    }
    for (auto& t : workers) t.join();
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(rc[i], 0) << err[i];
        EXPECT_EQ(seen[i], 0x100u + i) << rsc[i];
    }
    EXPECT_EQ(g_table_fills.load(), 1);
}

}  // namespace
