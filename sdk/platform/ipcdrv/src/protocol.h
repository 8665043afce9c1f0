// Framing of the grell IPC misc device: an 8-byte driver header, an 8-byte
// message header and at most 1024 payload bytes, written and read as whole
// messages on one file descriptor.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

constexpr uint32_t IPC_MSG_MAX_PAYLOAD = 1024;
constexpr uint32_t IPC_DRV_HDR_SIZE = 8;
constexpr uint32_t IPC_MSG_HDR_SIZE = 8;
constexpr uint32_t IPC_MSG_MAX_SIZE = IPC_DRV_HDR_SIZE + IPC_MSG_HDR_SIZE + IPC_MSG_MAX_PAYLOAD;
// The grell device node when no card function names one.
constexpr const char* IPC_DRV_DEFAULT_NODE = "/dev/grellipcdev";
constexpr uint32_t IPC_MSG_MAGIC = 0x4D435049;  // "IPCM"
constexpr uint8_t IPC_MSG_VERSION = 1;
constexpr uint8_t IPC_DRV_HDR_TYPE_REQ = 2;
constexpr uint8_t IPC_DRV_HDR_TYPE_RSP = 3;

// The driver header as one little-endian 64-bit word: type in bits 0-2, tag in
// bits 8-15, payload length in bits 16-31, endpoint or errno in bits 32-63.
typedef uint64_t ipc_drv_hdr_t;

struct ipc_msg_hdr_s {
    uint32_t magic;
    uint8_t version;
    uint8_t opcode_hi;   // opcode bits 16-23
    uint16_t opcode_lo;  // opcode bits 0-15
} __attribute__((packed));
static_assert(sizeof(ipc_msg_hdr_s) == IPC_MSG_HDR_SIZE);

struct ipc_cmd_dev_s {
    int32_t fd = -1;
    uint8_t tag = 0;
    // Set when the device node is a Unix socket (the card emulator) rather than
    // a character device: the fwctl ioctl then travels as one message.
    bool is_socket = false;
    // The socket's receive time-out as last set (sdk::deadline_recvmsg); 0: none.
    long long rcv_timeo_us = 0;
};

uint8_t ipc_drv_hdr_get_type(ipc_drv_hdr_t hdr);
void ipc_drv_hdr_set_type(ipc_drv_hdr_t* hdr, uint8_t type);
uint8_t ipc_drv_hdr_get_tag(ipc_drv_hdr_t hdr);
void ipc_drv_hdr_set_tag(ipc_drv_hdr_t* hdr, uint8_t tag);
uint16_t ipc_drv_hdr_get_pld_len(ipc_drv_hdr_t hdr);
void ipc_drv_hdr_set_pld_len(ipc_drv_hdr_t* hdr, uint16_t len);
uint32_t ipc_drv_hdr_get_req_endpoint(ipc_drv_hdr_t hdr);
void ipc_drv_hdr_set_req_endpoint(ipc_drv_hdr_t* hdr, uint32_t endpoint);
uint32_t ipc_drv_hdr_get_rsp_errno(ipc_drv_hdr_t hdr);
void ipc_drv_hdr_set_rsp_errno(ipc_drv_hdr_t* hdr, uint32_t err);

int32_t ipc_drv_open2(const char* path, bool* is_socket = nullptr);
int32_t ipc_drv_open();
int32_t ipc_drv_close(int32_t fd);
int32_t ipc_drv_bind(int32_t fd, uint32_t endpoint);
int32_t ipc_drv_unbind(int32_t fd, uint32_t endpoint);

int32_t ipc_cmd_dev_open2(ipc_cmd_dev_s* dev, const char* path);
int32_t ipc_cmd_dev_open(ipc_cmd_dev_s* dev);
int32_t ipc_cmd_dev_close(ipc_cmd_dev_s* dev);
int32_t ipc_cmd_dev_bind(ipc_cmd_dev_s* dev, uint32_t endpoint);
int32_t ipc_cmd_dev_unbind(ipc_cmd_dev_s* dev, uint32_t endpoint);

// The two halves of one exchange, for a caller with requests to several
// cards in flight at once: the request sent (0, or -1 with errno), then the
// reply taken, once dev->fd is readable or by the thread's deadline (as below).
int32_t ipc_cmd_req_send(ipc_cmd_dev_s* dev, uint32_t endpoint, uint32_t opcode, const iovec* request,
                         size_t request_count);
int64_t ipc_cmd_rsp_recv(ipc_cmd_dev_s* dev, uint32_t opcode, const iovec* reply, size_t reply_count,
                         uint32_t* reply_errno);

// One request/response exchange. Returns the reply payload length, with the
// card's status stored through reply_errno, or -1 with errno set.
int64_t ipc_cmd_send_req_v(ipc_cmd_dev_s* dev, uint32_t endpoint, uint32_t opcode,
                           const iovec* request, size_t request_count,
                           const iovec* reply, size_t reply_count, uint32_t* reply_errno);
