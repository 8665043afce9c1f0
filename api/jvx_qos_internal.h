// Shared by the API's QoS files only.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_common.h"

// The handle and port steps of every per-port QoS call: validates (and
// completes) the handle, then splits the port UUID into *ifindex. On failure
// *err holds the per-card text.
jvx_status_e jvx_qos_port_resolve(jvx_card_handle_s* handle, const std::string& port_uuid, uint32_t* ifindex,
                                  std::string* err);

// A priority names a bit and an entry of eight: anything above 7 is refused
// ("ERROR - Invalid priority <p> specified" in *err).
bool jvx_qos_priority_ok(const jvx_card_handle_s* handle, uint32_t priority, std::string* err);

// One per-port QoS exchange: resolve, then the common call with the ifindex
// in the request record.
template <class M, class Req, class Rsp>
jvx_status_e jvx_qos_port_msg(jvx_card_handle_s* handle, const std::string& port_uuid, const M& msg, Req& req,
                              Rsp* rsp, std::string* err) {
    jvx_status_e status = jvx_qos_port_resolve(handle, port_uuid, &req.ifindex, err);
    if (status != JVX_STATUS_OK) return status;
    return jvx_card_msg_send(*handle, msg, req, rsp, err);
}
