/*
 * Finds a card's PCI functions and device nodes in sysfs, and converts between BDFs, serial
 * numbers and card UUIDs. A card is a bridge function of the maker, and its functions are those on
 * the buses that the bridges on the card's own bus lead to. Lookups read sysfs directly or, while
 * a nic_ipc_scan_scope is alive on the thread, answer from that scope's single scan of the host's
 * functions and cache serials and node paths in t_nic_ipc_scan. Serials come from the VPD
 * read-only or read-write section, and UUIDs carry the serial's bytes behind a fixed prefix.
 */
#include "nic_ipc/nic_ipc_pci.h"
#include "nic_ipc/nic_ipc_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sdk/include/sdk/bdf.h"
#include "sdk/include/sdk/pci_ids.h"

namespace {

constexpr const char* PCI_DEVICES = "/sys/bus/pci/devices/";

// A small sysfs attribute: discovery reads hundreds of them per command, so
// one open, read and close each, without a stdio stream. false: no file.
bool read_attr(const std::string& path, char* buf, size_t size) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // size - 1 leaves room for the terminator; a failed or empty read still counts as present,
    // with an empty string.
    ssize_t n = read(fd, buf, size - 1);
    close(fd);
    buf[n > 0 ? n : 0] = '\0';
    return true;
}

bool read_hex_file(const std::string& path, uint32_t* value) {
    char buf[32];
    unsigned v = 0;
    // %x also accepts the 0x prefix sysfs prints; text that does not start with a hex number
    // fails.
    if (!read_attr(path, buf, sizeof(buf)) || sscanf(buf, "%x", &v) != 1) return false;
    *value = v;
    return true;
}

// -1: missing file; otherwise 0 with the decimal value (0 when unreadable).
int read_dec_file(const std::string& path, uint32_t* value) {
    char buf[32];
    if (!read_attr(path, buf, sizeof(buf))) return -1;
    int v = 0;
    if (sscanf(buf, "%d", &v) != 1) v = 0;
    *value = static_cast<uint32_t>(v);
    return 0;
}

