// Wire records of the fwctl transport: the FWCTL_RPC ioctl's record and the
// kvd core driver's 48-byte RPC record it points to. The card emulator's fwctl
// node takes the same records over its socket: the ioctl record, the RPC
// record and the request bytes as one message; its answer is
// fwctl_sock_answer_s followed by the reply bytes.
#pragma once

#include <cstdint>

constexpr unsigned long FWCTL_RPC = 0x9A01;

struct fwctl_rpc_s {
    uint32_t size;  // of this record
    uint32_t scope;
    uint32_t in_len;
    uint32_t out_len;
    uint64_t in;
    uint64_t out;
};
static_assert(sizeof(fwctl_rpc_s) == 32);

struct fwctl_rpc_record_s {
    uint32_t opcode;
    uint32_t endpoint;
    uint32_t rsvd0;
    uint32_t req_len;
    uint64_t req_addr;
    uint32_t rsp_status;
    uint8_t rsvd1[8];
    uint32_t rsp_len;
    uint64_t rsp_addr;
} __attribute__((packed));
static_assert(sizeof(fwctl_rpc_record_s) == 48);

struct fwctl_sock_answer_s {
    int32_t result;  // the ioctl's: 0 or a negative errno
    uint32_t status;
    uint32_t len;
};
static_assert(sizeof(fwctl_sock_answer_s) == 12);
