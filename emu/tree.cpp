// The fake sysfs tree of the emulated cards: one controller (upstream port of
// the card's switch) below a host root port, two downstream ports and five
// functions per card, each with a real configuration space that lspci and
// setpci read and write; the Ethernet function has two RDMA auxiliary
// devices. Functions come and go with the host's remove and rescan, drivers
// with bind and unbind (pcie.cpp holds those reactions).
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/sys_util.h"
#include "emu/core.h"
#include "sdk/include/sdk/deadline.h"
#include "sdk/include/sdk/bdf.h"
#include "sdk/include/sdk/pci_ids.h"

namespace fs = std::filesystem;

namespace emu {

namespace {

// The identity that the host root port above each card reports, both in its vendor and device
// files and in its config space.
constexpr uint16_t HOST_PORT_VENDOR = 0x1b36;
constexpr uint16_t HOST_PORT_DEVICE = 0x000c;
// Each card owns one span of host addresses, starting at BAR_HOST_BASE + index * BAR_HOST_SPAN.
// For example, card 2 starts at 0x380200000000. Every port of the card gets the whole span as its
// window, and the endpoints' BARs are carved out of it.
constexpr uint64_t BAR_HOST_BASE = 0x380000000000ull;
constexpr uint64_t BAR_HOST_SPAN = 0x100000000ull;  // per card
// Where a removed card's BAR files wait, with their contents, for a rescan:
// in the same file system as the device directories, so that a rename moves
// them and the emulator's mappings stay valid.
constexpr const char* HELD_BARS = "/sys/devices/.cardemu-held";

// The domain is always 0000. For example, bus 0x10, device 0, function 2 gives "0000:10:00.2".
std::string bdf_text(unsigned bus, unsigned dev, unsigned fn) {
    char b[32];
    snprintf(b, sizeof(b), "0000:%02x:%02x.%x", bus, dev, fn);
    return b;
}

// Truncates the file and then writes it. Any failure ends the process with status 1, so callers
// have no error path to handle.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) {
        fprintf(stderr, "cardemu: cannot write %s\n", path.c_str());
        exit(1);
    }
}

// fmt must take exactly one unsigned long long. Results longer than 63 characters are cut.
std::string hex_line(const char* fmt, uint64_t v) {
    char b[64];
    snprintf(b, sizeof(b), fmt, static_cast<unsigned long long>(v));
    return b;
}

// Both helpers store in host byte order. The offset plus the width must lie inside c.
void put16(std::vector<uint8_t>& c, size_t off, uint16_t v) { memcpy(&c[off], &v, 2); }
void put32(std::vector<uint8_t>& c, size_t off, uint32_t v) { memcpy(&c[off], &v, 4); }

// Builds a 4096-byte config space. It holds the standard header, then a PCI Express capability at
// 0x40 (reached through the pointer at 0x34), then a VPD capability at 0x80 only when f.vpd is
// set. The extended list starts with AER at 0x100 and chains to DPC at 0x200 only for functions
// with dpc. Bridges get the type-1 header with bus numbers; endpoints get 64-bit BARs.
std::vector<uint8_t> config_space(const pci_fn_s& f) {
    std::vector<uint8_t> c(4096, 0);
    bool bridge = f.type != PCIE_ENDPOINT;
    put16(c, 0x00, f.vendor);
    put16(c, 0x02, f.device);
    // Bridges start with their command bits set; endpoints start with none.
    put16(c, 0x04, bridge ? 0x0007 : 0x0000);
    put16(c, 0x06, 0x0010);  // capability list present
    c[0x08] = 0x01;
    c[0x09] = f.class_code & 0xff;
    c[0x0a] = (f.class_code >> 8) & 0xff;
    c[0x0b] = (f.class_code >> 16) & 0xff;
    // Bit 0 selects the bridge header layout, and 0x80 marks a multifunction device.
    c[0x0e] = (bridge ? 1 : 0) | (f.multifunction ? 0x80 : 0);
    if (bridge) {
        c[0x18] = f.primary;
        c[0x19] = f.secondary;
        c[0x1a] = f.subordinate;
    } else {
        // Only even slots are written, because each 64-bit BAR uses the next slot for its high
        // half. An unassigned function keeps every BAR register zero. For example, start
        // 0x380000000000 gives a low dword of 0x0000000c and a high dword of 0x00003800.
        for (int i = 0; i < 6; i += 2) {
            if (!f.bars[i].size || f.unassigned) continue;
            uint64_t v = f.bars[i].start | 0xc;  // 64-bit prefetchable memory
            put32(c, 0x10 + 4 * i, static_cast<uint32_t>(v));
            put32(c, 0x14 + 4 * i, static_cast<uint32_t>(v >> 32));
        }
    }
    c[0x34] = 0x40;
    // PCI Express capability: Gen5 x16, link up.
    c[0x40] = 0x10;
    // This is the next-capability pointer. It links to VPD at 0x80 only when the function has VPD;
    // otherwise it ends the list.
    c[0x41] = f.vpd ? 0x80 : 0x00;
    // Capability version 2, with the device/port type placed in bits 4 to 7 from f.type.
    put16(c, 0x42, 0x0002 | (f.type << 4));
    put32(c, 0x44, 0x00008002);  // MaxPayload 512, role-based error reporting
    put16(c, 0x48, 0x2830);
    // Every function except an endpoint also sets bit 20 of this register.
    put32(c, 0x4c, 0x00000105 | (f.type == PCIE_ENDPOINT ? 0 : 0x00100000));
    put16(c, 0x52, 0x2105);
    if (f.vpd) {
        // The VPD capability has ID 3 and a next pointer of 0, so it is the last entry of the
        // list.
        c[0x80] = 0x03;
        c[0x81] = 0x00;
    }
    // Extended capabilities: AER, then DPC on ports.
    put32(c, 0x100, 0x0001 | (2u << 16) | ((f.dpc ? 0x200u : 0u) << 20));
    put32(c, 0x100 + 0x18, 0x000000a0);  // AER capabilities and control
    if (f.dpc) {
        // DPC uses ID 0x1d and version 1. Its next offset is 0, so it is the last entry.
        put32(c, 0x200, 0x001d | (1u << 16));
        put16(c, 0x204, 0x0020);
    }
    return c;
}