// max_chars bounds the copy, so dst needs max_chars + 1 bytes; callers pass NIC_IPC_BDF_SLOT - 1
// so the result fits one slot.
void copy_bdf(char* dst, const char* src, size_t max_chars) {
    size_t n = strnlen(src, max_chars);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Plain string order is bus order because sysfs names are fixed-width hex, e.g. 0000:3b:00.1 sorts
// before 0000:3b:01.0.
bool bdf_less(const pci_fn_id_s& a, const pci_fn_id_s& b) { return a.bdf < b.bdf; }

// Ids and bus numbers of one function from the head of its configuration
// space: one read in place of the four attribute files that hold the same.
bool read_fn_head(int devices, const char* name, pci_fn_id_s* f) {
    // 0x1c bytes reach past the subordinate bus number at offset 0x1a.
    uint8_t head[0x1c];
    // From the open devices directory: the path is not walked from the root
    // again for each of the host's functions.
    int fd = openat(devices, (std::string(name) + "/config").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = pread(fd, head, sizeof(head), 0);
    close(fd);
    // Vendor and device are the first four bytes, little-endian; a shorter read counts as no
    // function.
    if (n < 4) return false;
    f->bdf = name;
    f->vendor = head[0] | (head[1] << 8);
    f->device = head[2] | (head[3] << 8);
    // Bus numbers are kept only from a complete head whose header type, with the multi-function
    // bit 0x80 masked off, is 1 (a PCI-to-PCI bridge); other functions leave them as pci_fn_id_s
    // sets them.
    if (n == sizeof(head) && (head[0x0e] & 0x7f) == 1) {
        f->secondary = head[0x19];
        f->subordinate = head[0x1a];
    }
    return true;
}

// Every PCI function of the host, in bus order (domain, bus, device,
// function), as lspci lists them.
std::vector<pci_fn_id_s> pci_scan() {
    std::vector<pci_fn_id_s> fns;
    DIR* d = opendir(PCI_DEVICES);
    if (!d) return fns;
    // The . and .. entries are skipped, and a function whose configuration space cannot be read is
    // left out.
    while (dirent* e = readdir(d)) {
        pci_fn_id_s f;
        if (e->d_name[0] != '.' && read_fn_head(dirfd(d), e->d_name, &f)) fns.push_back(std::move(f));
    }
    closedir(d);
    std::sort(fns.begin(), fns.end(), bdf_less);
    return fns;
}

// The host's functions as one card selection saw them (nic_ipc_scan_scope),
// or null: every lookup then reads sysfs afresh.
const std::vector<pci_fn_id_s>* scanned() { return t_nic_ipc_scan ? &t_nic_ipc_scan->found->fns : nullptr; }

// Every PCI function of one vendor with its device id, in bus order.
std::vector<pci_fn_id_s> pci_functions(uint32_t vendor) {
    // The scope's list is copied, so erase_if never alters the shared view.
    std::vector<pci_fn_id_s> fns = scanned() ? *scanned() : pci_scan();
    std::erase_if(fns, [&](const pci_fn_id_s& f) { return f.vendor != vendor; });
    return fns;
}

const pci_fn_id_s* scanned_function(const std::string& bdf) {
    // Only called while scanned() is non-null; the binary search relies on the scope's list being
    // in BDF order.
    const std::vector<pci_fn_id_s>& fns = *scanned();
    auto it = std::lower_bound(fns.begin(), fns.end(), pci_fn_id_s{bdf}, bdf_less);
    return it != fns.end() && it->bdf == bdf ? &*it : nullptr;
}

// The serial number ("SN" keyword of the read-only section) of a function's
// vital product data: its first word, as the PCI utilities print it.
std::string vpd_serial(const std::string& path) {
    // At most the first 4096 bytes are read; a missing or unreadable file leaves vpd empty and the
    // result empty.
    std::string vpd;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof(buf));
        close(fd);
        if (n > 0) vpd.assign(buf, static_cast<size_t>(n));
    }
    size_t pos = 0;
    while (pos < vpd.size()) {
        uint8_t tag = static_cast<uint8_t>(vpd[pos]);
        // Small resource: bit 7 clear, length in bits 0-2, name in bits 3-6, where name 0x0f is
        // the end tag.
        if (!(tag & 0x80)) {
            if ((tag >> 3) == 0x0f) break;  // end tag
            pos += 1 + (tag & 7);
            continue;
        }
        // Large resource: the tag byte, then a little-endian 16-bit length; a body that runs past
        // the data is cut at its end.
        if (pos + 3 > vpd.size()) break;
        size_t len = static_cast<uint8_t>(vpd[pos + 1]) | (static_cast<size_t>(static_cast<uint8_t>(vpd[pos + 2])) << 8);
        size_t body = pos + 3, end = std::min(body + len, vpd.size());
        // 0x90 and 0x91 are the read-only and read-write sections; each keyword is two name bytes
        // and one length byte before its value.
        if (tag == 0x90 || tag == 0x91) {
            for (size_t k = body; k + 3 <= end;) {
                size_t klen = static_cast<uint8_t>(vpd[k + 2]);
                if (vpd.compare(k, 2, "SN") == 0) {
                    // Example: an SN value of "  AB12 X" yields "AB12"; an all-blank value returns
                    // "" at once without searching further.
                    std::string v = vpd.substr(k + 3, std::min(klen, end - (k + 3)));
                    size_t b = v.find_first_not_of(" \t");
                    if (b == std::string::npos) return "";
                    return v.substr(b, v.find_first_of(" \t\r\n", b) - b);
                }
                k += 3 + klen;
            }
        }
        pos = end;
    }
    return "";
}

// Serial number -> BDF of every listed function whose serial can be read; a
// later function with the same serial replaces the earlier one.
std::map<std::string, std::string> serial_map(char slots[][NIC_IPC_BDF_SLOT], int32_t n) {
    std::map<std::string, std::string> m;
    for (int32_t i = 0; i < n; i++) {
        char serial[15];
        // Each function's serial is read once (or taken from the scope's cache); functions without
        // a serial are absent from the map.
        if (nic_ipc_card_serial_get(slots[i], serial) == 0) {
            m[serial] = slots[i];
        }
    }
    return m;
}

// The chip's bridge id among the functions of the maker.
uint16_t asic_device_id(const std::vector<pci_fn_id_s>& fns) {
    // When several ids are present, the order of BRIDGE_DEVICE_IDS decides: the first listed id
    // that any function has wins, not the first function in bus order.
    for (uint16_t id : sdk::pci::BRIDGE_DEVICE_IDS) {
        for (const auto& f : fns) {
            if (f.device == id) return id;
        }
    }
    return sdk::pci::BRIDGE_DEVICE_ID_DEFAULT;
}

// The BDFs of the functions with one device id, one per device.
int32_t functions_list(const std::vector<pci_fn_id_s>& fns, uint32_t device, char slots[][NIC_IPC_BDF_SLOT],
                       uint8_t max) {
    // Example: with max 2 and matching functions 0000:3b:00.0, 0000:3b:00.1 and 0000:5e:00.0, the
    // slots get 0000:3b:00.0 and 0000:5e:00.0 and the result is 2.
    int32_t count = 0;
    for (const auto& f : fns) {
        if (count >= max) break;
        if (f.device != device) continue;
        // Functions of one multi-function device share domain and bus; only
        // the entry just kept is compared.
        if (count > 0 && strncmp(f.bdf.c_str(), slots[count - 1], 7) == 0) continue;
        copy_bdf(slots[count], f.bdf.c_str(), NIC_IPC_BDF_SLOT - 1);
        count++;
    }
    return count;
}

