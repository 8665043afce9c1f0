// SerDes-bus register access: the kernel's ring device when it opens, else
// the ring's control and data register in the chip's register window.
#include "sdk/platform/pal/src/ostrel/sbus.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "sdk/lib/logger/logger.h"
#include "sdk/platform/ipcdrv/src/protocol.h"
#include "sdk/platform/pal/src/locks.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

// A ring's lock name, the base address of its register block, and the offsets of its control and
// data registers from that base.
struct pal_sbus_ring_s {
    const char* lock_name;
    uint64_t base;
    uint32_t ctrl_off;  // control and data are one register on this chip
    uint32_t data_off;
};

// Indexed by ring number. Rings 0 to 2 share a base address but have distinct lock names, so they
// do not exclude each other.
constexpr pal_sbus_ring_s PAL_SBUS_RING[PAL_SBUS_RINGS] = {
    {"sbus0_lock", 0x10680000, 0, 0},
    {"pciesbus_lock", 0x10680000, 0, 0},
    {"sbus2_lock", 0x10680000, 0, 0},
    {"sbus_lock", 0x60340000, 0, 0},
};

// Control words of the register path: command in bits 16-23, register in
// bits 8-15, receiver in bits 0-7.
constexpr uint32_t PAL_SBUS_CMD_RESET = 0x200000;
// Example: reading register 0x05 of receiver 0x12 sends (0x05 << 8) | 0x12 | 0x220000 = 0x220512.
constexpr uint32_t PAL_SBUS_CMD_WRITE = 0x210000;
constexpr uint32_t PAL_SBUS_CMD_READ = 0x220000;

// PAL_SBUS_OPS is the number of operations and the size of g_sbus_no_device.
enum pal_sbus_op_e { PAL_SBUS_OP_READ, PAL_SBUS_OP_WRITE, PAL_SBUS_OP_RESET, PAL_SBUS_OPS };

// Set once an operation found no ring device; from then on that operation
// uses the registers on every ring. Only ever switched on.
std::atomic<bool> g_sbus_no_device[PAL_SBUS_OPS];

// Per ring, touched only while the ring's lock is held.
pal_lock_s* g_sbus_lock[PAL_SBUS_RINGS];
// -1 means not opened yet. Once opened, a descriptor is kept for the rest of the process.
int g_sbus_fd[PAL_SBUS_RINGS] = {-1, -1, -1, -1};
// Set by ipc_drv_open2 when the node is a socket; this chooses the message path in pal_sbus_ioctl.
bool g_sbus_fd_socket[PAL_SBUS_RINGS];

// The lock is created on first use of the ring; later calls return at once because the handle is
// already set. On false no lock is held, so callers return without unlocking.
bool pal_sbus_acquire(uint32_t ring) {
    if (pal_lock_init(PAL_SBUS_RING[ring].lock_name, &g_sbus_lock[ring]) != 0) {
        pal_log(SDK_TRACE_ERR, "sbus ring %u: cannot create lock %s", ring, PAL_SBUS_RING[ring].lock_name);
        return false;
    }
    if (pal_lock(g_sbus_lock[ring]) != 0) {
        pal_log(SDK_TRACE_ERR, "sbus ring %u: cannot take lock %s", ring, PAL_SBUS_RING[ring].lock_name);
        return false;
    }
    return true;
}

// The ring's device, or -1 after switching the operation to the registers.
int pal_sbus_device(uint32_t ring, pal_sbus_op_e op) {
    // One failed open switches that operation to the registers on every ring. The other operations
    // still try the device.
    if (g_sbus_no_device[op].load(std::memory_order_relaxed)) return -1;
    if (g_sbus_fd[ring] < 0) {
        char path[32];
        snprintf(path, sizeof(path), "/dev/sbus%u", ring);
        // The open happens under the ring's lock, so threads on the same ring do not race on
        // g_sbus_fd.
        g_sbus_fd[ring] = ipc_drv_open2(path, &g_sbus_fd_socket[ring]);
        if (g_sbus_fd[ring] < 0) {
            g_sbus_no_device[op].store(true, std::memory_order_relaxed);
            return -1;
        }
    }
    return g_sbus_fd[ring];
}