// VPD: identifier string, read-only section with part and serial numbers.
std::string vpd_bytes(const std::string& serial) {
    // A large resource: the tag byte, then a 16-bit little-endian length, then the data.
    auto res = [](uint8_t tag, const std::string& data) {
        std::string r(1, static_cast<char>(tag));
        r.push_back(static_cast<char>(data.size() & 0xff));
        r.push_back(static_cast<char>(data.size() >> 8));
        return r + data;
    };
    // A keyword field: two key bytes, one length byte, then the value. Values must therefore stay
    // under 256 bytes.
    auto field = [](const char* key, const std::string& v) {
        return std::string(key, 2) + static_cast<char>(v.size()) + v;
    };
    std::string ro = field("PN", "KVX-VLN-400G") + field("SN", serial) + field("EC", "A1");
    std::string head = res(0x82, "Korvex velnor network adapter");
    // RV carries one placeholder byte. It is the last byte of all, and the checksum below
    // overwrites it.
    std::string ro_res = res(0x90, ro + field("RV", std::string(1, '\0')));
    std::string all = head + ro_res;
    unsigned sum = 0;
    // Sums every byte before the last one, then sets the last byte so the total is 0 mod 256. For
    // example, a sum of 0x1234 gives 0x100 - 0x34 = 0xcc.
    for (size_t i = 0; i + 1 < all.size(); i++) sum += static_cast<uint8_t>(all[i]);
    all.back() = static_cast<char>((0x100 - (sum & 0xff)) & 0xff);
    // The end tag is appended after the checksum, so the checksum does not count it.
    all.push_back(static_cast<char>(0x78));  // end tag
    return all;
}

bool sdk_bdf_ok(const std::string& s) { return sdk::bdf_format_ok(s); }

// Gives the path of to as seen from from_dir. For example, from /sys/bus/pci/devices to
// /sys/devices/pci0000:00/X gives ../../../devices/pci0000:00/X.
std::string relative_link(const std::string& from_dir, const std::string& to) {
    return fs::path(to).lexically_relative(from_dir).string();
}

// An active attribute: a link into the emulator's attribute file system, or
// an inert empty file when that is not mounted.
void write_attr(const std::string& path, const std::string& name) {
    // An empty target means no attribute file system. create_symlink throws if path already
    // exists.
    std::string target = attrfs_path(name);
    if (target.empty()) {
        write_file(path, "");
    } else {
        fs::create_symlink(target, path);
    }
}

// Writes start, inclusive end and flags. An empty resource gets end 0. For example, start 0x1000
// with size 0x100 gives end 0x10ff.
std::string resource_line(const resource_s& r, uint64_t flags) {
    uint64_t end = r.size ? r.start + r.size - 1 : 0;
    return hex_line("0x%016llx ", r.start) + hex_line("0x%016llx ", end) + hex_line("0x%016llx\n", flags);
}

// Writes every file of the function first and the bus link last. function_present tests that link,
// so a function counts as present only once its directory is complete. Callers must check presence
// before calling, because create_symlink throws on an existing link.
void write_function(const pci_fn_s& f, const std::string& serial, const std::string& config) {
    fs::create_directories(f.dir);
    write_file(f.dir + "/config", config);
    write_file(f.dir + "/vendor", hex_line("0x%04llx\n", f.vendor));
    write_file(f.dir + "/device", hex_line("0x%04llx\n", f.device));
    write_file(f.dir + "/class", hex_line("0x%06llx\n", f.class_code));
    write_file(f.dir + "/revision", "0x01\n");
    write_file(f.dir + "/subsystem_vendor", hex_line("0x%04llx\n", f.vendor));
    write_file(f.dir + "/subsystem_device", hex_line("0x%04llx\n", f.device));
    write_file(f.dir + "/irq", "0\n");
    write_file(f.dir + "/enable", "1\n");
    write_attr(f.dir + "/remove", "remove+" + f.bdf);
    write_attr(f.dir + "/rescan", "rescan+" + f.bdf);
    // As the kernel lists them: six BARs, the ROM and the SR-IOV BARs for
    // every function; a bridge adds its four windows (the third is the
    // prefetchable one). A BAR the host could not assign reads 0 to 0.
    const bool bridge = f.type != PCIE_ENDPOINT;
    std::string res;
    // Endpoints get 13 lines; bridges get 17. Index 15 is the third bridge window and the only
    // window filled, holding the card's whole span.
    for (int i = 0; i < (bridge ? 17 : 13); i++) {
        const resource_s r = i < 6 ? f.bars[i] : i == 15 ? f.window : resource_s{};
        // Zero-size resources get zero flags. The window and the BARs carry different flags.
        const uint64_t flags = !r.size ? 0 : i == 15 ? 0x102200 : 0x14220c;
        // Unassigned zeroes only the six BAR lines.
        res += resource_line(f.unassigned && i < 6 ? resource_s{} : r, flags);
    }
    write_file(f.dir + "/resource", res);
    if (bridge) {
        write_file(f.dir + "/secondary_bus_number", std::to_string(f.secondary) + "\n");
        write_file(f.dir + "/subordinate_bus_number", std::to_string(f.subordinate) + "\n");
    }
    if (f.vpd) {
        write_file(f.dir + "/vpd", vpd_bytes(serial));
    }
    fs::create_symlink(relative_link("/sys/bus/pci/devices", f.dir), "/sys/bus/pci/devices/" + f.bdf);
}

// The same as above, with the config space built from f.
void write_function(const pci_fn_s& f, const std::string& serial) {
    auto cfg = config_space(f);
    write_function(f, serial, std::string(cfg.begin(), cfg.end()));
}

