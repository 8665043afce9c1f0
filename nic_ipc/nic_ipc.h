// The card IPC front: open a channel to a card's firmware (grell device or
// fwctl device, chosen per thread with fall-back), one exchange, close.
#pragma once

#include <cstdint>

#include "sdk/platform/ipcdrv/src/protocol.h"

constexpr uint32_t NIC_IPC_TRANSPORT_GRELL = 1;
constexpr uint32_t NIC_IPC_TRANSPORT_FWCTL = 2;
constexpr size_t NIC_IPC_PATH_MAX = 4096;

struct nic_ipc_handle_s {
    uint32_t kind = 0;  // 1 grell device, 2 fwctl device
    ipc_cmd_dev_s dev;
};

int32_t nic_ipc_init(int32_t transport, bool use_alternate);
int32_t nic_ipc_open(nic_ipc_handle_s* handle, const char* bdf);
// The same choice of transport for a card whose grell and core functions are
// known (either may be empty): no PCI lookup.
int32_t nic_ipc_open_fns(nic_ipc_handle_s* handle, const char* grell_bdf, const char* core_bdf);
// One exchange in one buffer: the request on entry, the reply payload on
// return. Result: reply length with the card's status in *reply_errno, or -1.
int64_t nic_ipc_req_rsp(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, void* buffer,
                        uint64_t request_length, uint64_t reply_capacity, uint32_t* reply_errno);
void nic_ipc_close(nic_ipc_handle_s* handle);

int32_t nic_grell_ipc_open(nic_ipc_handle_s* handle, const char* path);
int64_t nic_grell_ipc_req_rsp(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, void* buffer,
                              uint64_t request_length, uint64_t reply_capacity, uint32_t* reply_errno);
int32_t nic_grell_ipc_close(nic_ipc_handle_s* handle);

int32_t nic_fwctl_ipc_open(nic_ipc_handle_s* handle, const char* path);
int64_t nic_fwctl_ipc_req_rsp(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, void* buffer,
                              uint64_t request_length, uint64_t reply_capacity, uint32_t* reply_errno);
int64_t nic_fwctl_ipc_req_rsp(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, const void* request,
                              uint64_t request_length, void* reply, uint64_t reply_capacity, uint32_t* reply_errno);
int32_t nic_fwctl_ipc_close(nic_ipc_handle_s* handle);

// fwctl scope of a message: 0 configuration, 1 debug read-only, 2 debug write.
uint32_t nic_fwctl_scope(uint32_t endpoint, uint32_t opcode);

int32_t nic_grell_device_path_from_hyvo_bdf(const char* bdf, char path[NIC_IPC_PATH_MAX]);
// The device node of a grell or core function already found.
int32_t nic_grell_device_path_from_grell_bdf(const char* grell_bdf, char path[NIC_IPC_PATH_MAX]);
int32_t nic_fwctl_device_path_from_core_bdf(const char* core_bdf, char path[NIC_IPC_PATH_MAX]);
int32_t nic_fwctl_device_path_from_hyvo_bdf(const char* bdf, char path[NIC_IPC_PATH_MAX]);