// Every function on the buses below a card, with its device id, in bus order:
// one pass over the devices directory serves all the lookups of one card, so
// that finding a card's five functions does not list the host's PCI devices
// once per function and bus.
int32_t card_functions(const char* card_bdf, std::vector<pci_fn_id_s>* fns) {
    uint32_t first = 0, last = 0;
    // The card's bus range comes from the bridges on the card's own bus; a card with none fails
    // here with -1.
    int32_t rc = derive_pcie_bus_scan_range(card_bdf, &first, &last);
    if (rc != 0) return rc;
    const char* colon = strchr(card_bdf, ':');
    if (!colon || first > last) return -1;
    const std::string domain(card_bdf, colon - card_bdf);
    auto on_card_bus = [&](const char* name) {
        // dddd:bb:dd.f
        if (strlen(name) < 12 || domain.compare(0, std::string::npos, name, 4) != 0 || name[4] != ':') return false;
        char bus_text[3] = {name[5], name[6], 0};
        char* end = nullptr;
        const unsigned long bus = strtoul(bus_text, &end, 16);
        return !*end && bus >= first && bus <= last;
    };
    // Within a scope the filtered list keeps the scope's bus order, so no sort is needed; fns is
    // appended to, never cleared.
    if (scanned()) {
        for (const auto& f : *scanned()) {
            if (on_card_bus(f.bdf.c_str())) fns->push_back(f);
        }
        return 0;
    }
    DIR* d = opendir(PCI_DEVICES);
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        if (!on_card_bus(e->d_name)) continue;
        pci_fn_id_s f;
        f.bdf = e->d_name;
        // Without a scope only the device id is read, so these entries carry no vendor or bus
        // numbers; a function whose device file cannot be parsed is dropped.
        if (read_hex_file(std::string(PCI_DEVICES) + e->d_name + "/device", &f.device)) fns->push_back(std::move(f));
    }
    closedir(d);
    std::sort(fns->begin(), fns->end(), bdf_less);
    return 0;
}

// First match in bus order; the pointer is valid only while fns lives.
const char* card_function_find(const std::vector<pci_fn_id_s>& fns, uint32_t device_id) {
    for (const auto& f : fns) {
        if (f.device == device_id) return f.bdf.c_str();
    }
    return nullptr;
}

// First entry of dir whose name contains needle, as prefix + name.
int32_t node_from_dir(const char* dir, const char* needle, const char* prefix, char path[NIC_IPC_PATH_MAX]) {
    // Within one card selection a card's node is looked up for its identity
    // and again for every channel opened to it.
    if (t_nic_ipc_scan) {
        // The thread's own learned nodes are searched before those carried in a shared view; an
        // empty value records that the directory had no node.
        const std::map<std::string, std::string>* own = &t_nic_ipc_scan->nodes;
        for (const auto* nodes : {own, &t_nic_ipc_scan->found->nodes}) {
            auto it = nodes->find(dir);
            if (it == nodes->end()) continue;
            if (it->second.empty()) return -1;
            snprintf(path, NIC_IPC_PATH_MAX, "%s", it->second.c_str());
            return 0;
        }
    }
    // Without a scope, or on a cache miss, the directory is listed and the first entry containing
    // needle wins, in readdir order.
    int32_t rc = -1;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d)) {
            if (strstr(e->d_name, needle)) {
                snprintf(path, NIC_IPC_PATH_MAX, "%s%s", prefix, e->d_name);
                rc = 0;
                break;
            }
        }
        closedir(d);
    }
    // Misses are cached too, so a card without the node is not listed again within this scope.
    if (t_nic_ipc_scan) t_nic_ipc_scan->nodes[dir] = rc == 0 ? path : "";
    return rc;
}

}  // namespace

bool nic_ipc_pcie_vendor_check(const char* bdf) {
    // Every channel opened by a card's BDF asks: within a selection's scan,
    // its view answers.
    if (scanned()) {
        const pci_fn_id_s* f = scanned_function(bdf);
        // A BDF absent from the scan counts as not the maker's.
        return f && f->vendor == sdk::pci::VENDOR_ID;
    }
    uint32_t vendor = 0;
    return read_hex_file(std::string(PCI_DEVICES) + bdf + "/vendor", &vendor) && vendor == sdk::pci::VENDOR_ID;
}

