// The fake sysfs tree of the emulated cards: one controller (upstream port of
// the card's switch) below a host root port, two downstream ports and five
// functions per card, each with a real configuration space that lspci and
// setpci read and write.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "emu/core.h"
#include "sdk/include/sdk/bdf.h"
#include "sdk/include/sdk/pci_ids.h"

namespace fs = std::filesystem;

namespace emu {

namespace {

constexpr uint16_t HOST_PORT_VENDOR = 0x1b36;
constexpr uint16_t HOST_PORT_DEVICE = 0x000c;
constexpr uint64_t BAR_HOST_BASE = 0x380000000000ull;

enum pcie_type_e { PCIE_ENDPOINT = 0, PCIE_ROOT_PORT = 4, PCIE_UPSTREAM = 5, PCIE_DOWNSTREAM = 6 };

struct resource_s {
    uint64_t start = 0, size = 0;
};

struct pci_fn_s {
    std::string bdf, dir;  // dir: absolute sysfs device directory
    uint16_t vendor = sdk::pci::VENDOR_ID, device = 0;
    uint32_t class_code = 0;
    pcie_type_e type = PCIE_ENDPOINT;
    unsigned primary = 0, secondary = 0, subordinate = 0;
    bool vpd = false, dpc = false, multifunction = false;
    resource_s bars[6];
};

std::string bdf_text(unsigned bus, unsigned dev, unsigned fn) {
    char b[32];
    snprintf(b, sizeof(b), "0000:%02x:%02x.%x", bus, dev, fn);
    return b;
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) {
        fprintf(stderr, "cardemu: cannot write %s\n", path.c_str());
        exit(1);
    }
}

std::string hex_line(const char* fmt, uint64_t v) {
    char b[64];
    snprintf(b, sizeof(b), fmt, static_cast<unsigned long long>(v));
    return b;
}

void put16(std::vector<uint8_t>& c, size_t off, uint16_t v) { memcpy(&c[off], &v, 2); }
void put32(std::vector<uint8_t>& c, size_t off, uint32_t v) { memcpy(&c[off], &v, 4); }

std::vector<uint8_t> config_space(const pci_fn_s& f) {
    std::vector<uint8_t> c(4096, 0);
    bool bridge = f.type != PCIE_ENDPOINT;
    put16(c, 0x00, f.vendor);
    put16(c, 0x02, f.device);
    put16(c, 0x04, bridge ? 0x0007 : 0x0000);
    put16(c, 0x06, 0x0010);  // capability list present
    c[0x08] = 0x01;
    c[0x09] = f.class_code & 0xff;
    c[0x0a] = (f.class_code >> 8) & 0xff;
    c[0x0b] = (f.class_code >> 16) & 0xff;
    c[0x0e] = (bridge ? 1 : 0) | (f.multifunction ? 0x80 : 0);
    if (bridge) {
        c[0x18] = f.primary;
        c[0x19] = f.secondary;
        c[0x1a] = f.subordinate;
    } else {
        for (int i = 0; i < 6; i += 2) {
            if (!f.bars[i].size) continue;
            uint64_t v = f.bars[i].start | 0xc;  // 64-bit prefetchable memory
            put32(c, 0x10 + 4 * i, static_cast<uint32_t>(v));
            put32(c, 0x14 + 4 * i, static_cast<uint32_t>(v >> 32));
        }
    }
    c[0x34] = 0x40;
    // PCI Express capability: Gen5 x16, link up.
    c[0x40] = 0x10;
    c[0x41] = f.vpd ? 0x80 : 0x00;
    put16(c, 0x42, 0x0002 | (f.type << 4));
    put32(c, 0x44, 0x00008002);  // MaxPayload 512, role-based error reporting
    put16(c, 0x48, 0x2830);
    put32(c, 0x4c, 0x00000105 | (f.type == PCIE_ENDPOINT ? 0 : 0x00100000));
    put16(c, 0x52, 0x2105);
    if (f.vpd) {
        c[0x80] = 0x03;
        c[0x81] = 0x00;
    }
    // Extended capabilities: AER, then DPC on ports.
    put32(c, 0x100, 0x0001 | (2u << 16) | ((f.dpc ? 0x200u : 0u) << 20));
    put32(c, 0x100 + 0x18, 0x000000a0);  // AER capabilities and control
    if (f.dpc) {
        put32(c, 0x200, 0x001d | (1u << 16));
        put16(c, 0x204, 0x0020);
    }
    return c;
}

// VPD: identifier string, read-only section with part and serial numbers.
std::string vpd_bytes(const std::string& serial) {
    auto res = [](uint8_t tag, const std::string& data) {
        std::string r(1, static_cast<char>(tag));
        r.push_back(static_cast<char>(data.size() & 0xff));
        r.push_back(static_cast<char>(data.size() >> 8));
        return r + data;
    };
    auto field = [](const char* key, const std::string& v) {
        return std::string(key, 2) + static_cast<char>(v.size()) + v;
    };
    std::string ro = field("PN", "KVX-VLN-400G") + field("SN", serial) + field("EC", "A1");
    std::string head = res(0x82, "Korvex velnor network adapter");
    std::string ro_res = res(0x90, ro + field("RV", std::string(1, '\0')));
    std::string all = head + ro_res;
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < all.size(); i++) sum += static_cast<uint8_t>(all[i]);
    all.back() = static_cast<char>((0x100 - (sum & 0xff)) & 0xff);
    all.push_back(static_cast<char>(0x78));  // end tag
    return all;
}

