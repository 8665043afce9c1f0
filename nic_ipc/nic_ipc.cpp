#include "nic_ipc/nic_ipc.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nic_ipc/nic_ipc_pci.h"
#include "nic_ipc/nic_ipc_scan.h"
#include "sdk/include/sdk/pci_ids.h"

// Each worker thread of a command chooses its transport on its own.
static thread_local int32_t g_ipc_transport = NIC_IPC_TRANSPORT_GRELL;
static thread_local bool g_use_alternate_transport = true;

int32_t nic_ipc_init(int32_t transport, bool use_alternate) {
    if (transport != NIC_IPC_TRANSPORT_GRELL && transport != NIC_IPC_TRANSPORT_FWCTL) {
        return -3;
    }
    g_ipc_transport = transport;
    g_use_alternate_transport = use_alternate;
    return 0;
}

namespace {

// First entry of dir whose name contains needle, as prefix + name.
int32_t node_from_dir(const char* dir, const char* needle, const char* prefix, char path[NIC_IPC_PATH_MAX]) {
    // Within one card selection a card's node is looked up for its identity
    // and again for every channel opened to it.
    if (t_nic_ipc_scan) {
        auto it = t_nic_ipc_scan->nodes.find(dir);
        if (it != t_nic_ipc_scan->nodes.end()) {
            if (it->second.empty()) return -1;
            snprintf(path, NIC_IPC_PATH_MAX, "%s", it->second.c_str());
            return 0;
        }
    }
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
    if (t_nic_ipc_scan) t_nic_ipc_scan->nodes[dir] = rc == 0 ? path : "";
    return rc;
}

int32_t open_kind(nic_ipc_handle_s* handle, uint32_t kind, const char* path) {
    handle->kind = kind;
    return kind == NIC_IPC_TRANSPORT_GRELL ? nic_grell_ipc_open(handle, path) : nic_fwctl_ipc_open(handle, path);
}

// The thread's transport first, the other one when it is allowed and the
// first has no device node.
template <class GrellPath, class FwctlPath>
int32_t open_preferred(nic_ipc_handle_s* handle, int32_t transport, bool alternate, GrellPath grell_path,
                       FwctlPath fwctl_path) {
    char path[NIC_IPC_PATH_MAX];
    if (transport == NIC_IPC_TRANSPORT_FWCTL) {
        if (fwctl_path(path) == 0) {
            return open_kind(handle, NIC_IPC_TRANSPORT_FWCTL, path);
        }
        if (alternate && grell_path(path) == 0) {
            return open_kind(handle, NIC_IPC_TRANSPORT_GRELL, path);
        }
        return -1;
    }
    if (grell_path(path) == 0) {
        return open_kind(handle, NIC_IPC_TRANSPORT_GRELL, path);
    }
    if (alternate && fwctl_path(path) == 0) {
        return open_kind(handle, NIC_IPC_TRANSPORT_FWCTL, path);
    }
    return -1;
}

}  // namespace

int32_t nic_grell_device_path_from_grell_bdf(const char* grell_bdf, char path[NIC_IPC_PATH_MAX]) {
    char dir[NIC_IPC_PATH_MAX];
    snprintf(dir, sizeof(dir), "%s/grell_ipc/%s/misc", "/sys/bus/pci/drivers/", grell_bdf);
    return node_from_dir(dir, "grellipcdev", "/dev/", path);
}

int32_t nic_fwctl_device_path_from_core_bdf(const char* core_bdf, char path[NIC_IPC_PATH_MAX]) {
    char dir[NIC_IPC_PATH_MAX];
    snprintf(dir, sizeof(dir), "%s/kvd_core/%s/fwctl", "/sys/bus/pci/drivers/", core_bdf);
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
    const int32_t transport = g_ipc_transport;
    const bool alternate = g_use_alternate_transport;
    char first_card[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    if (!bdf || !*bdf) {
        if (transport != NIC_IPC_TRANSPORT_FWCTL) {
            return open_kind(handle, NIC_IPC_TRANSPORT_GRELL, nullptr);
        }
        int32_t n = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, nic_ipc_asic_pcie_device_id(), first_card,
                                              NIC_IPC_MAX_CARDS);
        if (n <= 0) {
            return -2;
        }
        bdf = first_card[0];
    } else if (transport != NIC_IPC_TRANSPORT_GRELL && transport != NIC_IPC_TRANSPORT_FWCTL) {
        return -3;
    }

    return open_preferred(handle, transport, alternate,
                          [&](char* path) { return nic_grell_device_path_from_hyvo_bdf(bdf, path); },
                          [&](char* path) { return nic_fwctl_device_path_from_hyvo_bdf(bdf, path); });
}

int32_t nic_ipc_open_fns(nic_ipc_handle_s* handle, const char* grell_bdf, const char* core_bdf) {
    const int32_t transport = g_ipc_transport;
    if (transport != NIC_IPC_TRANSPORT_GRELL && transport != NIC_IPC_TRANSPORT_FWCTL) {
        return -3;
    }
    return open_preferred(
        handle, transport, g_use_alternate_transport,
        [&](char* path) { return grell_bdf && *grell_bdf ? nic_grell_device_path_from_grell_bdf(grell_bdf, path) : -1; },
        [&](char* path) { return core_bdf && *core_bdf ? nic_fwctl_device_path_from_core_bdf(core_bdf, path) : -1; });
}

int64_t nic_ipc_req_rsp(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, void* buffer,
                        uint64_t request_length, uint64_t reply_capacity, uint32_t* reply_errno) {
    switch (handle->kind) {
        case NIC_IPC_TRANSPORT_GRELL:
            return nic_grell_ipc_req_rsp(handle, endpoint, opcode, buffer, request_length, reply_capacity,
                                         reply_errno);
        case NIC_IPC_TRANSPORT_FWCTL:
            return nic_fwctl_ipc_req_rsp(handle, endpoint, opcode, buffer, request_length, reply_capacity,
                                         reply_errno);
        default:
            return -1;
    }
}

void nic_ipc_close(nic_ipc_handle_s* handle) {
    if (handle->kind == NIC_IPC_TRANSPORT_GRELL) {
        nic_grell_ipc_close(handle);
    } else if (handle->kind == NIC_IPC_TRANSPORT_FWCTL) {
        nic_fwctl_ipc_close(handle);
    }
}

int32_t nic_grell_ipc_open(nic_ipc_handle_s* handle, const char* path) {
    return ipc_cmd_dev_open2(&handle->dev, path);
}

int64_t nic_grell_ipc_req_rsp(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, void* buffer,
                              uint64_t request_length, uint64_t reply_capacity, uint32_t* reply_errno) {
    iovec req{buffer, request_length};
    iovec rsp{buffer, reply_capacity};
    return ipc_cmd_send_req_v(&handle->dev, endpoint, opcode, &req, 1, &rsp, 1, reply_errno);
}

int32_t nic_grell_ipc_close(nic_ipc_handle_s* handle) {
    if (handle->dev.fd > 0) {
        return ipc_cmd_dev_close(&handle->dev);
    }
    return handle->dev.fd;
}
