// debug update pcie ats entries against the emulator: the host's GPU
// functions (added with their BARs to the sandbox's PCI tree), the list they
// make, the log of the walk, and what each card is sent.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <fstream>

#include "sdk/include/sdk/pci_ids.h"
#include "tests/pcie/pcie_cmd_util.h"

namespace {

using pcietest::PcieCmd;

constexpr const char* k_log = "/tmp/ats_load.log";

struct bar_s {
    uint64_t start;
    uint64_t end;  // inclusive, as sysfs lists it
};

class PcieAtsLoad : public PcieCmd {
  protected:
    void SetUp() override {
        PcieCmd::SetUp();
        unlink(k_log);
        set(0, "pcie_ats", "1");
        set(1, "pcie_ats", "1");
    }

    // A GPU function at 0000:<bus>:00.0 whose resource file lists these lines.
    std::string gpu_add(int bus, const std::vector<std::string>& lines, uint16_t device = sdk::pci::GPU_DEVICE_IDS[0],
                        uint16_t vendor = sdk::pci::GPU_VENDOR_ID) {
        char bdf[16];
        snprintf(bdf, sizeof(bdf), "0000:%02x:00.0", bus);
        emu::ctl({"pcifn", "add", bdf, std::to_string(vendor), std::to_string(device)});
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        std::ofstream(std::string("/sys/bus/pci/devices/") + bdf + "/resource", std::ios::trunc) << text;
        return bdf;
    }
    static std::string line(uint64_t start, uint64_t end, uint64_t flags = 0x14220c) {
        char b[96];
        snprintf(b, sizeof(b), "0x%016" PRIx64 " 0x%016" PRIx64 " 0x%016" PRIx64, start, end, flags);
        return b;
    }
    static std::string zero_line() { return line(0, 0, 0); }
    // n assigned BARs of a function: 16 MB each from base.
    static std::vector<std::string> bars(uint64_t base, int n) {
        std::vector<std::string> lines;
        for (int i = 0; i < n; i++) lines.push_back(line(base + i * 0x1000000ull, base + (i + 1) * 0x1000000ull - 1));
        return lines;
    }
    // The PCI functions in the order the directory lists them.
    static std::vector<std::string> dir_order() {
        std::vector<std::string> names;
        DIR* d = opendir("/sys/bus/pci/devices");
        while (const dirent* e = d ? readdir(d) : nullptr) names.push_back(e->d_name);
        if (d) closedir(d);
        return names;
    }
    static std::string read_file(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The hex of an ATS_ENTRY_UPDATE request with these entries.
    static std::string update_req(const std::vector<std::pair<uint64_t, uint64_t>>& entries) {
        ats_entry_update_req_s req{};
        req.count = static_cast<uint32_t>(entries.size());
        for (size_t i = 0; i < entries.size(); i++) req.entries[i] = {entries[i].first, entries[i].second};
        std::string hex;
        const auto* b = reinterpret_cast<const uint8_t*>(&req);
        char x[3];
        for (size_t i = 0; i < sizeof(req); i++) {
            snprintf(x, sizeof(x), "%02x", b[i]);
            hex += x;
        }
        return hex;
    }
};

// Two GPUs of three BARs: one list of six, in the directory's order, to both
// cards in one message each; the log tells the walk.
TEST_F(PcieAtsLoad, TwoGpusToEveryCard) {
    const std::string a = gpu_add(0x41, bars(0x38000000000ull, 3));
    const std::string b = gpu_add(0x42, bars(0x39000000000ull, 3), sdk::pci::GPU_DEVICE_IDS[1]);
    // Not a GPU: another vendor, and a GPU vendor's other device.
    gpu_add(0x43, bars(0x3a000000000ull, 3), sdk::pci::GPU_DEVICE_IDS[0], 0x1234);
    gpu_add(0x44, bars(0x3b000000000ull, 3), 0x1111);

    auto r = tarvok({"debug", "update", "pcie", "ats", "entries", "-o", k_log});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Successful\n\n");
    EXPECT_EQ(r.err, "");

    std::vector<std::string> order;
    for (const auto& n : dir_order()) {
        if (n == a || n == b) order.push_back(n);
    }
    ASSERT_EQ(order.size(), 2u);
    std::vector<std::pair<uint64_t, uint64_t>> want;
    std::string log;
    for (const auto& n : order) {
        const uint64_t base = n == a ? 0x38000000000ull : 0x39000000000ull;
        char head[96];
        snprintf(head, sizeof(head), "Found matching device %s (vendor 0x%04x, device 0x%04x)\n", n.c_str(),
                 sdk::pci::GPU_VENDOR_ID, n == a ? sdk::pci::GPU_DEVICE_IDS[0] : sdk::pci::GPU_DEVICE_IDS[1]);
        log += head;
        for (int i = 0; i < 3; i++) {
            want.push_back({base + i * 0x1000000ull, 0x1000000});
            char bar[96];
            snprintf(bar, sizeof(bar), "  BAR%d: 0x%016" PRIx64 " (size: 0x1000000)\n", i,
                     static_cast<uint64_t>(base + i * 0x1000000ull));
            log += bar;
        }
    }
    EXPECT_EQ(read_file(k_log), log);
    for (int card : {0, 1}) {
        EXPECT_EQ(sent_msg(card, k_ats_entry_update_msg), std::vector<std::string>{update_req(want)});
        EXPECT_TRUE(sent_msg(card, k_ats_entry_clear_msg).empty());
    }
    // What the cards now hold.
    r = tarvok({"show", "pcie", "ats", "entries", "-j", "-c", uuid(1)});
    EXPECT_NE(r.out.find("\"address\": \"" + std::to_string(want[5].first) + "\""), std::string::npos) << r.out;
}

// The lines of one function's resource file: unassigned, empty and
// backwards ranges, and a seventh BAR; a card whose ATS is off gets nothing.
TEST_F(PcieAtsLoad, ResourceLines) {
    std::vector<std::string> lines = {zero_line(),
                                      line(0x1000, 0x1fff),
                                      "not a resource line",
                                      line(0x3000, 0x3000),
                                      line(0x5000, 0x4000)};
    for (const auto& l : bars(0x100000000ull, 6)) lines.push_back(l);
    const std::string gpu = gpu_add(0x41, lines);
    set(1, "pcie_ats", "0");
    auto r = tarvok({"debug", "update", "pcie", "ats", "entries", "--output-file", k_log});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Successful\n\n");
    EXPECT_EQ(read_file(k_log), "Found matching device " + gpu + " (vendor 0x1fd2, device 0x2b40)\n" +
                                    "  BAR0: not assigned (start=0)\n"
                                    "  BAR1: 0x0000000000001000 (size: 0x1000)\n"
                                    "  BAR5: 0x0000000100000000 (size: 0x1000000)\n"
                                    "  BAR6: 0x0000000101000000 (size: 0x1000000)\n"
                                    "  BAR7: 0x0000000102000000 (size: 0x1000000)\n"
                                    "  BAR8: 0x0000000103000000 (size: 0x1000000)\n"
                                    "  BAR9: 0x0000000104000000 (size: 0x1000000)\n"
                                    "  BAR10: 0x0000000105000000 (size: 0x1000000) - SKIPPED (too many BARs)\n");
    std::vector<std::pair<uint64_t, uint64_t>> want = {{0x1000, 0x1000}};
    for (uint64_t i = 0; i < 5; i++) want.push_back({0x100000000ull + i * 0x1000000, 0x1000000});
    EXPECT_EQ(sent_msg(0, k_ats_entry_update_msg), std::vector<std::string>{update_req(want)});
    EXPECT_EQ(sent_msg(1, k_pcie_ats_get_msg).size(), 1u);
    EXPECT_TRUE(sent_msg(1, k_ats_entry_update_msg).empty());
}

// Nothing to load: no card is asked, and the command succeeds.
TEST_F(PcieAtsLoad, NoGpu) {
    for (bool gpu_without_bars : {false, true}) {
        SCOPED_TRACE(gpu_without_bars);
        emu::ctl("log clear");
        std::string log;
        if (gpu_without_bars) {
            const std::string gpu = gpu_add(0x41, {zero_line()});
            log = "Found matching device " + gpu + " (vendor 0x1fd2, device 0x2b40)\n  BAR0: not assigned (start=0)\n";
        }
        auto r = tarvok({"debug", "update", "pcie", "ats", "entries", "-o", k_log});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ATS supported devices not found\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(k_log), log);
        EXPECT_EQ(sent_msg(0, k_pcie_ats_get_msg).size() + sent_msg(1, k_pcie_ats_get_msg).size(), 0u);
    }
}

// More than one message's worth fails the command before any card is asked.
TEST_F(PcieAtsLoad, TooManyEntries) {
    for (int i = 0; i < 11; i++) gpu_add(0x41 + i, bars(0x100000000000ull * (i + 1), 6));
    auto r = tarvok({"debug", "update", "pcie", "ats", "entries"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "ERROR - Number of ATS entries exceeds maximum supported per device\n"
              "ERROR - Failed to get ATS entries\n");
    for (int card : {0, 1}) {
        EXPECT_TRUE(sent_msg(card, k_pcie_ats_get_msg).empty());
        EXPECT_TRUE(sent_msg(card, k_ats_entry_update_msg).empty());
    }
}

// The log goes only where a plain file may be written: not through a link,
// not into a FIFO; a missing directory is refused too.
TEST_F(PcieAtsLoad, LogFileRefused) {
    gpu_add(0x41, bars(0x100000000ull, 1));
    const std::string target = "/tmp/ats_load_target";
    std::ofstream(target) << "keep\n";
    symlink(target.c_str(), k_log);
    mkfifo("/tmp/ats_load.fifo", 0600);
    for (const std::string& path :
         {std::string(k_log), std::string("/tmp/ats_load.fifo"), std::string("/tmp/no/such")}) {
        SCOPED_TRACE(path);
        auto r = tarvok({"debug", "update", "pcie", "ats", "entries", "-o", path});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ERROR - Failed to open output file " + path + ", doesn't exist or not accessible\n");
    }
    EXPECT_EQ(read_file(target), "keep\n");
    EXPECT_EQ(emu::ctl("log"), "");
    unlink(k_log);
    unlink("/tmp/ats_load.fifo");
}

}  // namespace
