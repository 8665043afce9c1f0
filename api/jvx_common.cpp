/*
 * Checks card identity texts, fills in a card handle's missing UUID or BDF, builds per-card error
 * texts, and carries one card message from channel open through exchange to a status. An operation
 * calls jvx_card_msg_validate first, then jvx_card_msg_send. That call either opens a channel just
 * for this call or reuses the thread's channel held by a live jvx_card_channel_keep.
 * jvx_card_msg_exchange copies a reply into the caller's record only after a successful exchange,
 * and jvx_card_msg_result turns a failed result into a status and a text worded by
 * jvx_msg_wording. The state shared across calls is the thread-local pointer to the active keep
 * scope and g_jvx_test_env, which is set during validation.
 */
#include "api/jvx_common.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "api/jvx_internal.h"
#include "api/jvx_state.h"
#include "base/card_prefix.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/bdf.h"

bool is_uuid_valid(const std::string& text) {
    // Each 'x' must be a hexadecimal digit and every other position must match exactly, so only
    // 36-character texts with dashes at positions 8, 13, 18 and 23 pass.
    static constexpr std::string_view shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); i++) {
        // The cast to unsigned char keeps a negative char value out of isxdigit, where it would be
        // undefined.
        if (shape[i] == 'x' ? !isxdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
    }
    return true;
}

bool is_bdf_valid(const std::string& text) { return sdk::bdf_format_ok(text); }

jvx_status_e jvx_port_uuid_deconstruct(const std::string& port_uuid, uint32_t* ifindex, uint8_t bytes[6]) {
    if (!is_uuid_valid(port_uuid)) return JVX_STATUS_INVALID_INPUT;
    unsigned short fixed[3];
    unsigned index = 0;
    // The last 12-digit group is split: fixed[2] takes its first four digits and index its last
    // eight, so a group of "00000000002a" gives fixed[2] 0 and ifindex 42.
    int n = sscanf(port_uuid.c_str(), "%2hhx%2hhx%2hhx%2hhx-%2hhx%2hhx-%4hx-%4hx-%4hx%x", &bytes[0], &bytes[1],
                   &bytes[2], &bytes[3], &bytes[4], &bytes[5], &fixed[0], &fixed[1], &fixed[2], &index);
    // Ten matched conversions mean every field parsed; the middle groups must then read 4242, 4242
    // and 0000.
    if (n != 10 || fixed[0] != 0x4242 || fixed[1] != 0x4242 || fixed[2] != 0) return JVX_STATUS_INVALID_INPUT;
    *ifindex = index;
    return JVX_STATUS_OK;
}

// A non-empty UUID takes precedence: the BDF is then checked as given or looked up from the UUID,
// and info is left unread with *info_read false. Only a handle without a UUID reads the card info
// and takes its UUID from it.
jvx_status_e jvx_card_handle_validate_info(jvx_card_handle_s* handle, nic_ipc_card_info_s* info, bool* info_read) {
    *info_read = false;
    // The variable is read on every validation; strtol gives 0 for non-numeric text and the cast
    // keeps the low 8 bits, so "300" becomes 44.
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

// The card info is discarded; a caller that needs it calls jvx_card_handle_validate_info directly.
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

// *err is replaced only on failure and is left as it was on success.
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
    if (card_channel_open(ch, handle.bdf.c_str()) < 0) {
        *err = jvx_card_error_msg(&handle, "ERROR - Failed to open IPC connection");
        return JVX_STATUS_IPC_CONN_ERR;
    }
    return JVX_STATUS_OK;
}

// Only a status-word fault is reworded with the API's status text; every other fault keeps the
// command layer's wording.
std::string jvx_msg_wording(const card_msg_fail_s& f) {
    if (f.result.fault != CARD_MSG_STATUS) return card_msg_wording_cmd(f);
    const jvx_status_e status = sdk_ret_to_jvx_status(static_cast<sdk::sdk_ret_t>(f.result.status));
    return nic_msg_format(f.uuid, f.bdf,
                          std::string("ERROR - Failed to ") + f.msg.verb + ", status : " + jvx_status_to_str(status) +
                              "\n");
}