int32_t nic_ipc_get_device_id_from_bdf(const char* bdf, uint32_t* device_id) {
    if (!nic_ipc_pcie_vendor_check(bdf)) return -4;
    // scanned_function cannot return null here: the vendor check above found the BDF in the same
    // scan.
    if (scanned()) {
        *device_id = scanned_function(bdf)->device;
        return 0;
    }
    // Outside a scope the device file is read afresh; if it does not parse, 0 is returned with
    // *device_id unchanged.
    FILE* f = fopen((std::string(PCI_DEVICES) + bdf + "/device").c_str(), "r");
    if (!f) return -5;
    unsigned v = 0;
    if (fscanf(f, "%x", &v) == 1) *device_id = v;
    fclose(f);
    return 0;
}

// Every call lists the maker's functions anew unless a scope holds the scan.
uint16_t nic_ipc_asic_pcie_device_id() { return asic_device_id(pci_functions(sdk::pci::VENDOR_ID)); }

int32_t nic_ipc_card_pcie_devices(uint16_t vendor, uint16_t device, char slots[][NIC_IPC_BDF_SLOT], uint8_t max) {
    // The devices directory is opened only to tell an absent sysfs (-1) from no matching function
    // (0).
    DIR* d = opendir(PCI_DEVICES);
    if (!d) return -1;
    closedir(d);
    return functions_list(pci_functions(vendor), device, slots, max);
}

int32_t nic_ipc_card_list(char slots[][NIC_IPC_BDF_SLOT], uint8_t max) {
    DIR* d = opendir(PCI_DEVICES);
    if (!d) return -1;
    closedir(d);
    const std::vector<pci_fn_id_s> fns = pci_functions(sdk::pci::VENDOR_ID);
    // One function list serves both for choosing the bridge id and for listing the cards.
    return functions_list(fns, asic_device_id(fns), slots, max);
}

int32_t derive_pcie_bus_scan_range(const char* bdf, uint32_t* first_bus, uint32_t* last_bus) {
    // Accepts "dddd:bb" or "dddd:bb:dd.f"; text after the second colon is ignored, and a BDF
    // without any colon fails.
    std::string s(bdf);
    size_t c1 = s.find(':');
    size_t c2 = c1 == std::string::npos ? std::string::npos : s.find(':', c1 + 1);
    if (c1 == std::string::npos) return -1;
    std::string domain = s.substr(0, c1);
    std::string bus = c2 == std::string::npos ? s.substr(c1 + 1) : s.substr(c1 + 1, c2 - c1 - 1);
    uint32_t first = UINT32_MAX, last = 0;
    // Walks function 0 of devices 0 to 31 on the card's bus and stops at the first missing one or,
    // within a scope, at the first that is no bridge. Example: bridges 0000:3a:00.0 (secondary
    // 0x3b, subordinate 0x40) and 0000:3a:01.0 (0x41, 0x41) with no 0000:3a:02.0 give 0x3b..0x41.
    for (unsigned dev = 0; dev < 32; dev++) {
        char path[256];
        uint32_t sec = 0, sub = 0;
        if (scanned()) {
            snprintf(path, sizeof(path), "%s:%s:%02x.0", domain.c_str(), bus.c_str(), dev);
            const pci_fn_id_s* f = scanned_function(path);
            if (!f || f->secondary < 0) break;
            first = std::min<uint32_t>(first, f->secondary);
            last = std::max<uint32_t>(last, f->subordinate);
            continue;
        }
        // sysfs prints these bus numbers in decimal, hence read_dec_file; an unparsable value
        // reads as 0.
        snprintf(path, sizeof(path), "/sys/bus/pci/devices/%s:%s:%02x.0/secondary_bus_number", domain.c_str(),
                 bus.c_str(), dev);
        if (read_dec_file(path, &sec) != 0) break;
        snprintf(path, sizeof(path), "/sys/bus/pci/devices/%s:%s:%02x.0/subordinate_bus_number", domain.c_str(),
                 bus.c_str(), dev);
        if (read_dec_file(path, &sub) != 0) break;
        if (sec < first) first = sec;
        if (sub > last) last = sub;
    }
    // last stays 0 when no bridge was found, which fails the call; a range whose highest
    // subordinate bus is 0 fails the same way.
    if (last == 0) return -1;
    *first_bus = first;
    *last_bus = last;
    return 0;
}

int32_t device_bdf_from_hyvo_bdf(const char* card_bdf, uint32_t device_id, char out[NIC_IPC_BDF_SLOT]) {
    std::vector<pci_fn_id_s> fns;
    int32_t rc = card_functions(card_bdf, &fns);
    if (rc != 0) return rc;
    // The first function in bus order with the id is taken.
    for (const auto& f : fns) {
        if (f.device == device_id) {
            copy_bdf(out, f.bdf.c_str(), NIC_IPC_BDF_SLOT - 1);
            return 0;
        }
    }
    return -1;
}

