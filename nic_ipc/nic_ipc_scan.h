// The view of the host's PCI functions that one card selection shares
// between its lookups (nic_ipc_scan_scope); internal to nic_ipc.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct pci_fn_id_s {
    std::string bdf;
    uint32_t vendor = 0, device = 0;
    int32_t secondary = -1, subordinate = -1;  // bus numbers of a bridge, -1 otherwise
};

// What one scan found; read-only, so the worker threads of a command may
// share it.
struct nic_ipc_scan_fns_s {
    std::vector<pci_fn_id_s> fns;  // every function, in bus order
    // The device nodes the scanning thread had found when it shared the scan
    // (as nic_ipc_scan_s::nodes): its workers look there before they list a
    // driver directory themselves.
    std::map<std::string, std::string> nodes;
};

struct nic_ipc_scan_s {
    std::shared_ptr<const nic_ipc_scan_fns_s> found;
    std::map<std::string, std::string> nodes;  // driver directory -> device node found there ("" for none)
    std::map<std::string, std::string> serials;  // function -> serial number of its vital product data ("" for none)
};

// The scan of this thread's innermost live scope, or null.
extern thread_local nic_ipc_scan_s* t_nic_ipc_scan;