// Makes the two links that show a binding: the device name under the driver, and driver under the
// device. Elsewhere, link_exists on one of them is the test for a binding. This throws if either
// link already exists.
void bind_links(const std::string& bus, const std::string& driver, const std::string& name, const std::string& dir) {
    std::string ddir = "/sys/bus/" + bus + "/drivers/" + driver;
    fs::create_symlink(relative_link(ddir, dir), ddir + "/" + name);
    fs::create_symlink(relative_link(dir, ddir), dir + "/driver");
}

// Errors are ignored, so unbinding an unbound device does nothing.
void unbind_links(const std::string& bus, const std::string& driver, const std::string& name, const std::string& dir) {
    std::error_code ec;
    fs::remove("/sys/bus/" + bus + "/drivers/" + driver + "/" + name, ec);
    fs::remove(dir + "/driver", ec);
}

// Uses lstat, so a dangling link still counts.
bool link_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Each driver directory gets bind and unbind attributes, whose names are made from the bus, the
// driver and the action.
void driver_dir_create(const std::string& bus, const std::string& driver) {
    std::string d = "/sys/bus/" + bus + "/drivers/" + driver;
    fs::create_directories(d);
    write_attr(d + "/bind", bus + "+" + driver + "+bind");
    write_attr(d + "/unbind", bus + "+" + driver + "+unbind");
}

// An RDMA auxiliary device's uevent names its driver only while one is bound.
void rdma_uevent_write(const std::string& dir, bool bound) {
    write_file(dir + "/uevent", (bound ? std::string("DRIVER=") + RDMA_AUX_DRIVER + "\n" : std::string()) +
                                    "MODALIAS=auxiliary:lumiq.rdma\n");
}

// The RDMA auxiliary devices the Ethernet driver creates below its function
// when it binds, bound to their driver as the kernel's probe leaves them.
void rdma_devices_create(const card_topology& t, const pci_fn_s& eth) {
    // Both devices live inside the Ethernet function's directory, so removing that tree also takes
    // them away.
    for (const std::string& name : t.rdma) {
        std::string dir = eth.dir + "/" + name;
        fs::create_directories(dir);
        fs::create_symlink(relative_link("/sys/bus/auxiliary/devices", dir), "/sys/bus/auxiliary/devices/" + name);
        bind_links("auxiliary", RDMA_AUX_DRIVER, name, dir);
        rdma_uevent_write(dir, true);
    }
}

void rdma_devices_delete(const card_topology& t, const pci_fn_s& eth) {
    std::error_code ec;
    for (const std::string& name : t.rdma) {
        // Unbind links go first, then the bus link, then the device directory. Errors are ignored
        // throughout.
        unbind_links("auxiliary", RDMA_AUX_DRIVER, name, eth.dir + "/" + name);
        fs::remove("/sys/bus/auxiliary/devices/" + name, ec);
        fs::remove_all(eth.dir + "/" + name, ec);
    }
}

// Sparse BAR file of the given size, mapped shared so that seeded values show
// up in tarvok's own mappings of the same file.
uint8_t* make_bar(const std::string& path, uint64_t size) {
    // O_TRUNC empties any file already at the path. ftruncate then makes it sparse, so a large
    // window costs nothing until it is written. Any failure exits.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        perror(path.c_str());
        exit(1);
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The shared mapping outlives the descriptor and follows the file through later renames.
    close(fd);
    if (p == MAP_FAILED) {
        perror("mmap");
        exit(1);
    }
    return static_cast<uint8_t*>(p);
}

// These sizes must match the ones bars_attach passed to make_bar.
void unmap_bars(card_state& card) {
    if (card.regs) munmap(card.regs, REG_WINDOW_SIZE);
    if (card.mem) munmap(card.mem, MEM_WINDOW_SIZE);
    if (card.info) munmap(card.info, INFO_BLOCK_SIZE);
    card.regs = card.mem = card.info = nullptr;
}

// The resource function's BARs in slots 0, 2 and 4, in the same order bars_attach maps them.
constexpr const char* BAR_FILES[3] = {"resource0", "resource2", "resource4"};

// For example, card 1's resource2 waits as /sys/devices/.cardemu-held/1-resource2.
std::string held_bar(const card_topology& t, const char* file) {
    return std::string(HELD_BARS) + "/" + std::to_string(t.index) + "-" + file;
}

// The resource function's BAR files: the held ones back in place (the card's
// registers and memory as they were), or fresh ones.
void bars_attach(card_state& card, const pci_fn_s& rsc) {
    // A non-null regs means the mappings survived a remove. The held files are renamed back, and
    // the mappings, which follow the files, keep the card's contents. Rename errors are ignored.
    if (card.regs) {
        std::error_code ec;
        for (const char* file : BAR_FILES) fs::rename(held_bar(card.topo, file), rsc.dir + "/" + file, ec);
        return;
    }
    card.regs = make_bar(rsc.dir + "/resource0", REG_WINDOW_SIZE);
    card.mem = make_bar(rsc.dir + "/resource2", MEM_WINDOW_SIZE);
    card.info = make_bar(rsc.dir + "/resource4", INFO_BLOCK_SIZE);
    // The info block holds four 32-bit words (the magic, 1, 0, 0), then the register and memory
    // window bases as two 64-bit words at offset 16.
    uint32_t words[4] = {INFO_BLOCK_MAGIC, 1, 0, 0};
    memcpy(card.info, words, sizeof(words));
    uint64_t bases[2] = {REG_WINDOW_BASE, MEM_WINDOW_BASE};
    memcpy(card.info + 16, bases, sizeof(bases));
}

// Moves the BAR files out before the device directory is deleted, which keeps both their contents
// and the live mappings. Errors are ignored.
void bars_hold(const card_state& card, const pci_fn_s& rsc) {
    std::error_code ec;
    fs::create_directories(HELD_BARS, ec);
    for (const char* file : BAR_FILES) fs::rename(rsc.dir + "/" + file, held_bar(card.topo, file), ec);
}

