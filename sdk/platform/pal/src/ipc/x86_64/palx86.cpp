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

// What a thread holds beyond its context: the descriptors of the two BARs its
// chunks come from, closed when it maps another card or ends. At its end the
// register window's table goes too (the mappings stay, like the BARs').
struct palx86_thread_s {
    int regs = -1;
    int mem = -1;
    void close_all() {
        if (regs >= 0) close(regs);
        if (mem >= 0) close(mem);
        regs = mem = -1;
    }
    ~palx86_thread_s();
};
thread_local palx86_thread_s palx86_thread;

palx86_thread_s::~palx86_thread_s() {
    close_all();
    delete[] palx86ctx.runs;
    palx86ctx.runs = nullptr;
    palx86ctx.run_count = 0;
}

// Opens a sysfs resource file, read and write; -1 with the reason on stderr.
int palx86_bar_open(const std::string& path, uint64_t* size) {
    // The size from the open file: one walk of the sysfs path, not two.
    int fd = open(path.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(path.c_str());
        if (fd >= 0) close(fd);
        return -1;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

// Maps a whole sysfs resource file, shared, read and write.
bool palx86_map_bar(int fd, uint64_t size, uint8_t** va) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        perror("mmap");
        return false;
    }
    *va = static_cast<uint8_t*>(p);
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

// The register windows and chunks of every thread of the process are mapped
// side by side in one range of addresses: the page-table pages their pages
// need are then shared by all the cards a command's workers read at once,
// where a mapping placed on its own costs one or two of its own. The range is
// taken once and given back at once, so that a mapping put in it replaces
// nothing (MAP_FIXED_NOREPLACE) and splits no reservation; where the kernel
// has meanwhile put a mapping of its own, or once the range is used up, the
// mapping goes where the kernel puts it. Room is never handed out twice.
constexpr uint64_t k_room_size = 64ull << 20;

uint8_t* palx86_room_take(uint64_t size) {
    static uint8_t* const base = [] {
        void* p = mmap(nullptr, k_room_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return static_cast<uint8_t*>(nullptr);
        munmap(p, k_room_size);
        return static_cast<uint8_t*>(p);
    }();
    static std::atomic<uint64_t> used{0};
    if (!base || size > k_room_size) return nullptr;
    const uint64_t at = used.fetch_add(size, std::memory_order_relaxed);
    return at <= k_room_size - size ? base + at : nullptr;
}

// size bytes of fd from off, shared, read and write, at want when that is
// free, else where the kernel puts them; null when they cannot be mapped.
uint8_t* palx86_map_at(uint8_t* want, uint64_t size, int fd, uint64_t off) {
    constexpr int k_prot = PROT_READ | PROT_WRITE;
    void* p = MAP_FAILED;
    if (want) p = mmap(want, size, k_prot, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, static_cast<off_t>(off));
    if (p == MAP_FAILED) p = mmap(nullptr, size, k_prot, MAP_SHARED, fd, static_cast<off_t>(off));
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// Unmaps the thread's register window and frees its table.
void palx86_window_drop(palx86ctx_s& c) {
    for (uint32_t i = 0; i < c.run_count; i++) munmap(c.runs[i].va, c.runs[i].size);
    delete[] c.runs;
    c.runs = nullptr;
    c.run_count = 0;
}

// Unmaps what the thread's register window and chunks hold.
void palx86_extra_unmap(palx86ctx_s& c) {
    palx86_window_drop(c);
    for (uint32_t i = 0; i < c.chunk_count; i++) munmap(c.chunks[i].va, PALX86_CHUNK);
    c.chunk_count = 0;
    c.chunk_last = 0;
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
    next.chunk_count = 0;
    next.chunk_last = 0;
    // The information block is read at once and is one page: it goes beside
    // the chunks.
    const int info_fd = palx86_bar_open(dir + "/resource4", &next.info_size);
    if (info_fd < 0) return -1;
    next.info_va = palx86_map_at(palx86_room_take(next.info_size), next.info_size, info_fd, 0);
    close(info_fd);
    if (!next.info_va) {
        perror("mmap");
        return -1;
    }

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
    // The two large BARs stay open: their chunks are mapped from them.
    const int regs_fd = palx86_bar_open(dir + "/resource0", &next.regs.size);
    if (regs_fd < 0) return -1;
    const int mem_fd = palx86_bar_open(dir + "/resource2", &next.mem.size);
    if (mem_fd < 0 || !palx86_map_bar(regs_fd, next.regs.size, &next.regs.va) ||
        !palx86_map_bar(mem_fd, next.mem.size, &next.mem.va)) {
        close(regs_fd);
        if (mem_fd >= 0) close(mem_fd);
        return -1;
    }
    next.regs.base = info.regs_base;
    next.mem.base = info.mem_base;
    next.initialised = 1;
    // The old card's window and chunks are this thread's alone, and no
    // access keeps an address in them.
    palx86_extra_unmap(palx86ctx);
    palx86_thread.close_all();
    palx86_thread.regs = regs_fd;
    palx86_thread.mem = mem_fd;
    palx86ctx = next;
    return 0;
}

// A BAR maps page by page where the kernel faults its pages in (the
// emulator's files): each page of the chip's register space a scan touches
// then costs a page-table page of its own when the registers lie megabytes
// apart, which costs more than the page itself. Mapped once more, side by
// side with the other threads' windows and chunks, a few dozen such pages
// share one.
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
    uint8_t* at = palx86_room_take(mapped);
    uint8_t* const start = at;
    size_t done = 0;
    for (; done < runs.size(); done++) {
        palx86_regs_run_s& run = runs[done];
        run.va = palx86_map_at(at, run.size, palx86_thread.regs, run.pa - regs.base);
        if (!run.va) break;
        if (at) at = run.va == at ? at + run.size : nullptr;
    }
    if (done < runs.size()) {
        for (size_t i = 0; i < done; i++) munmap(runs[i].va, runs[i].size);
        return -1;
    }
    // A BAR the kernel maps whole at mmap refuses this, and needs none. The
    // runs made side by side go in one call.
    if (at) {
        madvise(start, mapped, MADV_POPULATE_READ);
    } else {
        for (const palx86_regs_run_s& run : runs) madvise(run.va, run.size, MADV_POPULATE_READ);
    }
    auto* table = new palx86_regs_run_s[runs.size()];
    std::copy(runs.begin(), runs.end(), table);
    palx86_window_drop(palx86ctx);
    palx86ctx.runs = table;
    palx86ctx.run_count = static_cast<uint32_t>(runs.size());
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

uint8_t* palx86_chunk_map(const palx86_window_s& w, uint64_t off) {
    palx86ctx_s& c = palx86ctx;
    const int fd = &w == &c.regs ? palx86_thread.regs : &w == &c.mem ? palx86_thread.mem : -1;
    if (fd < 0 || c.chunk_count == PALX86_CHUNKS || off > w.size || w.size - off < PALX86_CHUNK) return nullptr;
    uint8_t* va = palx86_map_at(palx86_room_take(PALX86_CHUNK), PALX86_CHUNK, fd, off);
    if (!va) return nullptr;
    c.chunk_last = c.chunk_count;
    c.chunks[c.chunk_count++] = {w.va + off, va};
    return va;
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
