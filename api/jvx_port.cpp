/*
 * Talks to a card about its physical ports: the list of port UUIDs, transceiver reset and
 * loopback, and transceiver firmware updates. The inventory is read either in one exchange or
 * split into jvx_port_inventory_send and jvx_port_inventory_recv, so the request can go out before
 * the reply is waited on; recv belongs after a send that returned true, and it closes the channel.
 * The transceiver calls first check that the port number fits the wire's one byte. A firmware
 * update runs in a firmware engine session, and its progress reaches the response through
 * jvx_xcvr_fw_progress_cb, with done written last.
 */
#include "api/jvx_port.h"

#include "api/jvx_common.h"
#include "api/jvx_fw_bridge.h"
#include "api/jvx_util.h"
#include "cardmsg/jvx_port_msg.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"
#include "sdk/include/sdk/deadline.h"

namespace {

struct loopback_name_s {
    const char* name;
    uint8_t code;
};
// Names are matched exactly, case included: "Host-Input" is no mode.
constexpr loopback_name_s k_loopback_modes[] = {
    {"host-input", PORT_XCVR_LOOPBACK_HOST_INPUT},
    {"host-output", PORT_XCVR_LOOPBACK_HOST_OUTPUT},
    {"media-input", PORT_XCVR_LOOPBACK_MEDIA_INPUT},
    {"media-output", PORT_XCVR_LOOPBACK_MEDIA_OUTPUT},
};

uint8_t loopback_code(const std::string& mode) {
    for (const auto& m : k_loopback_modes) {
        if (mode == m.name) return m.code;
    }
    // An unknown name, the empty text included, gives PORT_XCVR_LOOPBACK_NONE, which the loopback
    // update then sends as is.
    return PORT_XCVR_LOOPBACK_NONE;
}

// The wire has one byte for the port: a larger number would reach another
// port's transceiver.
bool physical_port_ok(jvx_card_handle_s* handle, uint32_t port, std::string* err) {
    // Port 255 passes; port 256 is refused with the card-prefixed text.
    if (port <= UINT8_MAX) return true;
    *err = jvx_card_error_msg(handle, "ERROR - Invalid physical port " + std::to_string(port) + " specified");
    return false;
}

void port_inventory_take(const port_uuid_get_rsp_s& wrsp, jvx_port_inventory_get_rsp_s* rsp) {
    // The card's count is clamped to PORT_UUID_GET_MAX_PORTS so a larger count never reads past
    // the reply's UUID array; the list is rebuilt, not appended to.
    const size_t count = jvx_count_clamp(wrsp.count, PORT_UUID_GET_MAX_PORTS);
    rsp->port_uuids.clear();
    rsp->port_uuids.reserve(count);
    for (size_t i = 0; i < count; i++) rsp->port_uuids.push_back(jvx_uuid_to_str(wrsp.uuids[i]));
}

}  // namespace

jvx_status_e jvx_port_inventory_get(jvx_port_inventory_get_req_s* req, jvx_port_inventory_get_rsp_s* rsp) {
    port_uuid_get_req_s wreq{};
    port_uuid_get_rsp_s wrsp;
    jvx_status_e status = jvx_card_msg(&req->handle, k_port_uuid_get_msg, wreq, &wrsp, &rsp->error);
    // On failure only rsp->error is written, and port_uuids keeps what it held.
    if (status != JVX_STATUS_OK) return status;
    port_inventory_take(wrsp, rsp);
    return JVX_STATUS_OK;
}

bool jvx_port_inventory_send(const jvx_port_inventory_get_req_s& req, jvx_card_channel_s* ch) {
    // Closed first so a channel left open by an earlier use is never reused; every false return
    // leaves it closed too.
    ch->close();
    jvx_card_handle_s handle = req.handle;
    // A handle the full read would refuse, or have to look up, is left to it.
    if (handle.uuid.empty() || jvx_card_handle_validate(&handle) != JVX_STATUS_OK || !is_bdf_valid(handle.bdf)) {
        return false;
    }
    {
        // A node that would keep the channel waiting refuses it at once.
        sdk::deadline_scope at_once(sdk::deadline_clock::now());
        if (card_channel_open(ch, handle.bdf.c_str()) < 0) {
            ch->close();
            return false;
        }
    }
    // A channel that cannot send now and receive later is closed and refused.
    if (!card_channel_splits(ch)) {
        ch->close();
        return false;
    }
    const port_uuid_get_req_s wreq{};
    card_msg_send(ch, k_port_uuid_get_msg, &wreq, sizeof(wreq));
    // The send's outcome is read from send_errno; nonzero closes the channel, so a true return
    // always means a request is on the wire.
    if (ch->send_errno != 0) {
        ch->close();
        return false;
    }
    return true;
}

