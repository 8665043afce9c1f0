// The SerDes-bus character devices "/dev/sbus%d": one ioctl per access on a
// 12-byte record.
#pragma once

#include <cstdint>

constexpr uint32_t PAL_SBUS_RINGS = 4;
constexpr unsigned long PAL_SBUS_IOCTL_WRITE = 0x400C6161;
constexpr unsigned long PAL_SBUS_IOCTL_READ = 0xC00C6162;  // value returned in the record
constexpr unsigned long PAL_SBUS_IOCTL_RESET = 0x400C6163;  // receiver only

struct pal_sbus_ioctl_s {
    uint32_t sbus_addr;  // receiver
    uint32_t reg;
    uint32_t value;
};
static_assert(sizeof(pal_sbus_ioctl_s) == 12);

// Where the node is a Unix socket (the card emulator), the ioctl travels as
// one message: the request number, then the record. The answer is the ioctl's
// result (0 or a negative errno) and the record as the driver leaves it.
struct pal_sbus_sock_req_s {
    uint32_t request;
    pal_sbus_ioctl_s rec;
};
static_assert(sizeof(pal_sbus_sock_req_s) == 16);

struct pal_sbus_sock_rsp_s {
    int32_t result;
    pal_sbus_ioctl_s rec;
};
static_assert(sizeof(pal_sbus_sock_rsp_s) == 16);
