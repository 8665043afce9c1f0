// QoS reads and the QoS reset of a port.
#include "api/jvx_qos.h"

#include "api/jvx_qos_internal.h"

// Validates the handle first; on failure, err holds the text written by jvx_card_msg_validate. The
// UUID is then split into the port's ifindex and six card bytes. Only ifindex reaches the caller;
// the card bytes are discarded here.
jvx_status_e jvx_qos_port_resolve(jvx_card_handle_s* handle, const std::string& port_uuid, uint32_t* ifindex,
                                  std::string* err) {
    jvx_status_e status = jvx_card_msg_validate(handle, err);
    if (status != JVX_STATUS_OK) return status;
    uint8_t card_bytes[6];
    status = jvx_port_uuid_deconstruct(port_uuid, ifindex, card_bytes);
    // Only a UUID that cannot be taken apart gets this text.
    if (status != JVX_STATUS_OK) *err = jvx_card_error_msg(handle, "ERROR - Invalid port uuid " + port_uuid);
    return status;
}

bool jvx_qos_priority_ok(const jvx_card_handle_s* handle, uint32_t priority, std::string* err) {
    // Valid priorities run from 0 to QOS_MAX_PRIORITIES - 1; a value equal to QOS_MAX_PRIORITIES
    // is refused.
    if (priority < QOS_MAX_PRIORITIES) return true;
    *err = jvx_card_error_msg(handle, "ERROR - Invalid priority " + std::to_string(priority) + " specified");
    return false;
}