bool sdk_bdf_ok(const std::string& s) { return sdk::bdf_format_ok(s); }

std::string relative_link(const std::string& from_dir, const std::string& to) {
    return fs::path(to).lexically_relative(from_dir).string();
}

void write_function(const pci_fn_s& f, const std::string& serial) {
    fs::create_directories(f.dir);
    auto cfg = config_space(f);
    write_file(f.dir + "/config", std::string(cfg.begin(), cfg.end()));
    write_file(f.dir + "/vendor", hex_line("0x%04llx\n", f.vendor));
    write_file(f.dir + "/device", hex_line("0x%04llx\n", f.device));
    write_file(f.dir + "/class", hex_line("0x%06llx\n", f.class_code));
    write_file(f.dir + "/revision", "0x01\n");
    write_file(f.dir + "/subsystem_vendor", hex_line("0x%04llx\n", f.vendor));
    write_file(f.dir + "/subsystem_device", hex_line("0x%04llx\n", f.device));
    write_file(f.dir + "/irq", "0\n");
    write_file(f.dir + "/enable", "1\n");
    write_file(f.dir + "/remove", "");
    write_file(f.dir + "/rescan", "");
    std::string res;
    for (int i = 0; i < 13; i++) {
        const resource_s r = i < 6 ? f.bars[i] : resource_s{};
        uint64_t end = r.size ? r.start + r.size - 1 : 0;
        uint64_t flags = r.size ? 0x14220c : 0;
        res += hex_line("0x%016llx ", r.start) + hex_line("0x%016llx ", end) + hex_line("0x%016llx\n", flags);
    }
    write_file(f.dir + "/resource", res);
    if (f.type != PCIE_ENDPOINT) {
        write_file(f.dir + "/secondary_bus_number", std::to_string(f.secondary) + "\n");
        write_file(f.dir + "/subordinate_bus_number", std::to_string(f.subordinate) + "\n");
    }
    if (f.vpd) {
        write_file(f.dir + "/vpd", vpd_bytes(serial));
    }
    fs::create_symlink(relative_link("/sys/bus/pci/devices", f.dir), "/sys/bus/pci/devices/" + f.bdf);
}

void bind_driver(const pci_fn_s& f, const std::string& driver) {
    std::string ddir = "/sys/bus/pci/drivers/" + driver;
    fs::create_symlink(relative_link(ddir, f.dir), ddir + "/" + f.bdf);
    fs::create_symlink(relative_link(f.dir, ddir), f.dir + "/driver");
}

// Sparse BAR file of the given size, mapped shared so that seeded values show
// up in tarvok's own mappings of the same file.
uint8_t* make_bar(const std::string& path, uint64_t size) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        perror(path.c_str());
        exit(1);
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        perror("mmap");
        exit(1);
    }
    return static_cast<uint8_t*>(p);
}

void unmap_bars(card_state& card) {
    if (card.regs) munmap(card.regs, REG_WINDOW_SIZE);
    if (card.mem) munmap(card.mem, MEM_WINDOW_SIZE);
    if (card.info) munmap(card.info, INFO_BLOCK_SIZE);
    card.regs = card.mem = card.info = nullptr;
}