jvx_status_e jvx_card_msg_result(const jvx_card_handle_s& handle, const jvx_msg_s& msg, const card_msg_result_s& r,
                                 std::string* err) {
    if (r.ok()) return JVX_STATUS_OK;
    *err = card_msg_text(msg, r, handle.uuid, handle.bdf, nullptr, jvx_msg_wording);
    switch (r.fault) {
        case CARD_MSG_SHORT: return JVX_STATUS_SIZE_MISMATCH;
        case CARD_MSG_STATUS: return sdk_ret_to_jvx_status(static_cast<sdk::sdk_ret_t>(r.status));
        default: return JVX_STATUS_IPC_OP_ERR;
    }
}

jvx_status_e jvx_card_msg_exchange(const jvx_card_handle_s& handle, jvx_card_channel_s* ch, const jvx_msg_s& msg,
                                   const void* req, size_t req_len, void* rsp, size_t rsp_len, std::string* err) {
    // The reply lands in a buffer of its own: a failed exchange leaves the
    // caller's record as it was.
    alignas(8) uint8_t local[IPC_MSG_MAX_PAYLOAD];
    std::vector<uint8_t> large;
    uint8_t* buf = local;
    // Replies larger than IPC_MSG_MAX_PAYLOAD go to a heap buffer of exactly rsp_len bytes.
    if (rsp_len > sizeof(local)) {
        large.resize(rsp_len);
        buf = large.data();
    }
    const card_msg_result_s r = card_msg_exchange(ch, msg, req, req_len, buf, rsp_len);
    if (!r.ok()) return jvx_card_msg_result(handle, msg, r, err);
    // With rsp_len 0 nothing is copied, so rsp is never touched.
    if (rsp_len) memcpy(rsp, buf, rsp_len);
    return JVX_STATUS_OK;
}

namespace {

// Points at the keep scope that registered first on this thread; while it is null, each send opens
// and closes its own channel.
thread_local jvx_card_channel_keep* t_channel_keep = nullptr;

}  // namespace

// Only the first scope on a thread registers; a nested one leaves active_ false, so its destructor
// does not clear the outer scope's pointer.
jvx_card_channel_keep::jvx_card_channel_keep() {
    if (t_channel_keep) return;
    t_channel_keep = this;
    active_ = true;
}

jvx_card_channel_keep::~jvx_card_channel_keep() {
    if (active_) t_channel_keep = nullptr;
}

jvx_status_e jvx_card_msg_send(const jvx_card_handle_s& handle, const jvx_msg_s& msg, const void* req,
                               size_t req_len, void* rsp, size_t rsp_len, std::string* err) {
    if (jvx_card_channel_keep* keep = t_channel_keep) {
        // The channel is reopened when closed or when the handle names another card; keep->bdf
        // changes only after a successful open.
        if (!keep->ch.is_open || keep->bdf != handle.bdf) {
            jvx_status_e status = jvx_card_msg_open(handle, &keep->ch, err);
            if (status != JVX_STATUS_OK) return status;
            keep->bdf = handle.bdf;
        }
        jvx_status_e status = jvx_card_msg_exchange(handle, &keep->ch, msg, req, req_len, rsp, rsp_len, err);
        // A failed exchange may leave the channel out of step (a reply that
        // comes late, half a message): the next call opens a fresh one, as
        // it would without the scope.
        if (status != JVX_STATUS_OK) keep->ch.close();
        return status;
    }
    // Without a keep scope the channel is local and closes when it goes out of scope after the
    // single exchange.
    jvx_card_channel_s ch;
    jvx_status_e status = jvx_card_msg_open(handle, &ch, err);
    if (status != JVX_STATUS_OK) return status;
    return jvx_card_msg_exchange(handle, &ch, msg, req, req_len, rsp, rsp_len, err);
}