jvx_status_e jvx_qos_capability_get(jvx_qos_capability_get_req_s* req, jvx_qos_capability_get_rsp_s* rsp) {
    // A card-wide query: it names no port and sends a zero-initialised request.
    qos_capability_get_req_s wreq{};
    qos_capability_get_rsp_s wrsp;
    jvx_status_e status = jvx_card_msg(&req->handle, k_qos_capability_get_msg, wreq, &wrsp, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    rsp->max_priorities = wrsp.max_priorities;
    rsp->max_no_drop_priorities = wrsp.max_no_drop_priorities;
    return JVX_STATUS_OK;
}

jvx_status_e jvx_qos_classification_type_get(jvx_qos_classification_type_get_req_s* req,
                                             jvx_qos_classification_type_get_rsp_s* rsp) {
    qos_port_req_s wreq{};
    qos_classification_type_get_rsp_s wrsp;
    jvx_status_e status =
        jvx_qos_port_msg(&req->handle, req->port_uuid, k_qos_classification_type_get_msg, wreq, &wrsp, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // Any type code other than DSCP or PCP, an unknown one included, reads as NONE.
    rsp->classification_type = wrsp.type == QOS_CLASSIFICATION_DSCP  ? JVX_QOS_CLASSIFICATION_DSCP
                               : wrsp.type == QOS_CLASSIFICATION_PCP ? JVX_QOS_CLASSIFICATION_PCP
                                                                     : JVX_QOS_CLASSIFICATION_NONE;
    return JVX_STATUS_OK;
}

jvx_status_e jvx_dscp_to_prio_mapping_get(jvx_dscp_to_prio_mapping_get_req_s* req,
                                          jvx_dscp_to_prio_mapping_get_rsp_s* rsp) {
    qos_port_req_s wreq{};
    qos_dscp_to_prio_get_rsp_s wrsp;
    jvx_status_e status =
        jvx_qos_port_msg(&req->handle, req->port_uuid, k_qos_dscp_to_prio_get_msg, wreq, &wrsp, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // The card's count goes through jvx_count_clamp with QOS_MAX_DSCP. The copy loop is bounded by
    // that result, not by the raw count from the card.
    rsp->count = static_cast<uint8_t>(jvx_count_clamp(wrsp.count, QOS_MAX_DSCP));
    for (size_t i = 0; i < rsp->count; i++) rsp->pairs[i] = {wrsp.pairs[i].value, wrsp.pairs[i].priority};
    return JVX_STATUS_OK;
}

jvx_status_e jvx_pcp_to_prio_mapping_get(jvx_pcp_to_prio_mapping_get_req_s* req,
                                         jvx_pcp_to_prio_mapping_get_rsp_s* rsp) {
    qos_port_req_s wreq{};
    qos_pcp_to_prio_get_rsp_s wrsp;
    jvx_status_e status =
        jvx_qos_port_msg(&req->handle, req->port_uuid, k_qos_pcp_to_prio_get_msg, wreq, &wrsp, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // Bounded the same way, by QOS_MAX_PCP.
    rsp->count = static_cast<uint8_t>(jvx_count_clamp(wrsp.count, QOS_MAX_PCP));
    for (size_t i = 0; i < rsp->count; i++) rsp->pairs[i] = {wrsp.pairs[i].value, wrsp.pairs[i].priority};
    return JVX_STATUS_OK;
}

jvx_status_e jvx_qos_pfc_priority_get(jvx_qos_pfc_priority_get_req_s* req, jvx_qos_pfc_priority_get_rsp_s* rsp) {
    qos_port_req_s wreq{};
    qos_pfc_get_rsp_s wrsp;
    jvx_status_e status = jvx_qos_port_msg(&req->handle, req->port_uuid, k_qos_pfc_get_msg, wreq, &wrsp, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // Bounded by QOS_MAX_PRIORITIES; each entry carries both its priority and priority_copy
    // fields.
    rsp->count = static_cast<uint8_t>(jvx_count_clamp(wrsp.count, QOS_MAX_PRIORITIES));
    for (size_t i = 0; i < rsp->count; i++) {
        rsp->priorities[i] = {wrsp.entries[i].priority, wrsp.entries[i].priority_copy};
    }
    return JVX_STATUS_OK;
}

jvx_status_e jvx_qos_headroom_get(jvx_qos_headroom_get_req_s* req, jvx_qos_headroom_get_rsp_s* rsp) {
    qos_port_req_s wreq{};
    qos_headroom_get_rsp_s wrsp;
    jvx_status_e status =
        jvx_qos_port_msg(&req->handle, req->port_uuid, k_qos_headroom_get_msg, wreq, &wrsp, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // Both values pass through unchanged, in the card's units.
    rsp->headroom_size = wrsp.headroom_size;
    rsp->cable_length = wrsp.cable_length;
    return JVX_STATUS_OK;
}

jvx_status_e jvx_qos_priority_scheduling_get(jvx_qos_priority_scheduling_get_req_s* req,
                                             jvx_qos_priority_scheduling_get_rsp_s* rsp) {
    qos_port_req_s wreq{};
    qos_sched_get_rsp_s wrsp;
    jvx_status_e status = jvx_qos_port_msg(&req->handle, req->port_uuid, k_qos_sched_get_msg, wreq, &wrsp, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // Bounded by QOS_MAX_PRIORITIES; each entry's value is copied as the card sent it.
    rsp->count = static_cast<uint8_t>(jvx_count_clamp(wrsp.count, QOS_MAX_PRIORITIES));
    for (size_t i = 0; i < rsp->count; i++) {
        const qos_sched_entry_s& e = wrsp.entries[i];
        // DWRR is what the card falls back to for a type it does not name.
        rsp->entries[i] = {e.priority, e.type == QOS_SCHED_STRICT ? JVX_QOS_SCHED_STRICT : JVX_QOS_SCHED_DWRR,
                           e.value};
    }
    return JVX_STATUS_OK;
}

jvx_status_e jvx_dscp_to_purpose_get(jvx_dscp_to_purpose_get_req_s* req, jvx_dscp_to_purpose_get_rsp_s* rsp) {
    qos_port_req_s wreq{};
    qos_dscp_to_purpose_get_rsp_s wrsp;
    jvx_status_e status =
        jvx_qos_port_msg(&req->handle, req->port_uuid, k_qos_dscp_to_purpose_get_msg, wreq, &wrsp, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    rsp->count = static_cast<uint8_t>(jvx_count_clamp(wrsp.count, QOS_MAX_DSCP));
    for (size_t i = 0; i < rsp->count; i++) {
        // Only the bits in QOS_DSCP_PURPOSE_MASK reach the caller; any other bits the card sets
        // are dropped.
        rsp->pairs[i] = {wrsp.pairs[i].value, static_cast<uint8_t>(wrsp.pairs[i].purpose & QOS_DSCP_PURPOSE_MASK)};
    }
    return JVX_STATUS_OK;
}

jvx_status_e jvx_pcp_to_purpose_get(jvx_pcp_to_purpose_get_req_s* req, jvx_pcp_to_purpose_get_rsp_s* rsp) {
    qos_port_req_s wreq{};
    qos_pcp_to_purpose_get_rsp_s wrsp;
    jvx_status_e status =
        jvx_qos_port_msg(&req->handle, req->port_uuid, k_qos_pcp_to_purpose_get_msg, wreq, &wrsp, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    rsp->count = static_cast<uint8_t>(jvx_count_clamp(wrsp.count, QOS_MAX_PCP));
    for (size_t i = 0; i < rsp->count; i++) {
        // Masked the same way, with QOS_PCP_PURPOSE_MASK.
        rsp->pairs[i] = {wrsp.pairs[i].value, static_cast<uint8_t>(wrsp.pairs[i].purpose & QOS_PCP_PURPOSE_MASK)};
    }
    return JVX_STATUS_OK;
}

jvx_status_e jvx_priority_get(jvx_priority_get_req_s* req, jvx_priority_get_rsp_s* rsp) {
    // QOS_PRIORITY_ALL skips the range check and goes to the card unchanged, as the request's
    // priority.
    const bool all = req->priority == QOS_PRIORITY_ALL;
    if (!all && !jvx_qos_priority_ok(&req->handle, req->priority, &rsp->error)) return JVX_STATUS_INVALID_INPUT;
    qos_priority_get_req_s wreq{};
    wreq.priority = req->priority;
    qos_priority_get_rsp_s wrsp;
    jvx_status_e status =
        jvx_qos_port_msg(&req->handle, req->port_uuid, k_qos_priority_get_msg, wreq, &wrsp, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // In both modes, rsp->count reports the card's count after bounding, even when only one entry
    // is copied.
    const size_t count = jvx_count_clamp(wrsp.count, QOS_MAX_PRIORITIES);
    rsp->count = static_cast<uint8_t>(count);
    auto copy = [&](size_t i) {
        rsp->entries[i] = wrsp.entries[i];
        // Only purpose bits within QOS_PRIORITY_PURPOSE_DEFAULT survive. The reserved fields are
        // zeroed, so the caller never sees what the card put there.
        rsp->entries[i].purpose &= QOS_PRIORITY_PURPOSE_DEFAULT;
        rsp->entries[i].rsvd0 = 0;
        rsp->entries[i].rsvd1[0] = rsp->entries[i].rsvd1[1] = 0;
    };
    if (all) {
        for (size_t i = 0; i < count; i++) copy(i);
    } else {
        // For a single priority, only the entry at that index is copied. Other entries keep
        // whatever the caller's rsp held.
        copy(req->priority);
    }
    return JVX_STATUS_OK;
}

jvx_status_e jvx_qos_reset(jvx_qos_reset_req_s* req, jvx_qos_reset_rsp_s* rsp) {
    qos_port_req_s wreq{};
    qos_status_rsp_s wrsp;
    // The result is the exchange's status alone; the body of the card's reply is not read.
    return jvx_qos_port_msg(&req->handle, req->port_uuid, k_qos_reset_msg, wreq, &wrsp, &rsp->error);
}