std::vector<pci_fn_s> card_functions(const card_topology& t) {
    unsigned b = t.bus;
    std::string host = "/sys/devices/pci0000:00/" + t.host_port;
    std::string up = host + "/" + t.bdf;
    std::vector<pci_fn_s> fns;
    auto add = [&](const std::string& bdf, const std::string& dir, uint16_t vendor, uint16_t device,
                   uint32_t cls, pcie_type_e type) -> pci_fn_s& {
        pci_fn_s f;
        f.bdf = bdf;
        f.dir = dir;
        f.vendor = vendor;
        f.device = device;
        f.class_code = cls;
        f.type = type;
        fns.push_back(f);
        return fns.back();
    };
    auto& hp = add(t.host_port, host, HOST_PORT_VENDOR, HOST_PORT_DEVICE, 0x060400, PCIE_ROOT_PORT);
    hp.primary = 0, hp.secondary = b, hp.subordinate = b + 7, hp.dpc = true;
    auto& us = add(t.bdf, up, sdk::pci::VENDOR_ID, sdk::pci::BRIDGE_DEVICE_IDS[0], 0x060400, PCIE_UPSTREAM);
    us.primary = b, us.secondary = b + 1, us.subordinate = b + 7;
    for (int i = 0; i < 2; i++) {
        auto& ds = add(t.dsp[i], up + "/" + t.dsp[i], sdk::pci::VENDOR_ID, sdk::pci::DOWNSTREAM_PORT_DEVICE_ID,
                       0x060400, PCIE_DOWNSTREAM);
        ds.primary = b + 1, ds.secondary = b + 2 + i, ds.subordinate = b + 2 + i, ds.dpc = true;
    }
    std::string d0 = up + "/" + t.dsp[0] + "/", d1 = up + "/" + t.dsp[1] + "/";
    uint64_t host_base = BAR_HOST_BASE + static_cast<uint64_t>(t.index) * 0x100000000ull;
    auto& rsc = add(t.rsc, d0 + t.rsc, sdk::pci::VENDOR_ID, sdk::pci::RSC_DEVICE_ID, 0x058000, PCIE_ENDPOINT);
    rsc.bars[0] = {host_base, REG_WINDOW_SIZE};
    rsc.bars[2] = {host_base + REG_WINDOW_SIZE, MEM_WINDOW_SIZE};
    rsc.bars[4] = {host_base + REG_WINDOW_SIZE + MEM_WINDOW_SIZE, INFO_BLOCK_SIZE};
    rsc.multifunction = true;
    add(t.grell, d0 + t.grell, sdk::pci::VENDOR_ID, sdk::pci::GRELL_DEVICE_ID, 0x0b4000, PCIE_ENDPOINT);
    add(t.core, d0 + t.core, sdk::pci::VENDOR_ID, sdk::pci::CORE_DEVICE_ID, 0x120000, PCIE_ENDPOINT);
    auto& eth = add(t.eth, d1 + t.eth, sdk::pci::VENDOR_ID, sdk::pci::ETH_DEVICE_ID, 0x020000, PCIE_ENDPOINT);
    eth.multifunction = true;
    add(t.aux, d1 + t.aux, sdk::pci::VENDOR_ID, sdk::pci::AUX_DEVICE_ID, 0x088000, PCIE_ENDPOINT);
    for (size_t i = 4; i < fns.size(); i++) {
        fns[i].vpd = true;
        if (!fns[i].bars[0].size) {
            fns[i].bars[0] = {host_base + 0xd0000000ull + i * 0x100000ull, 0x10000};
        }
    }
    return fns;
}

void clear_dir(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        fs::remove_all(e.path(), ec);
    }
}

}  // namespace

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
    t.grell_node = "/dev/grellipcdev" + std::to_string(index);
    t.fwctl_node = "/dev/fwctl/fwctl" + std::to_string(index);
    t.rsc_dir = "/sys/bus/pci/devices/" + t.rsc;
    return t;
}

void check_private_trees() {
    for (const char* p : {"/sys/bus", "/sys/class", "/sys/devices", "/dev", "/run"}) {
        struct statfs st;
        if (statfs(p, &st) != 0 || st.f_type != TMPFS_MAGIC) {
            fprintf(stderr, "cardemu: %s is not a private tmpfs; run me through emu/sandbox\n", p);
            exit(2);
        }
    }
}

void write_vpd(const card_state& card) {
    for (const auto& f : card_functions(card.topo)) {
        if (f.vpd) write_file(f.dir + "/vpd", vpd_bytes(card.str("serial")));
    }
}

