/*
 * Builds the list of host address ranges that the cards' ATS tables get. It walks the PCI
 * functions under sysfs, keeps those whose vendor and device ids match the GPU ids, and turns each
 * assigned, non-empty line of a kept function's resource file into one start and length. Run opens
 * the optional log, then gives card_action_run two things: a check that walks once, and a fill
 * that copies the finished list and count into every card's context. pcie_ats_entry_update_cb then
 * asks each card whether ATS is on and, only then, sends the list in one update.
 */
#include "commands/pcie/pcie_ats_load.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstring>
#include <memory>

#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "base/sys_util.h"
#include "commands/pcie/pcie_ats.h"
#include "sdk/include/sdk/pci_ids.h"

using Cobalt::detail::Command;

namespace {

constexpr const char* k_pci_devices_dir = "/sys/bus/pci/devices";
constexpr size_t k_path_max = 4096;
constexpr size_t k_resource_line_max = 256;

// "%s/%s" of dir and name into path; false when it needs more than
// k_path_max - 1 characters.
bool path_join(char (&path)[k_path_max], const char* dir, const char* name) {
    // snprintf returns the length it wanted, so a result of the buffer size or more means the text
    // was cut: a join of 4095 characters fits, one of 4096 returns false.
    const int n = snprintf(path, sizeof(path), "%s/%s", dir, name);
    return n >= 0 && static_cast<size_t>(n) < sizeof(path);
}

// domain:bus:device.function, as the kernel names a PCI function.
bool pci_function_name(const char* name) {
    // Only the shape is checked, not the digits: "0000:3b:00.0" passes, while "." and ".." and
    // names of any other length do not.
    return strlen(name) == 12 && name[4] == ':' && name[7] == ':' && name[10] == '.';
}

bool gpu_ids_match(uint64_t vendor, uint64_t device) {
    // Both ids are cut to their low 16 bits before the compare, so a wider sysfs value matches on
    // those bits alone.
    const uint16_t v = static_cast<uint16_t>(vendor);
    const uint16_t d = static_cast<uint16_t>(device);
    if (v != sdk::pci::GPU_VENDOR_ID) return false;
    for (uint16_t id : sdk::pci::GPU_DEVICE_IDS) {
        if (d == id) return true;
    }
    return false;
}

// One line of the file into buf (at most its size - 1 characters are kept; the
// rest of a longer line is passed over, so that lines stay counted as BARs).
bool line_read(FILE* f, char (&buf)[k_resource_line_max]) {
    if (!fgets(buf, sizeof(buf), f)) return false;
    if (!strchr(buf, '\n')) {
        for (int ch; (ch = getc(f)) != EOF && ch != '\n';) {
        }
    }
    return true;
}

struct file_close_s {
    void operator()(FILE* f) const { fclose(f); }
};
using file_ptr_t = std::unique_ptr<FILE, file_close_s>;

}  // namespace

void DebugUpdatePcieATSEntryCmd::RegisterFlags() {
    Command::AddFlag(this, &ats_output_file, "output-file",
                     {.shorthand = "o", .usage = "Redirect ATS entries updated to output file",
                      .value_name = "output-file"});
}

// The file is opened with "re", where glibc's "e" sets close-on-exec; the value must begin with a
// literal "0x", as in "0x1234", or fscanf matches nothing and the result is -1.
int sysfs_read_hex(const std::string& path, uint64_t* value) {
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return -1;
    const int n = fscanf(f, "0x%" SCNx64, value);
    fclose(f);
    return n == 1 ? 0 : -1;
}

int pcie_ats_device_bars_get(const std::string& name, ats_entry_s* entries, uint32_t* count, FILE* log) {
    char dev[k_path_max];
    char vendor_path[k_path_max];
    char device_path[k_path_max];
    if (!path_join(dev, k_pci_devices_dir, name.c_str())) {
        fprintf(stderr, "ERROR - Device path too long for %s\n", name.c_str());
        return -1;
    }
    if (!path_join(vendor_path, dev, "vendor")) {
        fprintf(stderr, "ERROR - Vendor path too long for %s\n", name.c_str());
        return -1;
    }
    if (!path_join(device_path, dev, "device")) {
        fprintf(stderr, "ERROR - Device id path too long for %s\n", name.c_str());
        return -1;
    }
    uint64_t vendor = 0;
    uint64_t device = 0;
    // A failed read of either id gives -1, which ends the whole walk; a function that is not a GPU
    // returns 1 instead and is passed over.
    if (sysfs_read_hex(vendor_path, &vendor) != 0 || sysfs_read_hex(device_path, &device) != 0) return -1;
    if (!gpu_ids_match(vendor, device)) return 1;
    if (log) {
        fprintf(log, "Found matching device %s (vendor 0x%04" PRIx64 ", device 0x%04" PRIx64 ")\n", name.c_str(),
                vendor, device);
    }

    char resource_path[k_path_max];
    if (!path_join(resource_path, dev, "resource")) {
        fputs("ERROR - Resource path too long for device\n", stderr);
        return -1;
    }
    file_ptr_t f(fopen(resource_path, "re"));
    if (!f) {
        fputs("ERROR - Failed to open resource file\n", stderr);
        return -1;
    }
    *count = 0;
    char line[k_resource_line_max];
    // Line n is BAR n, whether it parses or not: lines past the sixth (the
    // expansion ROM, a bridge's windows) count on as BAR 6 and up.
    for (unsigned bar = 0; line_read(f.get(), line); bar++) {
        uint64_t start = 0;
        uint64_t end = 0;
        uint64_t flags = 0;
        // A line that is not three hex values is passed over without a log line, but bar has
        // already counted it.
        if (sscanf(line, "0x%" SCNx64 " 0x%" SCNx64 " 0x%" SCNx64, &start, &end, &flags) != 3) continue;
        if (start == 0) {
            if (log) fprintf(log, "  BAR%u: not assigned (start=0)\n", bar);
            continue;
        }
        if (start >= end) continue;
        // The end is inclusive: start 0xfb000000 and end 0xfbffffff give a size of 0x1000000.
        const uint64_t size = end + 1 - start;
        if (size == 0) continue;
        // After six kept ranges the rest are logged as skipped and left out; the file is still
        // read to its end so that each line gets its log line.
        if (*count >= PCIE_ATS_BARS_PER_DEVICE) {
            if (log) {
                fprintf(log, "  BAR%u: 0x%016" PRIx64 " (size: 0x%" PRIx64 ") - SKIPPED (too many BARs)\n", bar, start,
                        size);
            }
            continue;
        }
        entries[*count].address = start;
        entries[*count].length = size;
        ++*count;
        if (log) fprintf(log, "  BAR%u: 0x%016" PRIx64 " (size: 0x%" PRIx64 ")\n", bar, start, size);
    }
    return 0;
}

