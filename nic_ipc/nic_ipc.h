// The card IPC transports: open a channel on one of a card's device nodes
// (grell device or fwctl device, chosen per thread with fall-back), one
// exchange, close. Finding a card's nodes is discovery's (nic_ipc_pci.h).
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

// The calling thread's choice of transport (NIC_IPC_TRANSPORT_*), and whether
// the other one may stand in when the card has no node for the first.
int32_t nic_ipc_init(int32_t transport, bool use_alternate);
int32_t nic_ipc_transport();
// Opens a channel on one of the nodes a card has (null or "" for none): the
// thread's transport first, the other one when it is allowed and the first
// has no node. 0, or -1 with the handle untouched when no node may be used.
int32_t nic_ipc_open_nodes(nic_ipc_handle_s* handle, const char* grell_path, const char* fwctl_path);
// Most reply segments an exchange takes.
constexpr size_t NIC_IPC_REPLY_SEGMENTS_MAX = 4;
// One exchange: request_length bytes from request out, the reply spread over
// the reply segments in order (a reply larger than they are fails with
// EMSGSIZE). The request may lie inside a reply segment: it is sent before the
// reply lands. Result: the reply's length with the card's status in
// *reply_errno, or -1 with errno set. Card messages go through the
// card-message layer (nic_ipc/card_channel.h), not through this.
int64_t nic_ipc_xfer(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, const void* request,
                     uint64_t request_length, const iovec* reply, size_t reply_count, uint32_t* reply_errno);
// The two halves of nic_ipc_xfer, for a caller with requests to several cards
// in flight at once: the request sent (0, or -1 with errno), then, once
// dev.fd is readable or by the thread's deadline, the reply. Only a grell
// channel splits (nic_ipc_xfer_splits): a fwctl exchange is one driver call.
bool nic_ipc_xfer_splits(const nic_ipc_handle_s* handle);
int32_t nic_ipc_xfer_send(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, const void* request,
                          uint64_t request_length);
int64_t nic_ipc_xfer_recv(nic_ipc_handle_s* handle, uint32_t opcode, const iovec* reply, size_t reply_count,
                          uint32_t* reply_errno);
void nic_ipc_close(nic_ipc_handle_s* handle);

int32_t nic_grell_ipc_open(nic_ipc_handle_s* handle, const char* path);
int64_t nic_grell_ipc_xfer(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, const void* request,
                           uint64_t request_length, const iovec* reply, size_t reply_count, uint32_t* reply_errno);
int32_t nic_grell_ipc_close(nic_ipc_handle_s* handle);

int32_t nic_fwctl_ipc_open(nic_ipc_handle_s* handle, const char* path);
int64_t nic_fwctl_ipc_xfer(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, const void* request,
                           uint64_t request_length, const iovec* reply, size_t reply_count, uint32_t* reply_errno);
int32_t nic_fwctl_ipc_close(nic_ipc_handle_s* handle);

// fwctl scope of a message: 0 configuration, 1 debug read-only, 2 debug write.
uint32_t nic_fwctl_scope(uint32_t endpoint, uint32_t opcode);