int32_t nic_ipc_kvd_core_bdf_from_card_bdf(const char* card_bdf, char out[NIC_IPC_BDF_SLOT]) {
    return device_bdf_from_hyvo_bdf(card_bdf, sdk::pci::CORE_DEVICE_ID, out);
}

int32_t nic_ipc_get_card_device_info(const char* card_bdf, nic_ipc_card_device_info_s* info) {
    std::vector<pci_fn_id_s> fns;
    // A card whose buses cannot be found yields 0 with nothing filled; avail is only ORed into, so
    // the caller clears it first.
    if (card_functions(card_bdf, &fns) != 0) return 0;
    auto take = [&](uint32_t device_id, char out[NIC_IPC_BDF_SLOT]) {
        const char* bdf = card_function_find(fns, device_id);
        if (bdf) copy_bdf(out, bdf, NIC_IPC_BDF_SLOT - 1);
        return bdf != nullptr;
    };
    if (take(sdk::pci::RSC_DEVICE_ID, info->rsc_bdf)) info->avail |= NIC_IPC_DEV_RSC;
    // The grell and core bits also require the function's device node, so they report a channel
    // that can be opened, not just a function that exists.
    if (take(sdk::pci::GRELL_DEVICE_ID, info->grell_bdf) &&
        nic_grell_device_path_from_grell_bdf(info->grell_bdf, info->grell_path) == 0) {
        info->avail |= NIC_IPC_DEV_GRELL;
    }
    if (take(sdk::pci::CORE_DEVICE_ID, info->core_bdf) &&
        nic_fwctl_device_path_from_core_bdf(info->core_bdf, info->fwctl_path) == 0) {
        info->avail |= NIC_IPC_DEV_CORE;
    }
    if (take(sdk::pci::ETH_DEVICE_ID, info->eth_bdf)) info->avail |= NIC_IPC_DEV_ETH;
    if (take(sdk::pci::AUX_DEVICE_ID, info->aux_bdf)) info->avail |= NIC_IPC_DEV_AUX;
    return 0;
}

int32_t nic_ipc_get_card_info(const char* card_bdf, nic_ipc_card_info_s* info) {
    nic_ipc_get_card_device_info(card_bdf, &info->dev);
    // The serial is read from the grell function first, else from the core function; if that read
    // fails, the call fails before any UUID is made.
    if (info->dev.avail & NIC_IPC_DEV_GRELL) {
        if (nic_ipc_card_serial_get(info->dev.grell_bdf, info->serial) != 0) return -1;
    } else if (info->dev.avail & NIC_IPC_DEV_CORE) {
        if (nic_ipc_card_serial_get(info->dev.core_bdf, info->serial) != 0) return -1;
    }
    nic_ipc_card_uuid_from_serial(info->serial, info->uuid);
    return 0;
}

int32_t nic_ipc_card_serial_get(const char* bdf, char serial[15]) {
    memset(serial, 0, 14);
    // The BDF names a sysfs path: nothing but a well-formed BDF may.
    if (!bdf || !sdk::bdf_format_ok(bdf)) return -1;
    // A handle selection lists the cards and then reads their records: within
    // one scan the vital product data is read once per function.
    std::map<std::string, std::string>* seen = t_nic_ipc_scan ? &t_nic_ipc_scan->serials : nullptr;
    std::string sn;
    // A cached empty serial means the VPD had none, and fails without reading the file again.
    if (seen && seen->count(bdf)) {
        sn = seen->at(bdf);
    } else {
        sn = vpd_serial(std::string(PCI_DEVICES) + bdf + "/vpd");
        if (seen) seen->emplace(bdf, sn);
    }
    if (sn.empty()) return -1;
    // At most 14 characters are kept, so a longer serial is cut.
    strncpy(serial, sn.c_str(), 14);
    serial[14] = '\0';
    return 0;
}

// Writes the fixed prefix, then the 14 serial bytes in hex padded with zeros, with dashes giving
// the 8-4-4-4-12 form: serial "AB" gives 42424142-0000-0000-0000-000000000000, 36 characters plus
// the terminator.
void nic_ipc_card_uuid_from_serial(const char* serial, char uuid[37]) {
    size_t len = strnlen(serial, 14);
    char* o = uuid;
    o += sprintf(o, "4242");
    for (int pos = 4, i = 0; pos < 32; pos += 2, i++) {
        if (pos == 8 || pos == 12 || pos == 16 || pos == 20) *o++ = '-';
        unsigned char ch = static_cast<size_t>(i) < len ? static_cast<unsigned char>(serial[i]) : 0;
        o += sprintf(o, "%02x", ch);
    }
    *o = '\0';
}