int pal_sbus_ioctl(uint32_t ring, unsigned long request, pal_sbus_ioctl_s* rec) {
    int fd = g_sbus_fd[ring];
    if (!g_sbus_fd_socket[ring]) return ioctl(fd, request, rec);
    // Request number and record go out as one 16-byte message; a short send becomes EIO.
    pal_sbus_sock_req_s msg{static_cast<uint32_t>(request), *rec};
    if (send(fd, &msg, sizeof(msg), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(msg))) {
        errno = EIO;
        return -1;
    }
    pal_sbus_sock_rsp_s rsp;
    ssize_t n;
    do {
        // recv is retried on EINTR. Anything but a full 16-byte answer becomes EIO.
        n = recv(fd, &rsp, sizeof(rsp), 0);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof(rsp))) {
        errno = EIO;
        return -1;
    }
    // The driver's negative errno is negated back, so a result of -5 sets errno to 5.
    if (rsp.result < 0) {
        errno = -rsp.result;
        return -1;
    }
    *rec = rsp.rec;
    return 0;
}

bool pal_sbus_ring_ok(uint32_t ring) {
    // Checked before any array is indexed with ring.
    if (ring < PAL_SBUS_RINGS) return true;
    pal_log(SDK_TRACE_ERR, "Invalid sbus ring number %d for thread_id %d\n", static_cast<int>(ring),
            static_cast<int>(gettid()));
    return false;
}

uint64_t pal_sbus_ctrl(uint32_t ring) { return PAL_SBUS_RING[ring].base + PAL_SBUS_RING[ring].ctrl_off; }
uint64_t pal_sbus_data(uint32_t ring) { return PAL_SBUS_RING[ring].base + PAL_SBUS_RING[ring].data_off; }

}  // namespace

uint32_t pal_sbus_rd(uint32_t ring, uint32_t sbus_addr, uint32_t reg) {
    // A bad ring or a lock failure also gives 0, just like a register that reads 0.
    if (!pal_sbus_ring_ok(ring) || !pal_sbus_acquire(ring)) return 0;
    uint32_t value = 0;
    if (pal_sbus_device(ring, PAL_SBUS_OP_READ) >= 0) {
        pal_sbus_ioctl_s rec{sbus_addr, reg, 0};
        if (pal_sbus_ioctl(ring, PAL_SBUS_IOCTL_READ, &rec) == 0) {
            value = rec.value;
        } else {
            pal_log(SDK_TRACE_ERR, "SBUS_READ err:%s", strerror(errno));
        }
    } else {
        // The control write selects receiver and register, then the data read fetches the value.
        // If the window is unmapped the read gives all ones.
        pal_reg_wr32(pal_sbus_ctrl(ring), (reg << 8) | sbus_addr | PAL_SBUS_CMD_READ);
        value = pal_reg_rd32(pal_sbus_data(ring));
    }
    // Every path that acquired the lock reaches this unlock.
    pal_unlock(g_sbus_lock[ring]);
    return value;
}

int32_t pal_sbus_wr(uint32_t ring, uint32_t sbus_addr, uint32_t reg, uint32_t value) {
    if (!pal_sbus_ring_ok(ring) || !pal_sbus_acquire(ring)) return -1;
    int32_t rc = 0;
    if (pal_sbus_device(ring, PAL_SBUS_OP_WRITE) >= 0) {
        pal_sbus_ioctl_s rec{sbus_addr, reg, value};
        if (pal_sbus_ioctl(ring, PAL_SBUS_IOCTL_WRITE, &rec) != 0) {
            pal_log(SDK_TRACE_ERR, "SBUS_WRITE err:%s", strerror(errno));
            rc = -1;
        }
    } else {
        rc = pal_reg_wr32(pal_sbus_ctrl(ring), (reg << 8) | sbus_addr | PAL_SBUS_CMD_WRITE);
        // The value is written only if the control word went out.
        if (rc == 0) rc = pal_reg_wr32(pal_sbus_data(ring), value);
    }
    pal_unlock(g_sbus_lock[ring]);
    return rc;
}

int32_t pal_sbus_rst(uint32_t ring, uint32_t sbus_addr) {
    if (!pal_sbus_ring_ok(ring) || !pal_sbus_acquire(ring)) return -1;
    int32_t rc = 0;
    if (pal_sbus_device(ring, PAL_SBUS_OP_RESET) >= 0) {
        pal_sbus_ioctl_s rec{sbus_addr, 0, 0};
        if (pal_sbus_ioctl(ring, PAL_SBUS_IOCTL_RESET, &rec) != 0) {
            pal_log(SDK_TRACE_ERR, "SBUS_RESET err:%s", strerror(errno));
            rc = -1;
        }
    } else {
        // Reset puts command 0x20 in bits 16-23 with the register field zero, so receiver 0x12
        // gives 0x200012; 0 is then written to data.
        rc = pal_reg_wr32(pal_sbus_ctrl(ring), sbus_addr | PAL_SBUS_CMD_RESET);
        if (rc == 0) rc = pal_reg_wr32(pal_sbus_data(ring), 0);
    }
    pal_unlock(g_sbus_lock[ring]);
    return rc;
}
