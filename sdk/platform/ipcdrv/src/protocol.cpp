/*
 * Builds, sends and checks grell IPC messages on one file descriptor, which is either the driver's
 * character device or, in the card emulator, a Unix seqpacket socket at the same path. The header
 * accessors pack and unpack the 64-bit driver header and abort when a field is used on a header
 * whose type does not carry it, so the type has to be set before any other field. ipc_drv_open2
 * works out which kind of descriptor it got and ipc_cmd_dev_open2 records that in ipc_cmd_dev_s.
 * ipc_cmd_req_send and ipc_cmd_rsp_recv branch on that flag, and ipc_cmd_send_req_v runs the two
 * in order on one device.
 */
#include "sdk/platform/ipcdrv/src/protocol.h"

#include "sdk/include/sdk/deadline.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A header accessor used on the wrong message type is a programming error.
void hdr_type_fail(const char* fmt, unsigned type) {
    // abort() after the assert stops the process even when assert is compiled out.
    fprintf(stderr, fmt, type);
    assert(!"ipc driver header type");
    abort();
}

// req_ok and rsp_ok say which header types carry the field; any other type, including 0 on a
// zeroed header, aborts.
void check_type(ipc_drv_hdr_t hdr, bool req_ok, bool rsp_ok, const char* fmt) {
    uint8_t type = ipc_drv_hdr_get_type(hdr);
    if ((type == IPC_DRV_HDR_TYPE_REQ && req_ok) || (type == IPC_DRV_HDR_TYPE_RSP && rsp_ok)) {
        return;
    }
    hdr_type_fail(fmt, type);
}

void set_bits(ipc_drv_hdr_t* hdr, unsigned shift, uint64_t mask, uint64_t value) {
    *hdr = (*hdr & ~(mask << shift)) | ((value & mask) << shift);
}

