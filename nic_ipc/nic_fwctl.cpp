// Transport 2: one FWCTL_RPC ioctl on the kvd core driver's fwctl device per
// exchange, with the 48-byte RPC record of the driver.
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "nic_ipc/nic_fwctl_rpc.h"
#include "nic_ipc/nic_ipc.h"
#include "sdk/include/sdk/deadline.h"

namespace {

struct key_range_s {
    uint32_t first, last;
};

constexpr key_range_s CONFIG_KEYS[] = {{0x1E0001, 0x1E0005}, {0x1E0009, 0x1E0011}};
constexpr key_range_s DEBUG_WRITE_KEYS[] = {
    {0x50006, 0x50007},   {0x110007, 0x110007}, {0x110018, 0x110018}, {0x11001C, 0x11001D},
    {0x130003, 0x130003}, {0x130005, 0x130005}, {0x130014, 0x130014}, {0x130018, 0x130018},
    {0x13001D, 0x13001D}, {0x13001F, 0x130021}, {0x130033, 0x130033}, {0x190000, 0x190002},
    {0x19000A, 0x19000A}, {0x190010, 0x190011}, {0x190021, 0x190021}, {0x190026, 0x190027},
    {0x1A0007, 0x1A0007}};

template <size_t N>
bool in_ranges(const key_range_s (&ranges)[N], uint32_t key) {
    for (const auto& r : ranges) {
        if (key >= r.first && key <= r.last) return true;
    }
    return false;
}

// The opcode's version bits overlap the endpoint's low bits in the key; the
// driver's policy table is written in those keys, so keep the OR.
uint32_t message_key(uint32_t endpoint, uint32_t opcode) { return opcode | (endpoint << 16); }

int64_t rpc(nic_ipc_handle_s* handle, uint32_t scope, uint32_t endpoint, uint32_t opcode, const void* request,
            uint64_t request_length, const iovec* reply, size_t reply_count, uint32_t* reply_errno) {
    uint64_t capacity = 0;
    for (size_t i = 0; i < reply_count; i++) capacity += reply[i].iov_len;
    if (reply_count > NIC_IPC_REPLY_SEGMENTS_MAX) {
        errno = EINVAL;
        return -1;
    }
    // The driver writes the reply to one address: several segments take a
    // buffer of their own, spread afterwards.
    std::vector<uint8_t> bounce;
    void* reply_addr = reply_count ? reply[0].iov_base : nullptr;
    if (reply_count > 1 && !handle->dev.is_socket) {
        bounce.resize(capacity);
        reply_addr = bounce.data();
    }
    fwctl_rpc_record_s rec;
    memset(&rec, 0, sizeof(rec));
    rec.opcode = opcode;
    rec.endpoint = endpoint;
    rec.req_len = static_cast<uint32_t>(request_length);
    rec.req_addr = reinterpret_cast<uintptr_t>(request);
    rec.rsp_len = static_cast<uint32_t>(capacity);
    rec.rsp_addr = reinterpret_cast<uintptr_t>(reply_addr);
    fwctl_rpc_s io{sizeof(fwctl_rpc_s), scope, sizeof(rec), sizeof(rec), reinterpret_cast<uintptr_t>(&rec),
                   reinterpret_cast<uintptr_t>(&rec)};

    if (handle->dev.is_socket) {
        // The emulator's node: the ioctl's records and the request travel as
        // one message; the answer lands directly in the reply segments.
        iovec out[3] = {{&io, sizeof(io)}, {&rec, sizeof(rec)}, {const_cast<void*>(request), rec.req_len}};
        msghdr m{};
        m.msg_iov = out;
        m.msg_iovlen = 3;
        // Every wait on the card ends by the thread's deadline; one system
        // call each way.
        const ssize_t sent = sdk::deadline_sendmsg(handle->dev.fd, &m);
        if (sent < 0 && errno == ETIMEDOUT) {
            return -1;
        }
        if (sent != static_cast<ssize_t>(sizeof(io) + sizeof(rec) + rec.req_len)) {
            errno = EIO;
            return -1;
        }
        fwctl_sock_answer_s ans;
        iovec in[1 + NIC_IPC_REPLY_SEGMENTS_MAX] = {{&ans, sizeof(ans)}};
        for (size_t i = 0; i < reply_count; i++) in[1 + i] = reply[i];
        m.msg_iov = in;
        m.msg_iovlen = 1 + reply_count;
        const ssize_t n = sdk::deadline_recvmsg(handle->dev.fd, &m, &handle->dev.rcv_timeo_us);
        if (n < 0 && errno == ETIMEDOUT) {
            return -1;
        }
        if (n < static_cast<ssize_t>(sizeof(ans)) || ans.result != 0 || ans.len > n - sizeof(ans)) {
            errno = EIO;
            return -1;
        }
        rec.rsp_status = ans.status;
        rec.rsp_len = ans.len;
    } else {
        if (ioctl(handle->dev.fd, FWCTL_RPC, &io) != 0) {
            errno = EIO;
            return -1;
        }
        if (!bounce.empty()) {
            const uint8_t* src = bounce.data();
            uint64_t left = rec.rsp_len < capacity ? rec.rsp_len : capacity;
            for (size_t i = 0; i < reply_count && left > 0; i++) {
                const uint64_t take = reply[i].iov_len < left ? reply[i].iov_len : left;
                memcpy(reply[i].iov_base, src, take);
                src += take;
                left -= take;
            }
        }
    }
    *reply_errno = rec.rsp_status;
    return rec.rsp_len;
}

}  // namespace

uint32_t nic_fwctl_scope(uint32_t endpoint, uint32_t opcode) {
    uint32_t key = message_key(endpoint, opcode);
    if (in_ranges(CONFIG_KEYS, key)) return 0;
    if (in_ranges(DEBUG_WRITE_KEYS, key)) return 2;
    return 1;
}

int64_t nic_fwctl_ipc_xfer(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, const void* request,
                           uint64_t request_length, const iovec* reply, size_t reply_count, uint32_t* reply_errno) {
    return rpc(handle, nic_fwctl_scope(endpoint, opcode), endpoint, opcode, request, request_length, reply,
               reply_count, reply_errno);
}

int32_t nic_fwctl_ipc_open(nic_ipc_handle_s* handle, const char* path) {
    return ipc_cmd_dev_open2(&handle->dev, path);
}

int32_t nic_fwctl_ipc_close(nic_ipc_handle_s* handle) {
    if (handle->dev.fd > 0) {
        return ipc_cmd_dev_close(&handle->dev);
    }
    return handle->dev.fd;
}