int get_pcie_ats_entries(ats_entry_s* entries, unsigned int& count, FILE* log) {
    DIR* dir = opendir(k_pci_devices_dir);
    if (!dir) {
        fprintf(stderr, "ERROR - Failed to open PCI sysfs directory %s\n", k_pci_devices_dir);
        return -1;
    }
    count = 0;
    int rc = 0;
    while (const dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.' || !pci_function_name(d->d_name)) continue;
        ats_entry_s bars[PCIE_ATS_BARS_PER_DEVICE];
        uint32_t n = 0;
        rc = pcie_ats_device_bars_get(d->d_name, bars, &n, log);
        // 1 only means "not a GPU"; rc goes back to 0 so that a non-GPU function read last does
        // not make the walk's result 1.
        if (rc == 1) {
            rc = 0;
            continue;
        }
        // A -1 from one function stops the walk; the entries copied so far stay in the caller's
        // array, with count holding their number, but the result is -1.
        if (rc != 0) break;
        // The check comes before the copy, so entries never gets more than ATS_ENTRY_MAX_PER_MSG
        // elements; one function too many fails the whole walk rather than cutting the list short.
        if (count + n > ATS_ENTRY_MAX_PER_MSG) {
            fputs("ERROR - Number of ATS entries exceeds maximum supported per device\n", stderr);
            rc = -1;
            break;
        }
        std::copy(bars, bars + n, entries + count);
        count += n;
    }
    closedir(dir);
    return rc;
}

void pcie_ats_entry_update_cb(pcie_ats_entry_update_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    // A later step runs only when the step before left ctxt.error empty, and the status at the end
    // is taken from ctxt.error alone.
    ctxt.error = pcie_ipc_open(&ch, ctxt.card, true);
    if (ctxt.error.empty()) {
        pcie_ats_get_rsp_s ats{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_pcie_ats_get_msg, pcie_ats_get_req_s{}, &ats);
        // A card whose ATS is off keeps its table.
        if (ctxt.error.empty() && ats.ats_enabled) {
            ats_entry_update_req_s req{};
            req.count = ctxt.count;
            // count is at most ATS_ENTRY_MAX_PER_MSG, because the walk refuses more, so the copy
            // stays within the context's list.
            std::copy(ctxt.entries.begin(), ctxt.entries.begin() + ctxt.count, req.entries);
            pcie_status_rsp_s rsp{};
            ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_ats_entry_update_msg, req, &rsp);
        }
    }
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

int DebugUpdatePcieATSEntryCmd::Run(const std::vector<std::string>& args) {
    file_ptr_t log;
    if (!ats_output_file.empty()) {
        // Root writes where it is told: never through a link, never into a
        // FIFO or a device.
        const int fd = root_file_open(ats_output_file, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
        if (fd >= 0) {
            // When fdopen fails, the descriptor is closed here because nothing else owns it; once
            // it succeeds, the FILE owns it and the unique_ptr closes both when Run returns, after
            // every card is done.
            log.reset(fdopen(fd, "w"));
            if (!log) close(fd);
        }
        if (!log) {
            fprintf(stderr, "ERROR - Failed to open output file %s, doesn't exist or not accessible\n",
                    ats_output_file.c_str());
            return -1;
        }
    }
    pcie_ats_list_t list = {};
    unsigned int count = 0;
    // The check runs once, before any card's worker. A failed walk gives -1 and no card is asked;
    // an empty list ends the run as nothing to do. Both lambdas capture list and count by
    // reference, and these live until card_action_run returns.
    auto discover = [&]() -> int32_t {
        if (get_pcie_ats_entries(list.data(), count, log.get()) != 0) {
            fputs("ERROR - Failed to get ATS entries\n", stderr);
            return -1;
        }
        if (count == 0) {
            fputs("ATS supported devices not found\n", stdout);
            return CARD_RUN_NOTHING_TO_DO;
        }
        // Flushed here so that the walk's lines reach the file before any card is asked.
        if (log) fflush(log.get());
        return 0;
    };
    return card_action_run<pcie_ats_entry_update_ctxt_s>(this, {
        .checks = discover,
        .work = {.cb = pcie_ats_entry_update_cb,
                 .timeout_s = 10,
                 .fill =
                     [&](auto& c) {
                         // Each card's context gets its own copy of the whole array, of which only
                         // the first count entries are used.
                         c.entries = list;
                         c.count = count;
                     }},
    });
}
