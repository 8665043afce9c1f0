/*
 * Routes each channel to one of two transports by the handle's kind. nic_ipc_init sets the calling
 * thread's preferred transport and fall-back, nic_ipc_open_nodes picks a node by them and records
 * the kind in the handle, and every later exchange, split send and receive, and close dispatches
 * on that kind. The grell path sits directly on the ipc_cmd device calls, while fwctl calls go to
 * the fwctl transport's own functions. A handle must be opened before any exchange, and a thread's
 * setting affects only the handles that thread opens.
 */
#include "nic_ipc/nic_ipc.h"

#include <cerrno>


// Each worker thread of a command chooses its transport on its own.
static thread_local int32_t g_ipc_transport = NIC_IPC_TRANSPORT_GRELL;
// By default the other transport may stand in.
static thread_local bool g_use_alternate_transport = true;

// Any other value returns -3 and leaves the thread's settings as they were.
int32_t nic_ipc_init(int32_t transport, bool use_alternate) {
    if (transport != NIC_IPC_TRANSPORT_GRELL && transport != NIC_IPC_TRANSPORT_FWCTL) {
        return -3;
    }
    g_ipc_transport = transport;
    g_use_alternate_transport = use_alternate;
    return 0;
}

namespace {

int32_t open_kind(nic_ipc_handle_s* handle, uint32_t kind, const char* path) {
    // kind is set before the open, so a failed open still leaves the handle marked with the kind
    // it tried.
    handle->kind = kind;
    return kind == NIC_IPC_TRANSPORT_GRELL ? nic_grell_ipc_open(handle, path) : nic_fwctl_ipc_open(handle, path);
}

}  // namespace

int32_t nic_ipc_transport() { return g_ipc_transport; }

int32_t nic_ipc_open_nodes(nic_ipc_handle_s* handle, const char* grell_path, const char* fwctl_path) {
    const bool grell = grell_path && *grell_path;
    const bool fwctl = fwctl_path && *fwctl_path;
    // A fwctl-first thread tries its fwctl node, then grell when allowed; every other thread,
    // including one still on the default, tries grell first.
    if (g_ipc_transport == NIC_IPC_TRANSPORT_FWCTL) {
        if (fwctl) return open_kind(handle, NIC_IPC_TRANSPORT_FWCTL, fwctl_path);
        if (g_use_alternate_transport && grell) return open_kind(handle, NIC_IPC_TRANSPORT_GRELL, grell_path);
        return -1;
    }
    if (grell) return open_kind(handle, NIC_IPC_TRANSPORT_GRELL, grell_path);
    if (g_use_alternate_transport && fwctl) return open_kind(handle, NIC_IPC_TRANSPORT_FWCTL, fwctl_path);
    return -1;
}

int64_t nic_ipc_xfer(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, const void* request,
                     uint64_t request_length, const iovec* reply, size_t reply_count, uint32_t* reply_errno) {
    // A handle whose kind is neither, such as one never opened, returns -1 without setting errno.
    switch (handle->kind) {
        case NIC_IPC_TRANSPORT_GRELL:
            return nic_grell_ipc_xfer(handle, endpoint, opcode, request, request_length, reply, reply_count,
                                      reply_errno);
        case NIC_IPC_TRANSPORT_FWCTL:
            return nic_fwctl_ipc_xfer(handle, endpoint, opcode, request, request_length, reply, reply_count,
                                      reply_errno);
        default:
            return -1;
    }
}

bool nic_ipc_xfer_splits(const nic_ipc_handle_s* handle) { return handle->kind == NIC_IPC_TRANSPORT_GRELL; }

int32_t nic_ipc_xfer_send(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, const void* request,
                          uint64_t request_length) {
    if (!nic_ipc_xfer_splits(handle)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    iovec req{const_cast<void*>(request), request_length};
    // A zero-length request is sent with no segment at all.
    return ipc_cmd_req_send(&handle->dev, endpoint, opcode, &req, request_length ? 1 : 0);
}

int64_t nic_ipc_xfer_recv(nic_ipc_handle_s* handle, uint32_t opcode, const iovec* reply, size_t reply_count,
                          uint32_t* reply_errno) {
    if (!nic_ipc_xfer_splits(handle)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ipc_cmd_rsp_recv(&handle->dev, opcode, reply, reply_count, reply_errno);
}

// A handle of any other kind is left as it is.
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

int64_t nic_grell_ipc_xfer(nic_ipc_handle_s* handle, uint32_t endpoint, uint32_t opcode, const void* request,
                           uint64_t request_length, const iovec* reply, size_t reply_count, uint32_t* reply_errno) {
    iovec req{const_cast<void*>(request), request_length};
    return ipc_cmd_send_req_v(&handle->dev, endpoint, opcode, &req, request_length ? 1 : 0, reply, reply_count,
                              reply_errno);
}

int32_t nic_grell_ipc_close(nic_ipc_handle_s* handle) {
    // A descriptor of 0 or below counts as not open and is returned unchanged.
    if (handle->dev.fd > 0) {
        return ipc_cmd_dev_close(&handle->dev);
    }
    return handle->dev.fd;
}
