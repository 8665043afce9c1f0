#include "api/jvx_common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "api/jvx_internal.h"
#include "api/jvx_state.h"
#include "base/card_prefix.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/bdf.h"

namespace {

std::string errno_text(int err) {
    char buf[128];
    return strerror_r(err, buf, sizeof(buf));
}

}  // namespace

bool is_uuid_valid(const std::string& text) {
    static constexpr std::string_view shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); i++) {
        if (shape[i] == 'x' ? !isxdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
    }
    return true;
}

bool is_bdf_valid(const std::string& text) { return sdk::bdf_format_ok(text); }

jvx_status_e jvx_port_uuid_deconstruct(const std::string& port_uuid, uint32_t* ifindex, uint8_t bytes[6]) {
    if (!is_uuid_valid(port_uuid)) return JVX_STATUS_INVALID_INPUT;
    unsigned short fixed[3];
    unsigned index = 0;
    int n = sscanf(port_uuid.c_str(), "%2hhx%2hhx%2hhx%2hhx-%2hhx%2hhx-%4hx-%4hx-%4hx%x", &bytes[0], &bytes[1],
                   &bytes[2], &bytes[3], &bytes[4], &bytes[5], &fixed[0], &fixed[1], &fixed[2], &index);
    if (n != 10 || fixed[0] != 0x4242 || fixed[1] != 0x4242 || fixed[2] != 0) return JVX_STATUS_INVALID_INPUT;
    *ifindex = index;
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_handle_validate_info(jvx_card_handle_s* handle, nic_ipc_card_info_s* info, bool* info_read) {
    *info_read = false;
    if (const char* env = getenv("JVX_TEST_ENV")) {
        g_jvx_test_env = static_cast<uint8_t>(strtol(env, nullptr, 10));
    }
    if (!handle->uuid.empty()) {
        if (!is_uuid_valid(handle->uuid)) return JVX_STATUS_INVALID_INPUT;
        if (!handle->bdf.empty()) {
            // Taken as given, without a lookup; but it goes into sysfs paths
            // and onto command lines, so it must at least be a BDF.
            return is_bdf_valid(handle->bdf) ? JVX_STATUS_OK : JVX_STATUS_INVALID_INPUT;
        }
        char bdf[NIC_IPC_BDF_SLOT] = {};
        if (nic_ipc_card_bdf_from_uuid(handle->uuid.c_str(), bdf) != 0) return JVX_STATUS_GENERIC_ERR;
        handle->bdf = jvx_text_field(bdf);
        return JVX_STATUS_OK;
    }
    if (!is_bdf_valid(handle->bdf)) return JVX_STATUS_INVALID_INPUT;
    memset(info, 0, sizeof(*info));  // the lookup only sets what it finds
    if (nic_ipc_get_card_info(handle->bdf.c_str(), info) != 0) return JVX_STATUS_GENERIC_ERR;
    *info_read = true;
    handle->uuid = jvx_text_field(info->uuid);
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_handle_validate(jvx_card_handle_s* handle) {
    nic_ipc_card_info_s info;
    bool info_read;
    return jvx_card_handle_validate_info(handle, &info, &info_read);
}

std::string jvx_card_error_msg(const jvx_card_handle_s* handle, const std::string& text) {
    return nic_msg_format(*handle, text) + "\n";
}

std::string jvx_card_error_msg(const std::string& bdf, const std::string& text) {
    return nic_msg_format(bdf, text) + "\n";
}

jvx_status_e jvx_card_msg_validate(jvx_card_handle_s* handle, std::string* err) {
    jvx_status_e status = jvx_card_handle_validate(handle);
    if (status != JVX_STATUS_OK) *err = jvx_card_error_msg(handle, "ERROR - Invalid card handle");
    return status;
}

jvx_status_e jvx_card_msg_open(const jvx_card_handle_s& handle, jvx_card_channel_s* ch, std::string* err) {
    // An empty BDF would open the default card: never talk to a card the
    // handle does not name.
    if (!is_bdf_valid(handle.bdf)) {
        *err = jvx_card_error_msg(&handle, "ERROR - Invalid card handle");
        return JVX_STATUS_INVALID_INPUT;
    }
    if (nic_ipc_open(&ch->ipc, handle.bdf.c_str()) < 0) {
        *err = jvx_card_error_msg(&handle, "ERROR - Failed to open IPC connection");
        return JVX_STATUS_IPC_CONN_ERR;
    }
    ch->is_open = true;
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_msg_exchange(const jvx_card_handle_s& handle, jvx_card_channel_s* ch, const jvx_msg_s& msg,
                                   const void* req, size_t req_len, void* rsp, size_t rsp_len, std::string* err) {
    auto fail = [&](jvx_status_e status, const std::string& text) {
        *err = jvx_card_error_msg(&handle, text);
        return status;
    };
    // A reply longer than expected is accepted (newer firmware may append
    // fields), but both transports refuse a reply larger than the capacity
    // they are given, so offer at least the grell payload limit.
    const size_t capacity = rsp_len > IPC_MSG_MAX_PAYLOAD ? rsp_len : IPC_MSG_MAX_PAYLOAD;
    const size_t size = req_len > capacity ? req_len : capacity;
    alignas(8) uint8_t local[IPC_MSG_MAX_PAYLOAD];
    std::vector<uint8_t> large;
    uint8_t* buf = local;
    if (size > sizeof(local)) {
        large.assign(size, 0);
        buf = large.data();
    } else {
        memset(local, 0, sizeof(local));
    }
    if (req_len) memcpy(buf, req, req_len);

    uint32_t card_err = 0;
    int64_t rc = nic_ipc_req_rsp(&ch->ipc, msg.endpoint, msg.opcode, buf, req_len, capacity, &card_err);
    const int send_errno = errno;
    ch->card_err = card_err;

    if (!g_jvx_state.ignore_ipc_err) {
        if (card_err != 0) {
            return fail(JVX_STATUS_IPC_OP_ERR, std::string("ERROR - Failed to ") + msg.verb + ", err : " +
                                                   std::to_string(card_err));
        }
        if (rc < 0) {
            return fail(JVX_STATUS_IPC_OP_ERR,
                        std::string("ERROR - Failed to send ") + msg.name + ", err : " + errno_text(send_errno));
        }
    }
    // Compared signed: a failed exchange (-1) is a short reply even when IPC
    // errors are ignored, never a huge one.
    if (rc < static_cast<int64_t>(rsp_len)) {
        return fail(JVX_STATUS_SIZE_MISMATCH, std::string("ERROR - ") + msg.name + " IPC response size " +
                                                  std::to_string(rc) + " doesn't match expected size " +
                                                  std::to_string(rsp_len));
    }
    if (msg.status_offset + sizeof(uint32_t) <= rsp_len) {
        uint32_t word;
        memcpy(&word, buf + msg.status_offset, sizeof(word));
        if (word != sdk::SDK_RET_OK && word != sdk::SDK_RET_NOOP) {
            jvx_status_e status = sdk_ret_to_jvx_status(static_cast<sdk::sdk_ret_t>(word));
            return fail(status, std::string("ERROR - Failed to ") + msg.verb + ", status : " +
                                    jvx_status_to_str(status));
        }
    }
    memcpy(rsp, buf, rsp_len);
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_msg_send(const jvx_card_handle_s& handle, const jvx_msg_s& msg, const void* req,
                               size_t req_len, void* rsp, size_t rsp_len, std::string* err) {
    jvx_card_channel_s ch;
    jvx_status_e status = jvx_card_msg_open(handle, &ch, err);
    if (status != JVX_STATUS_OK) return status;
    return jvx_card_msg_exchange(handle, &ch, msg, req, req_len, rsp, rsp_len, err);
}