int32_t nic_ipc_card_serial_from_uuid(const char* uuid, char serial[15]) {
    // After the prefix, up to 28 hex digits are read with dashes skipped and decoded in pairs;
    // zero bytes are dropped, so the padding of nic_ipc_card_uuid_from_serial vanishes, and any
    // non-hex pair returns -1.
    if (strncmp(uuid, "4242", 4) != 0) return -1;
    memset(serial, 0, 15);
    std::string digits;
    for (const char* p = uuid + 4; *p && digits.size() < 28; p++) {
        if (*p != '-') digits.push_back(*p);
    }
    size_t out = 0;
    for (size_t i = 0; i < digits.size(); i += 2) {
        std::string group = digits.substr(i, 2);
        for (char ch : group) {
            if (!isxdigit(static_cast<unsigned char>(ch))) return -1;
        }
        unsigned v = static_cast<unsigned>(strtoul(group.c_str(), nullptr, 16));
        if (v != 0) serial[out++] = static_cast<char>(v);
    }
    return 0;
}

int32_t nic_ipc_card_device_list_get(const char* card_bdf, char slots[][NIC_IPC_BDF_SLOT], uint32_t* count,
                                     uint32_t max) {
    *count = 0;
    // The card bridge's own secondary and subordinate numbers bound the buses, and the bus is
    // taken from characters 5 and 6 of each name.
    uint32_t sec = 0, sub = 0;
    if (read_dec_file(std::string(PCI_DEVICES) + card_bdf + "/secondary_bus_number", &sec) != 0 ||
        read_dec_file(std::string(PCI_DEVICES) + card_bdf + "/subordinate_bus_number", &sub) != 0) {
        return -1;
    }
    DIR* d = opendir(PCI_DEVICES);
    // A missing devices directory yields 0 with an empty list.
    if (!d) return 0;
    uint32_t n = 0;
    // Entries come in readdir order, not bus order, and only up to max; each also passes the
    // vendor check, so only the maker's functions are kept.
    while (dirent* e = readdir(d)) {
        if (n >= max) break;
        const char* name = e->d_name;
        if (name[0] == '.' || strlen(name) < 12) continue;
        char bus_text[3] = {name[5], name[6], 0};
        unsigned bus = static_cast<unsigned>(strtoul(bus_text, nullptr, 16));
        if (bus >= sec && bus <= sub && nic_ipc_pcie_vendor_check(name)) {
            copy_bdf(slots[n++], name, 31);
        }
    }
    closedir(d);
    *count = n;
    return 0;
}

int32_t nic_ipc_card_bdf_from_dev_bdf(const char* dev_bdf, char card_bdf[NIC_IPC_BDF_SLOT]) {
    uint32_t id = 0;
    int32_t rc = nic_ipc_get_device_id_from_bdf(dev_bdf, &id);
    if (rc != 0) return rc;
    uint16_t bridge = nic_ipc_asic_pcie_device_id();
    // A BDF that is itself a card's bridge names its own card.
    if (id == bridge) {
        copy_bdf(card_bdf, dev_bdf, NIC_IPC_BDF_SLOT - 1);
        return 0;
    }
    char cards[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    int32_t n = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, bridge, cards, NIC_IPC_MAX_CARDS);
    if (n < 0) return -1;
    // -5 when no card exists or no card lists the function; -1 when sysfs cannot be listed.
    if (n == 0) return -5;
    for (int32_t c = 0; c < n; c++) {
        char fns[NIC_IPC_MAX_CARD_FUNCS][NIC_IPC_BDF_SLOT];
        uint32_t count = 0;
        // A card whose bus numbers cannot be read is skipped.
        if (nic_ipc_card_device_list_get(cards[c], fns, &count) != 0) continue;
        for (uint32_t i = 0; i < count; i++) {
            if (strncmp(fns[i], dev_bdf, 32) == 0) {
                copy_bdf(card_bdf, cards[c], NIC_IPC_BDF_SLOT - 1);
                return 0;
            }
        }
    }
    return -5;
}