// The entry of the IPC device node below the grell or core function, through
// which the host finds the node.
void ipc_entry_write(const card_topology& t, const pci_fn_s& f, bool present) {
    // The grell function gets a misc entry; any other function gets a fwctl entry. Both are
    // numbered by the card index, and callers pass only grell or core.
    const std::string dir = f.bdf == t.grell ? f.dir + "/misc/grellipcdev" + std::to_string(t.index)
                                             : f.dir + "/fwctl/fwctl" + std::to_string(t.index);
    std::error_code ec;
    if (present) {
        fs::create_directories(dir, ec);
    } else {
        fs::remove_all(dir, ec);
    }
}

// The host interfaces of the card's LIFs, made when the Ethernet driver
// binds and removed when it lets go (below).
void host_netdevs_make(card_state& card);
void host_netdevs_remove(card_state& card);
// Takes every interface the emulator made out of the network namespace.
void host_netdevs_forget();

// What the driver's probe adds besides the links.
void driver_probed(card_state& card, const pci_fn_s& f, const std::string& driver) {
    // Only the Ethernet driver's probe has side effects. It creates the RDMA devices first, then
    // the host interfaces, whose RoCE entries link to those devices.
    if (driver != "lumiq") return;
    rdma_devices_create(card.topo, f);
    host_netdevs_make(card);
}

}  // namespace

// Lists parents before children: host port, upstream port, both downstream ports, then the five
// endpoints from index 4. function_tree_remove walks the list backwards to remove children first.
// The function only computes and touches no files.
std::vector<pci_fn_s> card_functions(const card_topology& t) {
    unsigned b = t.bus;
    std::string host = "/sys/devices/pci0000:00/" + t.host_port;
    std::string up = host + "/" + t.bdf;
    uint64_t host_base = BAR_HOST_BASE + static_cast<uint64_t>(t.index) * BAR_HOST_SPAN;
    std::vector<pci_fn_s> fns;
    // The returned reference points into fns and stays valid only until the next push_back. Each
    // caller uses it before adding again.
    auto add = [&](const std::string& bdf, const std::string& dir, uint16_t vendor, uint16_t device,
                   uint32_t cls, pcie_type_e type, const char* driver) -> pci_fn_s& {
        pci_fn_s f;
        f.bdf = bdf;
        f.dir = dir;
        f.vendor = vendor;
        f.device = device;
        f.class_code = cls;
        f.type = type;
        f.driver = driver;
        // Every port gets the card's whole span as its window.
        if (type != PCIE_ENDPOINT) f.window = {host_base, BAR_HOST_SPAN};
        fns.push_back(f);
        return fns.back();
    };
    auto& hp = add(t.host_port, host, HOST_PORT_VENDOR, HOST_PORT_DEVICE, 0x060400, PCIE_ROOT_PORT, "pcieport");
    // For card bus b, the host port covers b to b+7 and the upstream port covers b+1 to b+7.
    // Downstream port i owns only b+2+i. For example, card 0 has b = 8, and its downstream ports
    // own buses 10 and 11.
    hp.primary = 0, hp.secondary = b, hp.subordinate = b + 7, hp.dpc = true;
    auto& us = add(t.bdf, up, sdk::pci::VENDOR_ID, sdk::pci::BRIDGE_DEVICE_IDS[0], 0x060400, PCIE_UPSTREAM,
                   "pcieport");
    us.primary = b, us.secondary = b + 1, us.subordinate = b + 7;
    for (int i = 0; i < 2; i++) {
        auto& ds = add(t.dsp[i], up + "/" + t.dsp[i], sdk::pci::VENDOR_ID, sdk::pci::DOWNSTREAM_PORT_DEVICE_ID,
                       0x060400, PCIE_DOWNSTREAM, "pcieport");
        ds.primary = b + 1, ds.secondary = b + 2 + i, ds.subordinate = b + 2 + i, ds.dpc = true;
    }
    std::string d0 = up + "/" + t.dsp[0] + "/", d1 = up + "/" + t.dsp[1] + "/";
    auto& rsc = add(t.rsc, d0 + t.rsc, sdk::pci::VENDOR_ID, sdk::pci::RSC_DEVICE_ID, 0x058000, PCIE_ENDPOINT, "");
    // The three windows sit back to back from the card's base; bars_attach backs them with files.
    rsc.bars[0] = {host_base, REG_WINDOW_SIZE};
    rsc.bars[2] = {host_base + REG_WINDOW_SIZE, MEM_WINDOW_SIZE};
    rsc.bars[4] = {host_base + REG_WINDOW_SIZE + MEM_WINDOW_SIZE, INFO_BLOCK_SIZE};
    rsc.multifunction = true;
    add(t.grell, d0 + t.grell, sdk::pci::VENDOR_ID, sdk::pci::GRELL_DEVICE_ID, 0x0b4000, PCIE_ENDPOINT, "grell_ipc");
    add(t.core, d0 + t.core, sdk::pci::VENDOR_ID, sdk::pci::CORE_DEVICE_ID, 0x120000, PCIE_ENDPOINT, "kvd_core");
    auto& eth = add(t.eth, d1 + t.eth, sdk::pci::VENDOR_ID, sdk::pci::ETH_DEVICE_ID, 0x020000, PCIE_ENDPOINT, "lumiq");
    eth.multifunction = true;
    add(t.aux, d1 + t.aux, sdk::pci::VENDOR_ID, sdk::pci::AUX_DEVICE_ID, 0x088000, PCIE_ENDPOINT, "");
    // Every endpoint gets VPD. Endpoints without a BAR 0 get a 64 KiB one at base + 0xd0000000 + i
    // MiB. For example, grell (i = 5) gets base + 0xd0500000.
    for (size_t i = 4; i < fns.size(); i++) {
        fns[i].vpd = true;
        if (!fns[i].bars[0].size) {
            fns[i].bars[0] = {host_base + 0xd0000000ull + i * 0x100000ull, 0x10000};
        }
    }
    return fns;
}

// Presence is the bus link alone, even if it dangles.
bool function_present(const std::string& bdf) { return link_exists("/sys/bus/pci/devices/" + bdf); }