jvx_status_e jvx_port_inventory_recv(const jvx_port_inventory_get_req_s& req, jvx_card_channel_s* ch,
                                     jvx_port_inventory_get_rsp_s* rsp) {
    port_uuid_get_rsp_s wrsp;
    const card_msg_result_s r = card_msg_recv(ch, k_port_uuid_get_msg, &wrsp);
    // Closed right after the receive, whatever its result, so each send pairs with exactly one
    // recv.
    ch->close();
    const jvx_status_e status = jvx_card_msg_result(req.handle, k_port_uuid_get_msg, r, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    port_inventory_take(wrsp, rsp);
    return JVX_STATUS_OK;
}

jvx_status_e jvx_port_xcvr_reset(jvx_port_xcvr_reset_req_s* req, jvx_port_xcvr_reset_rsp_s* rsp) {
    if (!physical_port_ok(&req->handle, req->physical_port, &rsp->error)) return JVX_STATUS_INVALID_INPUT;
    port_xcvr_reset_req_s wreq{static_cast<uint8_t>(req->physical_port)};
    port_status_rsp_s wrsp;
    return jvx_card_msg(&req->handle, k_port_xcvr_reset_msg, wreq, &wrsp, &rsp->error);
}

jvx_status_e jvx_port_xcvr_loopback_mode_update(jvx_port_xcvr_loopback_mode_update_req_s* req,
                                                jvx_port_xcvr_loopback_mode_update_rsp_s* rsp) {
    if (!physical_port_ok(&req->handle, req->physical_port, &rsp->error)) return JVX_STATUS_INVALID_INPUT;
    port_xcvr_loopback_mode_update_req_s wreq{static_cast<uint8_t>(req->physical_port),
                                              loopback_code(req->loopback_mode)};
    port_status_rsp_s wrsp;
    return jvx_card_msg(&req->handle, k_port_xcvr_loopback_msg, wreq, &wrsp, &rsp->error);
}

int jvx_xcvr_fw_progress_cb(void* ctxt, const std::string& stage, uint8_t progress) {
    // ctxt is the response the update handed to the engine; without one the callback returns -1
    // and writes nothing.
    if (!ctxt) return -1;
    auto* rsp = static_cast<jvx_port_xcvr_fw_upd_rsp_s*>(ctxt);
    rsp->progress.store(progress);
    rsp->stage.set(stage);
    return 0;
}

jvx_status_e jvx_port_xcvr_fw_update(jvx_port_xcvr_fw_upd_req_s* req, jvx_port_xcvr_fw_upd_rsp_s* rsp) {
    if (!physical_port_ok(&req->handle, req->physical_port, &rsp->error)) return JVX_STATUS_INVALID_INPUT;
    jvx_fwupdate_trace_cb_ctxt_s trace;
    trace.log = req->log_stream;
    fw_session_s ses;
    // Opens the engine session for the card, with the engine's trace going to the caller's log
    // stream; a failure returns with rsp->error set.
    jvx_status_e status = jvx_fwupdate_begin(&req->handle, &trace, ses, rsp->error);
    if (status != JVX_STATUS_OK) return status;

    firmware_update_req_s update;
    update.image_path = req->image;
    update.port = static_cast<uint8_t>(req->physical_port);
    update.progress_cb = jvx_xcvr_fw_progress_cb;
    // The response itself is the callback's context, so each progress step the engine reports
    // lands where the display reads it.
    update.progress_cb_ctxt = rsp;
    // The engine's own copies; the response is what the display reads, and
    // only the callback and the end below write it.
    fw_progress_t progress{0};
    fw_stage_s stage;
    const sdk::sdk_ret_t ret = firmware_xcvr_update(ses, &update, &progress, stage);
    if (ret != sdk::SDK_RET_OK) {
        // jvx_fwupdate_fail turns the engine's result into the status and the text; progress keeps
        // the last value the callback stored.
        status = jvx_fwupdate_fail(&req->handle, &trace, ret, rsp->error);
        rsp->stage.set("Failed");
    } else {
        // Success forces 100, whatever the callback last reported.
        rsp->progress.store(100);
        rsp->stage.set("Done");
    }
    // done is written last with release order, so a reader that loads it with acquire and sees 1
    // also sees the final progress, stage and error.
    rsp->done.store(1, std::memory_order_release);
    return status;
}