int32_t nic_ipc_card_bdf_from_uuid(const char* uuid, char card_bdf[NIC_IPC_BDF_SLOT]) {
    char serial[15];
    // A text that is no card UUID must not cost a single PCI scan.
    if (nic_ipc_card_serial_from_uuid(uuid, serial) != 0) return -1;
    char fns[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    int32_t n = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, sdk::pci::GRELL_DEVICE_ID, fns, NIC_IPC_MAX_CARDS);
    // Serials are read from the grell functions or, when the host has none, from the core
    // functions.
    if (n <= 0) {
        n = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, sdk::pci::CORE_DEVICE_ID, fns, NIC_IPC_MAX_CARDS);
    }
    auto serials = serial_map(fns, n);
    auto it = serials.find(serial);
    if (it == serials.end()) return -1;
    char cards[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    int32_t nc = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, nic_ipc_asic_pcie_device_id(), cards,
                                           NIC_IPC_MAX_CARDS);
    // Each card's grell function, or its core function when it has no grell one, is compared with
    // the function that holds the serial.
    for (int32_t c = 0; c < nc; c++) {
        char fn[NIC_IPC_BDF_SLOT];
        if (device_bdf_from_hyvo_bdf(cards[c], sdk::pci::GRELL_DEVICE_ID, fn) != 0 &&
            device_bdf_from_hyvo_bdf(cards[c], sdk::pci::CORE_DEVICE_ID, fn) != 0) {
            continue;
        }
        if (it->second == fn) {
            copy_bdf(card_bdf, cards[c], NIC_IPC_BDF_SLOT - 1);
            return 0;
        }
    }
    return -1;
}

int32_t nic_ipc_card_rsc_bdf_from_uuid(const char* uuid, char rsc_bdf[NIC_IPC_BDF_SLOT]) {
    char serial[15];
    if (nic_ipc_card_serial_from_uuid(uuid, serial) != 0) return -1;
    char fns[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    int32_t n = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, sdk::pci::RSC_DEVICE_ID, fns, NIC_IPC_MAX_CARDS);
    auto serials = serial_map(fns, n);
    auto it = serials.find(serial);
    if (it == serials.end()) return -1;
    copy_bdf(rsc_bdf, it->second.c_str(), NIC_IPC_BDF_SLOT - 1);
    return 0;
}

bool nic_ipc_is_device_bar_map_valid(const char* bdf) {
    // Each line gives start, end and flags in hex; a line that does not parse fails the whole
    // check.
    FILE* f = fopen((std::string(PCI_DEVICES) + bdf + "/resource").c_str(), "r");
    if (!f) return false;
    char line[128];
    bool valid = false;
    while (fgets(line, sizeof(line), f)) {
        unsigned long start, end, flags;
        if (sscanf(line, "%lx %lx %lx", &start, &end, &flags) != 3) {
            fclose(f);
            return false;
        }
        // Entries with flags 0 or with bit 0 set are skipped; any other entry at address 0 fails,
        // and true needs at least one entry that passes.
        if (flags == 0 || (flags & 1)) continue;
        if (start == 0 && end == 0) {
            fclose(f);
            return false;
        }
        valid = true;
    }
    fclose(f);
    return valid;
}

int32_t nic_grell_device_path_from_grell_bdf(const char* grell_bdf, char path[NIC_IPC_PATH_MAX]) {
    char dir[NIC_IPC_PATH_MAX];
    // The node is the first entry containing grellipcdev in the misc directory of the function
    // under the grell_ipc driver, returned as /dev/ plus its name.
    snprintf(dir, sizeof(dir), "%s/grell_ipc/%s/misc", "/sys/bus/pci/drivers/", grell_bdf);
    return node_from_dir(dir, "grellipcdev", "/dev/", path);
}

int32_t nic_fwctl_device_path_from_core_bdf(const char* core_bdf, char path[NIC_IPC_PATH_MAX]) {
    char dir[NIC_IPC_PATH_MAX];
    snprintf(dir, sizeof(dir), "%s/kvd_core/%s/fwctl", "/sys/bus/pci/drivers/", core_bdf);
    // The node is the first entry containing fwctl in the fwctl directory of the function under
    // the kvd_core driver, returned under /dev/fwctl/.
    return node_from_dir(dir, "fwctl", "/dev/fwctl/", path);
}

int32_t nic_grell_device_path_from_hyvo_bdf(const char* bdf, char path[NIC_IPC_PATH_MAX]) {
    char grell[NIC_IPC_BDF_SLOT];
    int32_t rc = device_bdf_from_hyvo_bdf(bdf, sdk::pci::GRELL_DEVICE_ID, grell);
    if (rc != 0) {
        return rc;
    }
    return nic_grell_device_path_from_grell_bdf(grell, path);
}

int32_t nic_fwctl_device_path_from_hyvo_bdf(const char* bdf, char path[NIC_IPC_PATH_MAX]) {
    uint32_t id = 0;
    // A BDF that fails the vendor check, or whose device id cannot be read, yields -5; a core
    // function is used as it is, and any other BDF is taken as a card whose core function is
    // looked up.
    if (nic_ipc_get_device_id_from_bdf(bdf, &id) != 0) {
        return -5;
    }
    char core[NIC_IPC_BDF_SLOT];
    if (id == sdk::pci::CORE_DEVICE_ID) {
        snprintf(core, sizeof(core), "%s", bdf);
    } else {
        int32_t rc = device_bdf_from_hyvo_bdf(bdf, sdk::pci::CORE_DEVICE_ID, core);
        if (rc != 0) {
            return rc;
        }
    }
    return nic_fwctl_device_path_from_core_bdf(core, path);
}