// Only grell and core functions that are currently present get their entries created or removed.
void card_ipc_entries_write(card_state& card, bool present) {
    const card_topology& t = card.topo;
    for (const auto& f : card_functions(t)) {
        if ((f.bdf == t.grell || f.bdf == t.core) && function_present(f.bdf)) ipc_entry_write(t, f, present);
    }
}

// Writes, parents first, only the functions not yet present, so a rescan after a remove restores
// just what went. zero_bars marks endpoints unassigned: their BARs read zero, and the resource
// function gets no BAR files. The host port's saved config, if there is one, replaces the built
// one, so config writes survive a remove. Drivers are bound as a probe would bind them.
void card_tree_write(card_state& card, bool zero_bars) {
    const card_topology& t = card.topo;
    auto& host = card.get<pci_host_s>();
    // f is taken by value because unassigned is set on the copy.
    for (pci_fn_s f : card_functions(t)) {
        if (function_present(f.bdf)) continue;
        f.unassigned = zero_bars && f.type == PCIE_ENDPOINT;
        if (f.bdf == t.host_port && !host.host_port_config.empty()) {
            write_function(f, card.str("serial"), host.host_port_config);
        } else {
            write_function(f, card.str("serial"));
        }
        if (f.bdf == t.grell || f.bdf == t.core) ipc_entry_write(t, f, true);
        // Skipped when unassigned, so held BAR files stay held and regs keeps its mapping.
        if (f.bdf == t.rsc && !f.unassigned) bars_attach(card, f);
        if (!f.driver.empty()) {
            bind_links("pci", f.driver, f.bdf, f.dir);
            driver_probed(card, f, f.driver);
        }
    }
}

// Matches top and everything below it by directory prefix. The added slash lets .../X match
// .../X/Y but not .../X1.
void function_tree_remove(card_state& card, const pci_fn_s& top) {
    const card_topology& t = card.topo;
    auto fns = card_functions(t);
    // Children first, as the kernel takes them away.
    for (auto it = fns.rbegin(); it != fns.rend(); ++it) {
        const pci_fn_s& f = *it;
        if ((f.dir != top.dir && f.dir.compare(0, top.dir.size() + 1, top.dir + "/") != 0) ||
            !function_present(f.bdf)) {
            continue;
        }
        std::error_code ec;
        fs::path drv = fs::read_symlink(f.dir + "/driver", ec);
        // Unbinding comes first so the Ethernet teardown can remove its interfaces and RDMA
        // devices while their directories still exist.
        if (!ec) pci_driver_unbind(card, f, drv.filename().string());
        if (f.bdf == t.host_port) {
            std::ifstream in(f.dir + "/config", std::ios::binary);
            // The host port's config, with any writes made to it, is kept for the next
            // card_tree_write.
            card.get<pci_host_s>().host_port_config.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The files must move out before remove_all below deletes them. An unassigned resource
        // function has no BAR files, so it is skipped.
        if (f.bdf == t.rsc && link_exists(f.dir + "/" + BAR_FILES[0])) bars_hold(card, f);
        fs::remove("/sys/bus/pci/devices/" + f.bdf, ec);
    }
    std::error_code ec;
    // Deletes the directories of every matched function in one step.
    fs::remove_all(top.dir, ec);
}

// Returns an errno value instead of setting errno. The result is ENODEV if the function is absent
// or the driver is not its own, EBUSY if it is already bound, and 0 after binding.
int pci_driver_bind(card_state& card, const pci_fn_s& f, const std::string& driver) {
    if (!function_present(f.bdf) || driver != f.driver) return ENODEV;
    if (link_exists(f.dir + "/driver")) return EBUSY;
    bind_links("pci", driver, f.bdf, f.dir);
    driver_probed(card, f, driver);
    return 0;
}

// ENODEV unless the function is bound to this driver. For the Ethernet driver, the interfaces go
// before the RDMA devices, the reverse of driver_probed.
int pci_driver_unbind(card_state& card, const pci_fn_s& f, const std::string& driver) {
    if (!link_exists("/sys/bus/pci/drivers/" + driver + "/" + f.bdf)) return ENODEV;
    if (driver == "lumiq") {
        host_netdevs_remove(card);
        rdma_devices_delete(card.topo, f);
    }
    unbind_links("pci", driver, f.bdf, f.dir);
    return 0;
}

// Resolves the bus link to the device's real directory. Returns ENODEV for an unknown device or
// for any driver other than the RDMA one.
int aux_driver_bind(const std::string& device, const std::string& driver) {
    std::error_code ec;
    fs::path dir = fs::canonical("/sys/bus/auxiliary/devices/" + device, ec);
    if (ec || driver != RDMA_AUX_DRIVER) return ENODEV;
    if (link_exists(dir.string() + "/driver")) return EBUSY;
    bind_links("auxiliary", driver, device, dir.string());
    rdma_uevent_write(dir.string(), true);
    return 0;
}

// Resolving through the driver's link gives ENODEV unless the device is bound to that driver. The
// device stays, and its uevent loses the DRIVER line.
int aux_driver_unbind(const std::string& device, const std::string& driver) {
    std::error_code ec;
    fs::path dir = fs::canonical("/sys/bus/auxiliary/drivers/" + driver + "/" + device, ec);
    if (ec) return ENODEV;
    unbind_links("auxiliary", driver, device, dir.string());
    rdma_uevent_write(dir.string(), false);
    return 0;
}

namespace {

// Empties dir but keeps it. Errors are ignored, and a missing dir does nothing.
void clear_dir(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        fs::remove_all(e.path(), ec);
    }
}

}  // namespace

