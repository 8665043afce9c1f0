#include "sdk/platform/pal/src/ipc/x86_64/palx86.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/sys_util.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/bdf.h"
#include "sdk/include/sdk/pci_ids.h"

thread_local palx86ctx_s palx86ctx;

namespace {

// Maps a whole sysfs resource file, shared, read and write. The descriptor is
// closed at once: the mapping keeps the file.
bool palx86_map_bar(const std::string& path, uint8_t** va, uint64_t* size) {
    // The size from the open file: one walk of the sysfs path, not two.
    int fd = open(path.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(path.c_str());
        if (fd >= 0) close(fd);
        return false;
    }
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        perror("mmap");
        return false;
    }
    *va = static_cast<uint8_t*>(p);
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

// The function's PCI command register as its configuration space holds it, or
// -1 when it cannot be read.
int32_t palx86_pci_command(const std::string& bdf) {
    int fd = open(("/sys/bus/pci/devices/" + bdf + "/config").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    uint8_t word[2];
    const ssize_t n = pread(fd, word, sizeof(word), 4);
    close(fd);
    return n == static_cast<ssize_t>(sizeof(word)) ? word[0] | word[1] << 8 : -1;
}

// The register windows of every thread of the process come from one
// reservation, side by side: the page-table pages their pages need are then
// shared by all the cards a command's workers scan at once, where a window
// placed on its own costs one or two of its own (each a fault and a zeroed
// page, and dear under a hypervisor that shadows page tables). A slot is
// never handed out twice, so no window is mapped over another; once the
// reservation is used up, windows are placed on their own.
constexpr uint64_t k_windows_size = 64ull << 20;

uint8_t* palx86_window_slot(uint64_t size) {
    static uint8_t* const base = [] {
        void* p = mmap(nullptr, k_windows_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }();
    static std::atomic<uint64_t> used{0};
    if (!base || size > k_windows_size) return nullptr;
    const uint64_t at = used.fetch_add(size, std::memory_order_relaxed);
    return at <= k_windows_size - size ? base + at : nullptr;
}

}  // namespace

int32_t palx86_init_with_rsc_bdf(const char* rsc_bdf) {
    // The BDF goes on setpci's command line and into sysfs paths: nothing but
    // a BDF may get there.
    if (!rsc_bdf || !sdk::bdf_format_ok(rsc_bdf)) {
        fprintf(stderr, "device memenable failed\n");
        return -1;
    }
    // Memory space on, every other command bit off. Every worker that maps a
    // card comes here: a program started for a register that already holds
    // the value would be most of the mapping's cost.
    if (palx86_pci_command(rsc_bdf) != 2 && run_argv({"setpci", "-s", rsc_bdf, "0x4.w=2"}, false).status != 0) {
        fprintf(stderr, "device memenable failed\n");
        return -1;
    }
    std::string dir = std::string("/sys/bus/pci/devices/") + rsc_bdf;
    palx86ctx_s next = palx86ctx;
    next.initialised = 0;
    snprintf(next.rsc_bdf, sizeof(next.rsc_bdf), "%s", rsc_bdf);
    next.runs = nullptr;
    next.run_count = 0;
    next.region = nullptr;
    next.region_size = 0;
    if (!palx86_map_bar(dir + "/resource4", &next.info_va, &next.info_size)) return -1;

    palx86_info_s info = {};
    if (next.info_size >= sizeof(info)) {
        info.magic = palx86_io_rd<uint32_t>(next.info_va);
        info.version = palx86_io_rd<uint32_t>(next.info_va + 4);
        info.regs_base = palx86_io_rd<uint64_t>(next.info_va + 16);
        info.mem_base = palx86_io_rd<uint64_t>(next.info_va + 24);
    }
    // A block without the magic is not this card's: its window bases would
    // point the accessors anywhere.
    if (info.magic != PALX86_INFO_MAGIC) {
        fprintf(stderr, "palx asic-magic/host-magic 0x%x/0x%xasic-version/host-version %d/%d check failed\n",
                info.magic, PALX86_INFO_MAGIC, static_cast<int>(info.version), static_cast<int>(PALX86_INFO_VERSION));
        return -1;
    }
    if (!palx86_map_bar(dir + "/resource0", &next.regs.va, &next.regs.size)) return -1;
    next.regs.base = info.regs_base;
    if (!palx86_map_bar(dir + "/resource2", &next.mem.va, &next.mem.size)) return -1;
    next.mem.base = info.mem_base;
    next.initialised = 1;
    // The old card's register window is this thread's alone, and no access
    // keeps an address in it.
    if (palx86ctx.region) munmap(palx86ctx.region, palx86ctx.region_size);
    palx86ctx = next;
    return 0;
}

// A BAR maps page by page where the kernel faults its pages in (the
// emulator's files): each page of the chip's register space a scan touches
// then costs a page-table page of its own when the registers lie megabytes
// apart, which costs more than the page itself. In a mapping of their own,
// side by side, a few dozen such pages share one.
int32_t palx86_regs_window_set(const uint64_t* pages, size_t count) {
    constexpr uint64_t k_page = 4096;
    if (!palx86ctx.initialised) return -1;
    const palx86_window_s& regs = palx86ctx.regs;
    std::vector<palx86_regs_run_s> runs;
    uint64_t mapped = 0;
    uint8_t* unused;
    for (size_t i = 0; i < count; i++) {
        const uint64_t pa = pages[i];
        if (!palx86_window_va(regs, pa, k_page, &unused) || pa % k_page != 0 || (pa - regs.base) % k_page != 0) {
            continue;
        }
        if (!runs.empty() && runs.back().pa + runs.back().size == pa) {
            runs.back().size += k_page;
        } else {
            runs.push_back({pa, k_page, nullptr});
        }
        mapped += k_page;
    }
    if (runs.empty()) return -1;
    const uint64_t table = (runs.size() * sizeof(palx86_regs_run_s) + k_page - 1) / k_page * k_page;
    const uint64_t size = table + mapped;
    uint8_t* const slot = palx86_window_slot(size);
    void* p = mmap(slot, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (slot ? MAP_FIXED : 0), -1, 0);
    if (p == MAP_FAILED) return -1;
    uint8_t* region = static_cast<uint8_t*>(p);
    const std::string path = std::string("/sys/bus/pci/devices/") + palx86ctx.rsc_bdf + "/resource0";
    const int fd = open(path.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    bool ok = fd >= 0;
    uint8_t* at = region + table;
    for (palx86_regs_run_s& run : runs) {
        if (!ok) break;
        run.va = at;
        ok = mmap(at, run.size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd,
                  static_cast<off_t>(run.pa - regs.base)) != MAP_FAILED;
        at += run.size;
    }
    if (fd >= 0) close(fd);
    if (!ok) {
        munmap(region, size);
        return -1;
    }
    // A BAR the kernel maps whole at mmap refuses this, and needs none.
    madvise(region + table, mapped, MADV_POPULATE_READ);
    memcpy(region, runs.data(), runs.size() * sizeof(palx86_regs_run_s));
    if (palx86ctx.region) munmap(palx86ctx.region, palx86ctx.region_size);
    palx86ctx.runs = reinterpret_cast<const palx86_regs_run_s*>(region);
    palx86ctx.run_count = static_cast<uint32_t>(runs.size());
    palx86ctx.region = region;
    palx86ctx.region_size = size;
    return 0;
}

bool palx86_regs_window_va(uint64_t pa, uint64_t size, uint8_t** va) {
    const palx86_regs_run_s* first = palx86ctx.runs;
    const palx86_regs_run_s* last = first + palx86ctx.run_count;
    // The last run that starts at or below pa.
    const palx86_regs_run_s* run =
        std::upper_bound(first, last, pa, [](uint64_t a, const palx86_regs_run_s& r) { return a < r.pa; });
    if (run == first) return false;
    --run;
    const uint64_t off = pa - run->pa;
    if (size > run->size || off > run->size - size) return false;
    *va = run->va + off;
    return true;
}

int32_t pal_hw_x86_init(const char* card_bdf) {
    if (palx86ctx.initialised) return 0;
    snprintf(palx86ctx.card_bdf, sizeof(palx86ctx.card_bdf), "%s", card_bdf);
    nic_ipc_card_device_info_s dev;
    memset(&dev, 0, sizeof(dev));
    if (nic_ipc_get_card_device_info(card_bdf, &dev) != 0) {
        fprintf(stderr, "Cannot get resource device bdf for card %s\n", card_bdf);
        return -1;
    }
    return palx86_init_with_rsc_bdf(dev.rsc_bdf);
}

int32_t palx86_lazy_init() {
    if (palx86ctx.initialised) return 0;
    char rsc_bdf[NIC_IPC_BDF_SLOT] = "";
    if (const char* uuid = getenv("PAL_CARD_UUID")) {
        int32_t rc = nic_ipc_card_rsc_bdf_from_uuid(uuid, rsc_bdf);
        if (rc != 0) return rc;
    } else if (const char* bdf = getenv("PAL_RESDEV_BDF")) {
        // The variable holds bus, device and function; the domain is always 0.
        std::string full = std::string("0000:") + bdf;
        if (!sdk::bdf_format_ok(full)) {
            fprintf(stderr, "PAL_RESDEV_BDF %s is not a bus:device.function\n", bdf);
            return -1;
        }
        snprintf(rsc_bdf, sizeof(rsc_bdf), "%s", full.c_str());
    } else {
        char slots[1][NIC_IPC_BDF_SLOT];
        int32_t n = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, sdk::pci::RSC_DEVICE_ID, slots, 1);
        if (n < 0) {
            fprintf(stderr, "Resource map device %04x:%04x not found\n", sdk::pci::VENDOR_ID, sdk::pci::RSC_DEVICE_ID);
            return -1;
        }
        if (n > 0) snprintf(rsc_bdf, sizeof(rsc_bdf), "%s", slots[0]);
    }
    return palx86_init_with_rsc_bdf(rsc_bdf);
}

// The BAR's own mapping, never the register window: the caller may go on
// from the address to registers the window does not hold.
int32_t pal_hw_x86_regs_pa_to_va(uint64_t pa, uint64_t* va) {
    uint8_t* p;
    if (!palx86ctx.initialised) palx86_lazy_init();
    if (!palx86_window_va(palx86ctx.regs, pa, 1, &p)) return -1;
    *va = reinterpret_cast<uint64_t>(p);
    return 0;
}

int32_t pal_hw_x86_mem_pa_to_va(uint64_t pa, uint64_t* va) {
    uint8_t* p;
    if (!palx86_mem_va(pa, 1, &p)) return -1;
    *va = reinterpret_cast<uint64_t>(p);
    return 0;
}

int32_t pal_hw_x86_mem_va_to_pa(uint64_t* pa, uint64_t va) {
    if (!palx86ctx.initialised) palx86_lazy_init();
    const palx86_window_s& w = palx86ctx.mem;
    uint64_t start = reinterpret_cast<uint64_t>(w.va);
    *pa = va - start + w.base;
    return va >= start && va - start < w.size ? 0 : -1;
}

uint64_t pal_hw_x86_mem_totalsize() {
    if (!palx86ctx.initialised) palx86_lazy_init();
    return palx86ctx.mem.size;
}

int32_t pal_hw_x86_pmem_va(uint64_t* va) {
    if (!palx86ctx.initialised && palx86_lazy_init() != 0) return -1;
    *va = reinterpret_cast<uint64_t>(palx86ctx.info_va);
    return 0;
}