std::string set_driver_bound(const card_state& card, const std::string& which, bool bound) {
    const card_topology& t = card.topo;
    std::string bdf = which == "grell" ? t.grell : which == "core" ? t.core : "";
    std::string driver = which == "grell" ? "grell_ipc" : "kvd_core";
    if (bdf.empty()) return "unknown function " + which + " (grell or core)";
    std::string link = "/sys/bus/pci/drivers/" + driver + "/" + bdf;
    std::string dev = "/sys/bus/pci/devices/" + bdf;
    std::error_code ec;
    fs::remove(link, ec);
    fs::remove(dev + "/driver", ec);
    if (bound) {
        std::string target = fs::canonical(dev).string();
        fs::create_symlink(relative_link("/sys/bus/pci/drivers/" + driver, target), link);
        fs::create_symlink(relative_link(target, "/sys/bus/pci/drivers/" + driver), target + "/driver");
    }
    return "";
}

void build_tree(std::vector<std::unique_ptr<card_state>>& cards) {
    check_private_trees();
    for (auto& c : cards) unmap_bars(*c);
    clear_dir("/sys/bus");
    clear_dir("/sys/class");
    std::error_code ec;
    fs::remove_all("/sys/devices/pci0000:00", ec);
    for (const char* d : {"/sys/bus/pci/devices", "/sys/bus/pci/slots", "/sys/bus/auxiliary/devices",
                          "/sys/bus/auxiliary/drivers", "/sys/class/net", "/sys/class/infiniband",
                          "/sys/devices/pci0000:00"}) {
        fs::create_directories(d);
    }
    for (const char* drv : {"grell_ipc", "kvd_core", "lumiq", "kvd_vfio_pci", "pcieport"}) {
        std::string d = std::string("/sys/bus/pci/drivers/") + drv;
        fs::create_directories(d);
        write_file(d + "/bind", "");
        write_file(d + "/unbind", "");
    }
    write_file("/sys/bus/pci/rescan", "");
    for (auto& c : cards) {
        const card_topology& t = c->topo;
        auto fns = card_functions(t);
        for (const auto& f : fns) write_function(f, c->str("serial"));
        for (const auto& f : fns) {
            if (f.type != PCIE_ENDPOINT) bind_driver(f, "pcieport");
        }
        const pci_fn_s& grell = fns[5];
        const pci_fn_s& core = fns[6];
        const pci_fn_s& eth = fns[7];
        bind_driver(grell, "grell_ipc");
        fs::create_directories(grell.dir + "/misc/grellipcdev" + std::to_string(t.index));
        bind_driver(core, "kvd_core");
        fs::create_directories(core.dir + "/fwctl/fwctl" + std::to_string(t.index));
        bind_driver(eth, "lumiq");
        std::string rsc = fns[4].dir;
        c->regs = make_bar(rsc + "/resource0", REG_WINDOW_SIZE);
        c->mem = make_bar(rsc + "/resource2", MEM_WINDOW_SIZE);
        c->info = make_bar(rsc + "/resource4", INFO_BLOCK_SIZE);
        uint32_t words[4] = {INFO_BLOCK_MAGIC, 1, 0, 0};
        memcpy(c->info, words, sizeof(words));
        uint64_t bases[2] = {REG_WINDOW_BASE, MEM_WINDOW_BASE};
        memcpy(c->info + 16, bases, sizeof(bases));
    }
}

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
    f.bars[0] = {0x3f0000000000ull, 0x10000};
    // A bridge without bus numbers: no secondary_bus_number files.
    write_function(f, "");
    if (bridge) {
        fs::remove(f.dir + "/secondary_bus_number");
        fs::remove(f.dir + "/subordinate_bus_number");
    }
    return "";
}

void reg_write32(card_state& card, uint64_t pa, uint32_t value) {
    if (card.regs && pa >= REG_WINDOW_BASE && pa + 4 <= REG_WINDOW_BASE + REG_WINDOW_SIZE) {
        memcpy(card.regs + (pa - REG_WINDOW_BASE), &value, 4);
    }
}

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

std::string default_serial(const card_topology& t) {
    char b[16];
    snprintf(b, sizeof(b), "KVX24450000%03d", t.index);
    return b;
}

std::string set_serial(card_state& card, const std::string& value) {
    if (value.empty() || value.size() > 14) return "a serial number has 1 to 14 characters";
    write_vpd(card);
    return "";
}

}  // namespace

EMU_STATE_KEY("serial", default_serial, set_serial);

}  // namespace emu