// Card n gets buses 8(n+1) to 8(n+1)+7 and root port device n+1. For example, card 1 gets root
// port 0000:00:02.0, bus 0x10, resource function 0000:12:00.0, Ethernet 0000:13:00.0, and RDMA
// devices 2 and 3.
card_topology make_topology(int index) {
    card_topology t;
    t.index = index;
    t.bus = 8 * (index + 1);
    unsigned b = t.bus;
    t.host_port = bdf_text(0, index + 1, 0);
    t.bdf = bdf_text(b, 0, 0);
    t.dsp[0] = bdf_text(b + 1, 0, 0);
    t.dsp[1] = bdf_text(b + 1, 1, 0);
    t.rsc = bdf_text(b + 2, 0, 0);
    t.grell = bdf_text(b + 2, 0, 1);
    t.core = bdf_text(b + 2, 0, 2);
    t.eth = bdf_text(b + 3, 0, 0);
    t.aux = bdf_text(b + 3, 0, 1);
    // Auxiliary device ids are numbered across the host.
    t.rdma[0] = "lumiq.rdma." + std::to_string(2 * index);
    t.rdma[1] = "lumiq.rdma." + std::to_string(2 * index + 1);
    t.grell_node = "/dev/grellipcdev" + std::to_string(index);
    t.fwctl_node = "/dev/fwctl/fwctl" + std::to_string(index);
    t.rsc_dir = "/sys/bus/pci/devices/" + t.rsc;
    return t;
}

// Exits with status 2 unless each tree it will write is a tmpfs.
void check_private_trees() {
    for (const char* p : {"/sys/bus", "/sys/class", "/sys/devices", "/dev", "/run"}) {
        struct statfs st;
        if (statfs(p, &st) != 0 || st.f_type != TMPFS_MAGIC) {
            fprintf(stderr, "cardemu: %s is not a private tmpfs; run me through emu/sandbox\n", p);
            exit(2);
        }
    }
}

// Rewrites the VPD file of each present VPD function from the current serial.
void write_vpd(const card_state& card) {
    for (const auto& f : card_functions(card.topo)) {
        if (f.vpd && function_present(f.bdf)) write_file(f.dir + "/vpd", vpd_bytes(card.str("serial")));
    }
}

// Accepts only "grell" or "core". Bind and unbind results are ignored, so binding an already bound
// function changes nothing.
std::string set_driver_bound(card_state& card, const std::string& which, bool bound) {
    const card_topology& t = card.topo;
    std::string bdf = which == "grell" ? t.grell : which == "core" ? t.core : "";
    if (bdf.empty()) return "unknown function " + which + " (grell or core)";
    for (const auto& f : card_functions(t)) {
        if (f.bdf != bdf) continue;
        if (bound) {
            pci_driver_bind(card, f, f.driver);
        } else {
            pci_driver_unbind(card, f, f.driver);
        }
    }
    return "";
}

// Starts over. It deletes the interfaces made earlier, unmaps the BARs, empties the bus and class
// trees along with the device and held-BAR trees, and recreates the fixed directories and driver
// entries. It then writes every card with assigned BARs.
void build_tree(std::vector<std::unique_ptr<card_state>>& cards) {
    check_private_trees();
    host_netdevs_forget();
    // Must come before card_tree_write. With regs null, bars_attach makes fresh zeroed files
    // instead of renaming held ones, which are deleted below.
    for (auto& c : cards) unmap_bars(*c);
    clear_dir("/sys/bus");
    clear_dir("/sys/class");
    std::error_code ec;
    fs::remove_all("/sys/devices/pci0000:00", ec);
    fs::remove_all(HELD_BARS, ec);
    for (const char* d : {"/sys/bus/pci/devices", "/sys/bus/pci/slots", "/sys/bus/auxiliary/devices",
                          "/sys/bus/auxiliary/drivers", "/sys/class/net", "/sys/class/infiniband",
                          "/sys/devices/pci0000:00"}) {
        fs::create_directories(d);
    }
    for (const char* drv : {"grell_ipc", "kvd_core", "lumiq", "kvd_vfio_pci", "pcieport"}) {
        driver_dir_create("pci", drv);
    }
    driver_dir_create("auxiliary", RDMA_AUX_DRIVER);
    write_attr("/sys/bus/pci/rescan", "rescan+pci");
    for (auto& c : cards) card_tree_write(*c, false);
}

// Adds one function directly below the root bus, outside any card, with no driver. Returns "" or
// the reason it refused.
std::string add_function(const std::string& bdf, uint16_t vendor, uint16_t device, bool bridge) {
    if (!sdk_bdf_ok(bdf)) return "bad BDF " + bdf;
    if (fs::exists("/sys/bus/pci/devices/" + bdf)) return bdf + " exists";
    pci_fn_s f;
    f.bdf = bdf;
    f.dir = "/sys/devices/pci0000:00/" + bdf;
    f.vendor = vendor;
    f.device = device;
    f.class_code = bridge ? 0x060400 : 0x020000;
    f.type = bridge ? PCIE_DOWNSTREAM : PCIE_ENDPOINT;
    // Every function added this way gets the same BAR 0.
    f.bars[0] = {0x3f0000000000ull, 0x10000};
    // A bridge without bus numbers: no secondary_bus_number files.
    write_function(f, "");
    if (bridge) {
        fs::remove(f.dir + "/secondary_bus_number");
        fs::remove(f.dir + "/subordinate_bus_number");
    }
    return "";
}

// Writes only while the register window is mapped and the four bytes lie inside it. For example,
// pa = REG_WINDOW_BASE + 8 lands at byte 8 of resource0. Anything else is dropped.
void reg_write32(card_state& card, uint64_t pa, uint32_t value) {
    if (card.regs && pa >= REG_WINDOW_BASE && pa + 4 <= REG_WINDOW_BASE + REG_WINDOW_SIZE) {
        memcpy(card.regs + (pa - REG_WINDOW_BASE), &value, 4);
    }
}

// An unmapped window or an out-of-range address reads 0xffffffff.
uint32_t reg_read32(const card_state& card, uint64_t pa) {
    uint32_t v = 0xffffffff;
    if (card.regs && pa >= REG_WINDOW_BASE && pa + 4 <= REG_WINDOW_BASE + REG_WINDOW_SIZE) {
        memcpy(&v, card.regs + (pa - REG_WINDOW_BASE), 4);
    }
    return v;
}

}  // namespace emu