// Unix socket nodes stand in for the driver's character devices in the card
// emulator; open() refuses them with ENXIO, so they are connected instead.
int32_t connect_socket_node(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        // ENXIO lets ipc_drv_open2 treat "not a socket" the same as the failed open it follows.
        errno = ENXIO;
        return -1;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for the terminating NUL in sun_path.
    if (strlen(path) >= sizeof(addr.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(addr.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A listener that does not accept holds the connect once its backlog is
    // full; the socket's send time-out bounds that wait by the deadline.
    long long us;
    if (sdk::deadline_left_us(&us)) {
        // The time left is split into seconds and microseconds, e.g. 2500000 us gives {2, 500000}.
        timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        // A connect stopped by the send time-out reports EAGAIN or EINPROGRESS, which is mapped to
        // ETIMEDOUT; errno is saved before close so close cannot change it.
        int saved = errno == EAGAIN || errno == EINPROGRESS ? ETIMEDOUT : errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

// The type field is read without any check, since it decides which other fields are valid.
uint8_t ipc_drv_hdr_get_type(ipc_drv_hdr_t hdr) { return hdr & 0x7; }

void ipc_drv_hdr_set_type(ipc_drv_hdr_t* hdr, uint8_t type) {
    if (type != IPC_DRV_HDR_TYPE_REQ && type != IPC_DRV_HDR_TYPE_RSP) {
        hdr_type_fail("undefined hdr_type: %u", type);
    }
    // Types other than request and response have already aborted.
    set_bits(hdr, 0, 0x7, type);
}

uint8_t ipc_drv_hdr_get_tag(ipc_drv_hdr_t hdr) {
    check_type(hdr, true, true, "invalid hdr_type for tag field: %u");
    return (hdr >> 8) & 0xff;
}

void ipc_drv_hdr_set_tag(ipc_drv_hdr_t* hdr, uint8_t tag) {
    check_type(*hdr, true, true, "invalid hdr_type for tag field: %u");
    set_bits(hdr, 8, 0xff, tag);
}

uint16_t ipc_drv_hdr_get_pld_len(ipc_drv_hdr_t hdr) {
    check_type(hdr, true, true, "invalid hdr_type for pld len: %u");
    return (hdr >> 16) & 0xffff;
}

void ipc_drv_hdr_set_pld_len(ipc_drv_hdr_t* hdr, uint16_t len) {
    check_type(*hdr, true, true, "invalid hdr_type for pld len: %u");
    set_bits(hdr, 16, 0xffff, len);
}

uint32_t ipc_drv_hdr_get_req_endpoint(ipc_drv_hdr_t hdr) {
    check_type(hdr, true, false, "invalid hdr_type for endpoint field: %u");
    // Bits 32-63 hold the endpoint on a request and the errno on a response; the type check
    // decides which reading is allowed.
    return hdr >> 32;
}

void ipc_drv_hdr_set_req_endpoint(ipc_drv_hdr_t* hdr, uint32_t endpoint) {
    check_type(*hdr, true, false, "invalid hdr_type for endpoint field: %u");
    set_bits(hdr, 32, 0xffffffffu, endpoint);
}

uint32_t ipc_drv_hdr_get_rsp_errno(ipc_drv_hdr_t hdr) {
    check_type(hdr, false, true, "invalid hdr_type for errno field: %u");
    return hdr >> 32;
}

void ipc_drv_hdr_set_rsp_errno(ipc_drv_hdr_t* hdr, uint32_t err) {
    check_type(*hdr, false, true, "invalid hdr_type for errno field: %u");
    set_bits(hdr, 32, 0xffffffffu, err);
}

int32_t ipc_drv_open2(const char* path, bool* is_socket) {
    const char* node = path ? path : IPC_DRV_DEFAULT_NODE;
    if (is_socket) {
        *is_socket = false;
    }
    // Any result other than ENXIO, success included, is returned as is; only ENXIO leads to the
    // socket attempt.
    int fd = open(node, O_RDWR);
    if (fd >= 0 || errno != ENXIO) {
        return fd;
    }
    int saved = errno;
    fd = connect_socket_node(node);
    if (fd < 0) {
        // When the socket attempt also fails, errno is set back to ENXIO from open rather than the
        // socket's error.
        errno = saved;
        return -1;
    }
    if (is_socket) {
        *is_socket = true;
    }
    return fd;
}

int32_t ipc_drv_open() { return ipc_drv_open2(nullptr); }

int32_t ipc_drv_close(int32_t fd) { return close(fd); }

int32_t ipc_drv_bind(int32_t fd, uint32_t endpoint) {
    // The endpoint goes to the driver as the ioctl argument by value.
    return ioctl(fd, 0x40084208, static_cast<unsigned long>(endpoint));
}

int32_t ipc_drv_unbind(int32_t fd, uint32_t endpoint) {
    return ioctl(fd, 0x40084209, static_cast<unsigned long>(endpoint));
}

int32_t ipc_cmd_dev_open2(ipc_cmd_dev_s* dev, const char* path) {
    dev->fd = ipc_drv_open2(path, &dev->is_socket);
    if (dev->fd < 0) {
        return -1;
    }
    // The tag counter and receive time-out are reset only when the node opened.
    dev->tag = 0;
    dev->rcv_timeo_us = 0;
    return 0;
}

int32_t ipc_cmd_dev_open(ipc_cmd_dev_s* dev) { return ipc_cmd_dev_open2(dev, nullptr); }

int32_t ipc_cmd_dev_close(ipc_cmd_dev_s* dev) {
    int32_t rc = ipc_drv_close(dev->fd);
    // fd is set to -1 whether or not close succeeded.
    dev->fd = -1;
    return rc;
}

int32_t ipc_cmd_dev_bind(ipc_cmd_dev_s* dev, uint32_t endpoint) { return ipc_drv_bind(dev->fd, endpoint); }

int32_t ipc_cmd_dev_unbind(ipc_cmd_dev_s* dev, uint32_t endpoint) { return ipc_drv_unbind(dev->fd, endpoint); }

int32_t ipc_cmd_req_send(ipc_cmd_dev_s* dev, uint32_t endpoint, uint32_t opcode, const iovec* request,
                         size_t request_count) {
    size_t req_len = 0;
    for (size_t i = 0; i < request_count; i++) {
        req_len += request[i].iov_len;
    }
    if (req_len > IPC_MSG_MAX_PAYLOAD) {
        errno = EMSGSIZE;
        return -1;
    }

    alignas(8) uint8_t msg[IPC_MSG_MAX_SIZE];
    ipc_drv_hdr_t hdr = 0;
    ipc_drv_hdr_set_type(&hdr, IPC_DRV_HDR_TYPE_REQ);
    // The type must be set first, because the tag, endpoint and length setters abort on a header
    // of any other type; the uint8_t tag wraps after 255 back to 0.
    ipc_drv_hdr_set_tag(&hdr, dev->tag++);
    ipc_drv_hdr_set_req_endpoint(&hdr, endpoint);
    // The length counts the message header too: 100 payload bytes give 108, and at most 1032 still
    // fits 16 bits.
    ipc_drv_hdr_set_pld_len(&hdr, static_cast<uint16_t>(req_len + IPC_MSG_HDR_SIZE));
    memcpy(msg, &hdr, sizeof(hdr));
    // The opcode is split into bits 16-23 and 0-15, e.g. 0x123456 gives opcode_hi 0x12 and
    // opcode_lo 0x3456; bits above 23 are dropped.
    ipc_msg_hdr_s mhdr{IPC_MSG_MAGIC, IPC_MSG_VERSION, static_cast<uint8_t>(opcode >> 16),
                       static_cast<uint16_t>(opcode & 0xffff)};
    memcpy(msg + IPC_DRV_HDR_SIZE, &mhdr, sizeof(mhdr));
    size_t off = IPC_DRV_HDR_SIZE + IPC_MSG_HDR_SIZE;
    for (size_t i = 0; i < request_count; i++) {
        // An empty piece may have no buffer, so it is skipped.
        if (request[i].iov_len) {
            memcpy(msg + off, request[i].iov_base, request[i].iov_len);
        }
        off += request[i].iov_len;
    }

    // Every wait on the card ends by the thread's deadline. The emulator's
    // socket nodes take one system call each way; a character device is
    // polled before each.
    ssize_t n;
    if (dev->is_socket) {
        iovec io{msg, off};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        n = sdk::deadline_sendmsg(dev->fd, &m);
    } else {
        do {
            // A failed readiness wait yields -1 without writing; only EINTR repeats the wait.
            n = sdk::deadline_wait_fd(dev->fd, POLLOUT) == 0 ? write(dev->fd, msg, off) : -1;
        } while (n < 0 && errno == EINTR);
    }
    if (n < 0) {
        return -1;
    }
    if (static_cast<size_t>(n) != off) {
        // A partial message would leave the driver holding half a request.
        errno = EIO;
        return -1;
    }
    return 0;
}

int64_t ipc_cmd_rsp_recv(ipc_cmd_dev_s* dev, uint32_t opcode, const iovec* reply, size_t reply_count,
                         uint32_t* reply_errno) {
    size_t capacity = 0;
    for (size_t i = 0; i < reply_count; i++) {
        capacity += reply[i].iov_len;
    }
    alignas(8) uint8_t msg[IPC_MSG_MAX_SIZE];
    ssize_t n;
    if (dev->is_socket) {
        iovec io{msg, sizeof(msg)};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        n = sdk::deadline_recvmsg(dev->fd, &m, &dev->rcv_timeo_us);
    } else {
        do {
            // The whole message is taken in one read into a buffer sized for the largest message.
            n = sdk::deadline_wait_fd(dev->fd, POLLIN) == 0 ? read(dev->fd, msg, sizeof(msg)) : -1;
        } while (n < 0 && errno == EINTR);
    }
    if (n < 0) {
        return -1;
    }

    ipc_drv_hdr_t hdr;
    memcpy(&hdr, msg, sizeof(hdr));
    ipc_msg_hdr_s rhdr;
    memcpy(&rhdr, msg + IPC_DRV_HDR_SIZE, sizeof(rhdr));
    // n > 7 covers only the driver header; the length checks below prove the message header
    // arrived as well, e.g. n = 20 with length 12 passes (12 + 8 <= 20) and leaves 4 payload
    // bytes.
    bool ok = n > 7 && ipc_drv_hdr_get_type(hdr) == IPC_DRV_HDR_TYPE_RSP &&
              ipc_drv_hdr_get_pld_len(hdr) >= IPC_MSG_HDR_SIZE &&
              // the header must not claim more than actually arrived
              static_cast<size_t>(ipc_drv_hdr_get_pld_len(hdr)) + IPC_DRV_HDR_SIZE <= static_cast<size_t>(n) &&
              rhdr.magic == IPC_MSG_MAGIC && rhdr.version == IPC_MSG_VERSION &&
              rhdr.opcode_lo == (opcode & 0xffff) && rhdr.opcode_hi == ((opcode >> 16) & 0xff);
    if (!ok) {
        errno = EIO;
        return -1;
    }
    size_t payload = ipc_drv_hdr_get_pld_len(hdr) - IPC_MSG_HDR_SIZE;
    // A payload larger than the caller's pieces fails with EMSGSIZE before anything is copied or
    // reply_errno is written.
    if (payload > capacity) {
        errno = EMSGSIZE;
        return -1;
    }
    *reply_errno = ipc_drv_hdr_get_rsp_errno(hdr);
    const uint8_t* src = msg + IPC_DRV_HDR_SIZE + IPC_MSG_HDR_SIZE;
    size_t left = payload;
    // The payload fills the pieces in order; any room left over is not written.
    for (size_t i = 0; i < reply_count && left > 0; i++) {
        size_t take = reply[i].iov_len < left ? reply[i].iov_len : left;
        if (take == 0) continue;  // an empty piece may have no buffer at all
        memcpy(reply[i].iov_base, src, take);
        src += take;
        left -= take;
    }
    return static_cast<int64_t>(payload);
}

int64_t ipc_cmd_send_req_v(ipc_cmd_dev_s* dev, uint32_t endpoint, uint32_t opcode,
                           const iovec* request, size_t request_count,
                           const iovec* reply, size_t reply_count, uint32_t* reply_errno) {
    // A failed send returns at once, so no reply is waited for.
    if (ipc_cmd_req_send(dev, endpoint, opcode, request, request_count) != 0) {
        return -1;
    }
    return ipc_cmd_rsp_recv(dev, opcode, reply, reply_count, reply_errno);
}