int32_t nic_ipc_open(nic_ipc_handle_s* handle, const char* bdf) {
    char first_card[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    // With no BDF, a grell-first thread opens the driver's default node without any PCI scan; a
    // fwctl-first thread takes the first card in bus order, or gets -2 when there is none.
    if (!bdf || !*bdf) {
        if (nic_ipc_transport() != NIC_IPC_TRANSPORT_FWCTL) {
            return nic_ipc_open_nodes(handle, IPC_DRV_DEFAULT_NODE, nullptr);
        }
        int32_t n = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, nic_ipc_asic_pcie_device_id(), first_card,
                                              NIC_IPC_MAX_CARDS);
        if (n <= 0) {
            return -2;
        }
        bdf = first_card[0];
    }
    char grell[NIC_IPC_PATH_MAX], fwctl[NIC_IPC_PATH_MAX];
    // A function or node that cannot be found leaves an empty path, which nic_ipc_open_nodes
    // treats as no node.
    if (nic_grell_device_path_from_hyvo_bdf(bdf, grell) != 0) grell[0] = '\0';
    if (nic_fwctl_device_path_from_hyvo_bdf(bdf, fwctl) != 0) fwctl[0] = '\0';
    return nic_ipc_open_nodes(handle, grell, fwctl);
}

void nic_ipc_fn_nodes(const char* grell_bdf, const char* core_bdf, char grell[NIC_IPC_PATH_MAX],
                      char fwctl[NIC_IPC_PATH_MAX]) {
    // Only the first bytes of the paths are written: the buffers are on the
    // stacks of new threads.
    grell[0] = fwctl[0] = '\0';
    // A null or empty BDF leaves its path empty.
    if (grell_bdf && *grell_bdf && nic_grell_device_path_from_grell_bdf(grell_bdf, grell) != 0) grell[0] = '\0';
    if (core_bdf && *core_bdf && nic_fwctl_device_path_from_core_bdf(core_bdf, fwctl) != 0) fwctl[0] = '\0';
}

int32_t nic_ipc_open_fns(nic_ipc_handle_s* handle, const char* grell_bdf, const char* core_bdf) {
    char grell[NIC_IPC_PATH_MAX], fwctl[NIC_IPC_PATH_MAX];
    nic_ipc_fn_nodes(grell_bdf, core_bdf, grell, fwctl);
    return nic_ipc_open_nodes(handle, grell, fwctl);
}

// Each thread has its own active scan; null means no scope is open on it.
thread_local nic_ipc_scan_s* t_nic_ipc_scan = nullptr;

nic_ipc_scan_scope::nic_ipc_scan_scope() : nic_ipc_scan_scope(nullptr) {}

nic_ipc_scan_scope::nic_ipc_scan_scope(std::shared_ptr<const nic_ipc_scan_fns_s> found) {
    // A nested scope neither scans nor installs anything, and its destructor leaves the outer view
    // in place.
    if (t_nic_ipc_scan) return;  // an outer scope's view stands
    scan_ = std::make_unique<nic_ipc_scan_s>();
    // Without a given view the host is scanned once, here, with no nodes learned yet.
    if (!found) found = std::make_shared<const nic_ipc_scan_fns_s>(nic_ipc_scan_fns_s{pci_scan(), {}});
    scan_->found = std::move(found);
    t_nic_ipc_scan = scan_.get();
}

std::shared_ptr<const nic_ipc_scan_fns_s> nic_ipc_scan_scope::shared() {
    if (!t_nic_ipc_scan) return nullptr;
    // With no nodes learned, the same view is passed on without a copy; otherwise the learned
    // nodes are merged into a copy, and entries already in the view win over learned ones.
    if (t_nic_ipc_scan->nodes.empty()) return t_nic_ipc_scan->found;
    // One copy for all the workers, which only read it.
    auto found = std::make_shared<nic_ipc_scan_fns_s>(*t_nic_ipc_scan->found);
    found->nodes.insert(t_nic_ipc_scan->nodes.begin(), t_nic_ipc_scan->nodes.end());
    return found;
}

void nic_ipc_scan_scope::nodes_forget() {
    // Only the thread's learned nodes are cleared; nodes carried in the shared view stay.
    if (t_nic_ipc_scan) t_nic_ipc_scan->nodes.clear();
}

nic_ipc_scan_scope::~nic_ipc_scan_scope() {
    // Only the scope that installed the view clears the pointer.
    if (scan_) t_nic_ipc_scan = nullptr;
}