namespace emu {
namespace {

// The card index fills the last three digits. For example, card 3 gives a 14-character serial, the
// most set_serial allows.
std::string default_serial(const card_topology& t) {
    char b[16];
    snprintf(b, sizeof(b), "KVX24450000%03d", t.index);
    return b;
}

// Rejects an empty value or one over 14 characters. The VPD files are rewritten from
// card.str("serial"), not from value.
std::string set_serial(card_state& card, const std::string& value) {
    if (value.empty() || value.size() > 14) return "a serial number has 1 to 14 characters";
    write_vpd(card);
    return "";
}

}  // namespace

EMU_STATE_KEY("serial", default_serial, set_serial);

}  // namespace emu

// --- the host's network interfaces of the cards' LIFs ---

namespace emu {
namespace {

// A card's host interfaces by the LIF they belong to; kept while the driver
// is unbound, so that a rebind brings them back.
struct host_netdevs_s {
    // Ordered by LIF, so interfaces are made and removed in LIF order.
    std::map<uint16_t, host_netdev_s> by_lif;
};

// Every interface the emulator has made in the sandbox's network namespace: a
// reset drops the cards' tables but not the namespace's interfaces.
std::set<std::string>& netdevs_made() {
    // A function-local static that outlives card resets. host_netdevs_forget uses it to delete
    // interfaces from the namespace.
    static std::set<std::string> made;
    return made;
}

// The limits netdev_check enforces on one interface.
constexpr size_t k_max_addrs = 16;
constexpr size_t k_max_roce = 8;

// The kernel's rule for an interface name: the name becomes a path below
// /sys/class/net and an argument of ip.
bool ifname_ok(const std::string& n) {
    // For example, "eth0:1" and "a b" are rejected, and so is any name over 15 bytes.
    if (n.empty() || n.size() > 15 || n == "." || n == "..") return false;
    return std::none_of(n.begin(), n.end(),
                        [](char c) { return c == '/' || c == ':' || isspace(static_cast<unsigned char>(c)); });
}

// A RoCE device name is a path below /sys/class/infiniband; ',' separates the
// key's list.
bool roce_name_ok(const std::string& n) {
    if (n.empty() || n.size() > 63 || n == "." || n == "..") return false;
    return std::none_of(n.begin(), n.end(),
                        [](char c) { return c == '/' || c == ',' || isspace(static_cast<unsigned char>(c)); });
}

// "ADDR" or "ADDR/PREFIX", IPv4 or IPv6: nothing else reaches ip.
bool addr_ok(const std::string& a) {
    const size_t slash = a.find('/');
    const std::string host = a.substr(0, slash);
    unsigned char raw[16];
    const int max = inet_pton(AF_INET, host.c_str(), raw) == 1    ? 32
                    : inet_pton(AF_INET6, host.c_str(), raw) == 1 ? 128
                                                                  : -1;
    if (max < 0) return false;
    if (slash == std::string::npos) return true;
    const std::string len = a.substr(slash + 1);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (len.empty() || len.size() > 3 || !std::all_of(len.begin(), len.end(), digit)) return false;
    return std::stoi(len) <= max;
}

// Runs the host's ip with the arguments as they are (no shell): "" or what
// went wrong, with what ip said.
std::string ip_run(const std::vector<std::string>& args) {
    // ip's output goes to a pipe that is read after it has finished. A trailing newline and spaces
    // are trimmed from what it said, and exit 0 gives "".
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string line = "ip";
    for (const std::string& a : args) line += " " + a;
    int fds[2];
    // O_CLOEXEC keeps the pipe ends out of other children.
    if (pipe2(fds, O_CLOEXEC) != 0) return line + ": " + strerror(errno);
    int32_t rc;
    {
        // ip answers at once; a hung one must not hold the emulator's lock.
        sdk::deadline_scope within(sdk::deadline_clock::now() + std::chrono::seconds(10));
        run_opts_s opts;
        opts.out_fd = fds[1];
        rc = run_argv_pieces(argv, 1, [](std::string_view) {}, nullptr, opts);
    }
    // Closing the write end lets read reach end of file once ip has finished.
    close(fds[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) said.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    // Success ignores anything ip wrote.
    if (rc == 0) return "";
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    if (rc == RUN_NOT_STARTED) return line + ": cannot start ip";
    if (rc == RUN_STOPPED) return line + ": no answer within 10 s";
    return line + ": " + (said.empty() ? "exit " + std::to_string(rc) : said);
}

// Returns a copy of the card's Ethernet function, or an empty one if it is not found.
pci_fn_s eth_function(const card_topology& t) {
    for (const pci_fn_s& f : card_functions(t)) {
        if (f.bdf == t.eth) return f;
    }
    return {};
}

// Bound means lumiq's directory holds a link for the function.
bool eth_bound(const card_topology& t) { return link_exists("/sys/bus/pci/drivers/lumiq/" + t.eth); }

// Deletes the namespace interface only if this process made it, because erase returns 1 only then.
// Tree errors are ignored, so this also clears a half-made interface.
void netdev_remove(const card_state& card, const host_netdev_s& dev) {
    const pci_fn_s eth = eth_function(card.topo);
    std::error_code ec;
    if (netdevs_made().erase(dev.name)) ip_run({"link", "del", dev.name});
    fs::remove("/sys/class/net/" + dev.name, ec);
    fs::remove_all(eth.dir + "/net/" + dev.name, ec);
    for (const std::string& r : dev.roce) {
        fs::remove("/sys/class/infiniband/" + r, ec);
        fs::remove_all(eth.dir + "/infiniband/" + r, ec);
    }
    // Only when nothing else is left in them.
    fs::remove(eth.dir + "/net", ec);
    fs::remove(eth.dir + "/infiniband", ec);
}

// The interface in the namespace and in the tree, as the driver makes it for
// a bound function; on failure nothing of it is left.
std::string netdev_make(const card_state& card, const host_netdev_s& dev) {
    // Refuses names already in the tree, then adds the bridge, brings it up and adds each address,
    // and only then writes the tree entries. On a failure after the add, for example at the second
    // address, netdev_remove deletes everything made.
    const card_topology& t = card.topo;
    const pci_fn_s eth = eth_function(t);
    if (link_exists("/sys/class/net/" + dev.name)) return "/sys/class/net/" + dev.name + " exists";
    for (const std::string& r : dev.roce) {
        if (link_exists("/sys/class/infiniband/" + r)) return "/sys/class/infiniband/" + r + " exists";
    }
    std::string err = ip_run({"link", "add", dev.name, "type", "bridge"});
    if (!err.empty()) return err;
    // Recorded at once, so netdev_remove or host_netdevs_forget deletes the interface even if a
    // later step fails.
    netdevs_made().insert(dev.name);
    err = ip_run({"link", "set", dev.name, "up"});
    for (size_t i = 0; err.empty() && i < dev.addrs.size(); i++) {
        err = ip_run({"addr", "add", dev.addrs[i], "dev", dev.name, "nodad"});
    }
    std::error_code ec;
    const std::string dir = eth.dir + "/net/" + dev.name;
    if (err.empty()) {
        fs::create_directories(dir, ec);
        if (!ec) fs::create_symlink(relative_link(dir, eth.dir), dir + "/device", ec);
        if (!ec) fs::create_symlink(relative_link("/sys/class/net", dir), "/sys/class/net/" + dev.name, ec);
        for (size_t i = 0; !ec && i < dev.roce.size(); i++) {
            const std::string rdir = eth.dir + "/infiniband/" + dev.roce[i];
            fs::create_directories(rdir, ec);
            // Links the RoCE device to the RDMA auxiliary device chosen by dev.rdma, which is 0 or
            // 1.
            if (!ec) fs::create_symlink(relative_link(rdir, eth.dir + "/" + t.rdma[dev.rdma]), rdir + "/device", ec);
            const std::string link = "/sys/class/infiniband/" + dev.roce[i];
            if (!ec) fs::create_symlink(relative_link("/sys/class/infiniband", rdir), link, ec);
        }
        if (ec) err = "cannot write the sysfs entries of " + dev.name + ": " + ec.message();
    }
    if (!err.empty()) netdev_remove(card, dev);
    return err;
}

// Returns "" or the first problem. The shape of the entry is checked first, then its names against
// every card's table, skipping only the entry being replaced (same card, same LIF).
std::string netdev_check(const card_state& card, uint16_t lif, const host_netdev_s& dev) {
    if (!ifname_ok(dev.name)) {
        return "\"" + dev.name + "\" is no interface name (1 to 15 bytes, not . or .., no /, : or white space)";
    }
    if (dev.addrs.size() > k_max_addrs) return "at most " + std::to_string(k_max_addrs) + " addresses";
    if (dev.roce.size() > k_max_roce) return "at most " + std::to_string(k_max_roce) + " RoCE devices";
    if (dev.rdma >= 2) return "no RDMA auxiliary device " + std::to_string(dev.rdma);
    for (const std::string& a : dev.addrs) {
        if (!addr_ok(a)) return "bad address " + a + " (an IPv4 or IPv6 address, /PREFIX optional)";
    }
    for (size_t i = 0; i < dev.roce.size(); i++) {
        if (!roce_name_ok(dev.roce[i])) return "bad RoCE device name " + dev.roce[i];
        // Searches only the earlier entries, so each duplicate is reported once.
        if (std::find(dev.roce.begin(), dev.roce.begin() + i, dev.roce[i]) != dev.roce.begin() + i) {
            return "RoCE device " + dev.roce[i] + " given twice";
        }
    }
    // Names are the host's: one interface or RoCE device of a name across
    // all cards.
    for (const auto& other : g_emu().cards) {
        for (const auto& [id, d] : other->get<host_netdevs_s>().by_lif) {
            if (other.get() == &card && id == lif) continue;
            if (d.name == dev.name) return "interface " + dev.name + " belongs to another LIF";
            for (const std::string& r : dev.roce) {
                if (std::find(d.roce.begin(), d.roce.end(), r) != d.roce.end()) {
                    return "RoCE device " + r + " belongs to another LIF";
                }
            }
        }
    }
    return "";
}

// A failure is reported and skipped, so the remaining LIFs still get their interfaces.
void host_netdevs_make(card_state& card) {
    for (const auto& [id, dev] : card.get<host_netdevs_s>().by_lif) {
        const std::string err = netdev_make(card, dev);
        if (!err.empty()) fprintf(stderr, "cardemu: card %d LIF %u: %s\n", card.topo.index, id, err.c_str());
    }
}

void host_netdevs_remove(card_state& card) {
    for (const auto& [id, dev] : card.get<host_netdevs_s>().by_lif) netdev_remove(card, dev);
}

// The card tables are left as they are, so a later bind makes the interfaces again.
void host_netdevs_forget() {
    for (const std::string& name : netdevs_made()) ip_run({"link", "del", name});
    netdevs_made().clear();
}

}  // namespace

// A non-null dev sets the LIF's interface; a null dev clears it. An identical entry returns at
// once. While the Ethernet driver is bound, the old interface is removed before the new one is
// made, because they may share names; if the new one fails, the old one is remade and the table
// stays unchanged. While unbound, only the table changes, and the next bind applies it.
std::string host_netdev_set(card_state& card, uint16_t lif, const host_netdev_s* dev) {
    auto& table = card.get<host_netdevs_s>().by_lif;
    const auto old = table.find(lif);
    if (dev && old != table.end() && old->second == *dev) return "";
    if (dev) {
        const std::string err = netdev_check(card, lif, *dev);
        if (!err.empty()) return err;
    }
    const bool bound = eth_bound(card.topo);
    if (bound && old != table.end()) netdev_remove(card, old->second);
    if (bound && dev) {
        const std::string err = netdev_make(card, *dev);
        if (!err.empty()) {
            // The result of remaking the old interface is ignored; the new interface's error is
            // what is returned.
            if (old != table.end()) netdev_make(card, old->second);
            return err;
        }
    }
    if (dev) {
        table[lif] = *dev;
    } else if (old != table.end()) {
        table.erase(old);
    }
    return "";
}

}  // namespace emu
