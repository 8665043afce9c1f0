// QoS updates of a port. Input is checked before anything goes to the card;
// where an update depends on the card's capability or the port's current
// state, those are read first, on a copy of the request's handle.
#include <bit>
#include <cstdio>

#include "api/jvx_qos.h"
#include "api/jvx_qos_internal.h"

namespace {

// Every input refusal in this file goes through here. The per-card text goes into *err and the
// status is always JVX_STATUS_INVALID_INPUT, so callers return its result directly.
jvx_status_e refuse(const jvx_card_handle_s* handle, const std::string& text, std::string* err) {
    *err = jvx_card_error_msg(handle, text);
    return JVX_STATUS_INVALID_INPUT;
}

// Validate the handle, resolve the port, send: the tail of every update.
template <class M, class Req>
jvx_status_e send_update(jvx_card_handle_s* handle, const std::string& port_uuid, const M& msg, Req& req,
                         std::string* err) {
    // The reply is local and dropped: only the status and the text written to *err reach the
    // caller.
    qos_status_rsp_s rsp;
    return jvx_qos_port_msg(handle, port_uuid, msg, req, &rsp, err);
}

// The same for an update that resolved its port itself (req.ifindex is set).
template <class M, class Req>
jvx_status_e send_resolved(const jvx_card_handle_s& handle, const M& msg, const Req& req, std::string* err) {
    // Takes no port UUID, so req must already carry the ifindex; each caller in this file fills it
    // with jvx_qos_port_resolve before building the rest of req.
    qos_status_rsp_s rsp;
    return jvx_card_msg_send(handle, msg, req, &rsp, err);
}

jvx_status_e capability_read(const jvx_card_handle_s& handle, jvx_qos_capability_get_rsp_s* cap, std::string* err) {
    // The query runs on a copy of the handle held in its own request; on failure the reply's error
    // text is passed on as *err.
    jvx_qos_capability_get_req_s req{handle};
    jvx_status_e status = jvx_qos_capability_get(&req, cap);
    if (status != JVX_STATUS_OK) *err = cap->error;
    return status;
}

// Too many entries for the message's room of eight, or for the card.
jvx_status_e too_many_priorities(const jvx_card_handle_s* handle, uint32_t count, uint32_t max, std::string* err) {
    // Used with two limits: QOS_MAX_PRIORITIES for the message, and the card's reported
    // max_priorities in the scheduling update. The text names whichever limit was passed.
    return refuse(handle,
                  "ERROR - Invalid no. of priorities " + std::to_string(count) + ", max supported priorites " +
                      std::to_string(max),
                  err);
}

// A priority map update: DSCP or PCP code points to one priority.
struct prio_map_kind_s {
    const char* name;  // "DSCP" or "PCP"
    size_t room;       // code points 0 to room-1, at most room of them
    // The classification type the port must currently have for this map to be accepted.
    uint8_t classification;
};
// The two kinds share prio_map_check; only the name in messages, the room and the required
// classification differ.
constexpr prio_map_kind_s k_dscp_map{"DSCP", QOS_MAX_DSCP, QOS_CLASSIFICATION_DSCP};
constexpr prio_map_kind_s k_pcp_map{"PCP", QOS_MAX_PCP, QOS_CLASSIFICATION_PCP};

// Everything a priority map update checks before it is sent: the count, the
// priority, the card's capability, the port's classification type, the code
// points.
jvx_status_e prio_map_check(const prio_map_kind_s& kind, jvx_card_handle_s* handle, const std::string& port_uuid,
                            uint8_t count, const uint8_t* values, uint8_t priority, std::string* err) {
    const std::string name = kind.name;
    // Count and priority are checked first because they need no card, so a request failing them
    // never reaches it. A count of 0 is refused here, as is one above room.
    if (count < 1 || count > kind.room) {
        return refuse(handle,
                      "ERROR - No. of " + name + "s " + std::to_string(count) + " is out of valid range [1-" +
                          std::to_string(kind.room) + "]",
                      err);
    }
    if (!jvx_qos_priority_ok(handle, priority, err)) return JVX_STATUS_INVALID_INPUT;
    // The handle is validated before the two card queries below use it; a failure status is
    // returned as is, not turned into INVALID_INPUT.
    jvx_status_e status = jvx_card_msg_validate(handle, err);
    if (status != JVX_STATUS_OK) return status;

    jvx_qos_capability_get_rsp_s cap;
    // A failed capability read stops the update before the classification query.
    status = capability_read(*handle, &cap, err);
    if (status != JVX_STATUS_OK) return status;
    jvx_qos_classification_type_get_req_s type_req{*handle, port_uuid};
    jvx_qos_classification_type_get_rsp_s type_rsp;
    // Reads the port's current classification type, so a DSCP map is refused on a port classifying
    // by PCP, and the other way round.
    status = jvx_qos_classification_type_get(&type_req, &type_rsp);
    if (status != JVX_STATUS_OK) {
        *err = type_rsp.error;
        return status;
    }
    if (type_rsp.classification_type != kind.classification) {
        return refuse(handle, "ERROR - Current QoS classification type is not set to " + name, err);
    }
    // Code points are checked last, after both card queries, and duplicates are not refused. With
    // room N, the value N is the first one rejected, and the text names the first offending value
    // in request order.
    for (size_t i = 0; i < count; i++) {
        if (values[i] >= kind.room) {
            return refuse(handle, "ERROR - Invalid " + name + " value " + std::to_string(values[i]) + " specified",
                          err);
        }
    }
    return JVX_STATUS_OK;
}

// Purpose bits outside the mask: "... 0x<bits in upper-case hexadecimal>"
// and the code point it was meant for, if any.
bool purpose_ok(const jvx_card_handle_s* handle, uint8_t purpose, uint8_t mask, const std::string& target,
                std::string* err) {
    // For example, with a mask of 0x0F, purpose 0x13 has 0x10 outside it and fails; the text shows
    // the whole purpose, 0x13, not only the stray bits.
    if ((purpose & ~mask) == 0) return true;
    // "0x", at most two hex digits of a uint8_t and the terminator fit in eight bytes.
    char bits[8];
    snprintf(bits, sizeof(bits), "0x%X", purpose);
    *err = jvx_card_error_msg(handle, std::string("ERROR - Unknown bits set in purpose bitmap ") + bits + target);
    return false;
}

template <class Rsp>
jvx_status_e key_value_update(jvx_card_handle_s* handle, const std::string& port_uuid, const jvx_msg_s& msg,
                              uint8_t key, uint8_t value, Rsp* rsp) {
    // Zero-initialized, so any field beyond key and value goes out as zero; the three purpose
    // updates and the oversubscription update share this one request shape.
    qos_key_value_upd_req_s wreq{};
    wreq.key = key;
    wreq.value = value;
    // The error text goes straight into rsp->error, which is why this takes the whole response.
    return send_update(handle, port_uuid, msg, wreq, &rsp->error);
}

}  // namespace

namespace sdk::qos {

sdk_ret_t sdk_qos_get_min_max_alpha_value(uint8_t& min, uint8_t& max) {
    // A fixed range, not read from the card; jvx_priority_alpha_update checks against it.
    min = 0;
    max = 7;
    return SDK_RET_OK;
}

sdk_ret_t sdk_qos_get_min_max_threshold_value(uint32_t& min, uint32_t& max) {
    // A fixed range in KB, as the alpha update's refusal text reports it.
    min = 64;
    max = 10240;
    return SDK_RET_OK;
}

}  // namespace sdk::qos

jvx_status_e jvx_qos_classification_type_update(jvx_qos_classification_type_upd_req_s* req,
                                                jvx_qos_classification_type_upd_rsp_s* rsp) {
    qos_classification_type_upd_req_s wreq{};
    // The port is resolved before the type is checked, so an unknown port reports its own error
    // even when the type is also bad.
    jvx_status_e status = jvx_qos_port_resolve(&req->handle, req->port_uuid, &wreq.ifindex, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // Only the two map kinds are accepted; the refusal prints the value as a signed 32-bit number.
    if (req->classification_type != QOS_CLASSIFICATION_DSCP && req->classification_type != QOS_CLASSIFICATION_PCP) {
        return refuse(&req->handle,
                      "ERROR - Unknown QoS classification type " +
                          std::to_string(static_cast<int32_t>(req->classification_type)),
                      &rsp->error);
    }
    wreq.type = static_cast<uint8_t>(req->classification_type);
    return send_resolved(req->handle, k_qos_classification_type_upd_msg, wreq, &rsp->error);
}

jvx_status_e jvx_dscp_to_prio_mapping_update(jvx_dscp_to_prio_mapping_upd_req_s* req,
                                             jvx_dscp_to_prio_mapping_upd_rsp_s* rsp) {
    jvx_status_e status =
        prio_map_check(k_dscp_map, &req->handle, req->port_uuid, req->count, req->dscp, req->priority, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    qos_dscp_to_prio_upd_req_s wreq{};
    wreq.count = req->count;
    // prio_map_check bounded count to 1..QOS_MAX_DSCP, so only validated code points are copied
    // and the rest of wreq.dscp stays zero.
    memcpy(wreq.dscp, req->dscp, req->count);
    wreq.priority = req->priority;
    return send_update(&req->handle, req->port_uuid, k_qos_dscp_to_prio_upd_msg, wreq, &rsp->error);
}

jvx_status_e jvx_pcp_to_prio_mapping_update(jvx_pcp_to_prio_mapping_upd_req_s* req,
                                            jvx_pcp_to_prio_mapping_upd_rsp_s* rsp) {
    jvx_status_e status =
        prio_map_check(k_pcp_map, &req->handle, req->port_uuid, req->count, req->pcp, req->priority, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    qos_pcp_to_prio_upd_req_s wreq{};
    wreq.count = req->count;
    // The same as the DSCP path, with count bounded by QOS_MAX_PCP.
    memcpy(wreq.pcp, req->pcp, req->count);
    wreq.priority = req->priority;
    return send_update(&req->handle, req->port_uuid, k_qos_pcp_to_prio_upd_msg, wreq, &rsp->error);
}

jvx_status_e jvx_qos_pfc_priority_update(jvx_qos_pfc_priority_upd_req_s* req, jvx_qos_pfc_priority_upd_rsp_s* rsp) {
    // Checked first, without asking the card, because the loop below indexes req->priorities up to
    // count.
    if (req->count > QOS_MAX_PRIORITIES) {
        return too_many_priorities(&req->handle, req->count, QOS_MAX_PRIORITIES, &rsp->error);
    }
    uint32_t requested = 0;
    for (size_t i = 0; i < req->count; i++) {
        if (!jvx_qos_priority_ok(&req->handle, req->priorities[i].priority, &rsp->error)) {
            return JVX_STATUS_INVALID_INPUT;
        }
        // Each priority was accepted by jvx_qos_priority_ok just above, and the shift builds a
        // bitmap: priorities 3 and 4 give 0x18, and a repeated priority sets the same bit once.
        requested |= 1u << req->priorities[i].priority;
    }
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    jvx_qos_capability_get_rsp_s cap;
    status = capability_read(req->handle, &cap, &rsp->error);
    if (status != JVX_STATUS_OK) return status;

    // Only enabling can exceed the card's no-drop budget, which counts the
    // port's current no-drop priorities too.
    if (req->no_drop) {
        jvx_qos_pfc_priority_get_req_s cur_req{req->handle, req->port_uuid};
        jvx_qos_pfc_priority_get_rsp_s cur;
        // Reads the port's present no-drop set, so priorities already enabled count once together
        // with the requested ones.
        status = jvx_qos_pfc_priority_get(&cur_req, &cur);
        if (status != JVX_STATUS_OK) {
            rsp->error = cur.error;
            return status;
        }
        uint32_t current = 0;
        for (size_t i = 0; i < cur.count; i++) {
            // Reported priorities at or above QOS_MAX_PRIORITIES are skipped rather than shifted.
            if (cur.priorities[i].priority < QOS_MAX_PRIORITIES) current |= 1u << cur.priorities[i].priority;
        }
        // The union counts each priority once. Requesting 3 and 4 on a port with 4 and 5 gives
        // 0x18|0x30 = 0x38, three members, which is refused when the card allows two.
        const int members = std::popcount(requested | current);
        if (members > cap.max_no_drop_priorities) {
            return refuse(&req->handle,
                          "ERROR - No. of no-drop priorities " + std::to_string(members) +
                              " exceeded the max. supported " + std::to_string(cap.max_no_drop_priorities),
                          &rsp->error);
        }
    }

    // The card merges: the message carries the requested priorities alone.
    qos_pfc_upd_req_s wreq{};
    // A disabling request (no_drop false) skips the budget check above and sends the same shape of
    // message.
    wreq.no_drop = req->no_drop;
    wreq.count = req->count;
    for (size_t i = 0; i < req->count; i++) {
        wreq.entries[i].priority = wreq.entries[i].priority_copy = req->priorities[i].priority;
    }
    return send_update(&req->handle, req->port_uuid, k_qos_pfc_upd_msg, wreq, &rsp->error);
}

jvx_status_e jvx_qos_priority_scheduling_update(jvx_qos_priority_scheduling_upd_req_s* req,
                                                jvx_qos_priority_scheduling_upd_rsp_s* rsp) {
    // Two limits apply: the message's own room is checked first, without the card, and then the
    // card's max_priorities after the capability read.
    if (req->count > QOS_MAX_PRIORITIES) {
        return too_many_priorities(&req->handle, req->count, QOS_MAX_PRIORITIES, &rsp->error);
    }
    for (size_t i = 0; i < req->count; i++) {
        if (!jvx_qos_priority_ok(&req->handle, req->entries[i].priority, &rsp->error)) {
            return JVX_STATUS_INVALID_INPUT;
        }
    }
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    jvx_qos_capability_get_rsp_s cap;
    status = capability_read(req->handle, &cap, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    if (req->count > cap.max_priorities) {
        return too_many_priorities(&req->handle, req->count, cap.max_priorities, &rsp->error);
    }

    qos_sched_upd_req_s wreq{};
    // Resolved after the handle and capability checks and before the type loop, since
    // send_resolved needs wreq.ifindex set.
    status = jvx_qos_port_resolve(&req->handle, req->port_uuid, &wreq.ifindex, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    wreq.count = req->count;
    for (size_t i = 0; i < req->count; i++) {
        const jvx_qos_sched_entry_s& e = req->entries[i];
        // A bad type at entry i is refused after the earlier entries were copied, but nothing is
        // sent. value is passed on here without a range check.
        if (e.type != JVX_QOS_SCHED_DWRR && e.type != JVX_QOS_SCHED_STRICT) {
            return refuse(&req->handle,
                          "ERROR - Unknown qos scheduling type " + std::to_string(static_cast<int32_t>(e.type)) +
                              " for priority " + std::to_string(e.priority),
                          &rsp->error);
        }
        wreq.entries[i].priority = e.priority;
        wreq.entries[i].type = static_cast<uint8_t>(e.type);
        wreq.entries[i].value = e.value;
    }
    return send_resolved(req->handle, k_qos_sched_upd_msg, wreq, &rsp->error);
}

jvx_status_e jvx_qos_headroom_update(jvx_qos_headroom_upd_req_s* req, jvx_qos_headroom_upd_rsp_s* rsp) {
    // No local checks: headroom_size and cable_length go to the card as given, and send_update
    // does the handle validation and port resolution.
    qos_headroom_upd_req_s wreq{};
    wreq.headroom_size = req->headroom_size;
    wreq.cable_length = req->cable_length;
    return send_update(&req->handle, req->port_uuid, k_qos_headroom_upd_msg, wreq, &rsp->error);
}

jvx_status_e jvx_dscp_to_purpose_update(jvx_dscp_to_purpose_upd_req_s* req, jvx_dscp_to_purpose_upd_rsp_s* rsp) {
    // The code point itself is not range-checked here; it is only named in the refusal text and
    // goes to the card as the key.
    if (!purpose_ok(&req->handle, req->purpose, QOS_DSCP_PURPOSE_MASK, " for dscp " + std::to_string(req->dscp),
                    &rsp->error)) {
        return JVX_STATUS_INVALID_INPUT;
    }
    return key_value_update(&req->handle, req->port_uuid, k_qos_dscp_to_purpose_upd_msg, req->dscp, req->purpose, rsp);
}

jvx_status_e jvx_pcp_to_purpose_update(jvx_pcp_to_purpose_upd_req_s* req, jvx_pcp_to_purpose_upd_rsp_s* rsp) {
    if (!purpose_ok(&req->handle, req->purpose, QOS_PCP_PURPOSE_MASK, " for pcp " + std::to_string(req->pcp),
                    &rsp->error)) {
        return JVX_STATUS_INVALID_INPUT;
    }
    return key_value_update(&req->handle, req->port_uuid, k_qos_pcp_to_purpose_upd_msg, req->pcp, req->purpose, rsp);
}

jvx_status_e jvx_priority_purpose_update(jvx_priority_purpose_upd_req_s* req, jvx_priority_purpose_upd_rsp_s* rsp) {
    // Purpose is checked before priority, so a request wrong in both reports the purpose error.
    if (!purpose_ok(&req->handle, req->purpose, QOS_PRIORITY_PURPOSE_DEFAULT, "", &rsp->error) ||
        !jvx_qos_priority_ok(&req->handle, req->priority, &rsp->error)) {
        return JVX_STATUS_INVALID_INPUT;
    }
    return key_value_update(&req->handle, req->port_uuid, k_qos_priority_purpose_upd_msg, req->priority, req->purpose,
                            rsp);
}

jvx_status_e jvx_priority_oversubscription_update(jvx_priority_oversubscription_upd_req_s* req,
                                                  jvx_priority_oversubscription_upd_rsp_s* rsp) {
    // oversubscribe is sent as given; only the priority is checked.
    if (!jvx_qos_priority_ok(&req->handle, req->priority, &rsp->error)) return JVX_STATUS_INVALID_INPUT;
    return key_value_update(&req->handle, req->port_uuid, k_qos_oversubscription_upd_msg, req->priority,
                            req->oversubscribe, rsp);
}

jvx_status_e jvx_priority_alpha_update(jvx_priority_alpha_upd_req_s* req, jvx_priority_alpha_upd_rsp_s* rsp) {
    if (!jvx_qos_priority_ok(&req->handle, req->priority, &rsp->error)) return JVX_STATUS_INVALID_INPUT;
    qos_alpha_upd_req_s wreq{};
    // The port is resolved before the ranges are read and checked, so a bad port is reported ahead
    // of a bad alpha or threshold.
    jvx_status_e status = jvx_qos_port_resolve(&req->handle, req->port_uuid, &wreq.ifindex, &rsp->error);
    if (status != JVX_STATUS_OK) return status;

    uint8_t alpha_min, alpha_max;
    if (sdk::sdk_ret_t ret = sdk::qos::sdk_qos_get_min_max_alpha_value(alpha_min, alpha_max); ret != sdk::SDK_RET_OK) {
        rsp->error = jvx_card_error_msg(&req->handle, "ERROR - Failed to get alpha value range to validate");
        return sdk_ret_to_jvx_status(ret);
    }
    uint32_t threshold_min, threshold_max;
    if (sdk::sdk_ret_t ret = sdk::qos::sdk_qos_get_min_max_threshold_value(threshold_min, threshold_max);
        ret != sdk::SDK_RET_OK) {
        rsp->error = jvx_card_error_msg(&req->handle, "ERROR - Failed to get max-threshold value range to validate");
        return sdk_ret_to_jvx_status(ret);
    }
    // QOS_ALPHA_UNCHANGED skips the range check and is sent as is. For example, alpha 9 is
    // refused, with 0 and 7 named in the text.
    if (req->alpha != QOS_ALPHA_UNCHANGED && (req->alpha < alpha_min || req->alpha > alpha_max)) {
        return refuse(&req->handle,
                      "ERROR - Invalid packet-buffer alpha value " + std::to_string(req->alpha) +
                          ", please specify values between " + std::to_string(alpha_min) + " and " +
                          std::to_string(alpha_max),
                      &rsp->error);
    }
    // The same holds for the threshold: 50 is refused as below 64, while QOS_THRESHOLD_UNCHANGED
    // passes untouched.
    if (req->max_threshold != QOS_THRESHOLD_UNCHANGED &&
        (req->max_threshold < threshold_min || req->max_threshold > threshold_max)) {
        return refuse(&req->handle,
                      "ERROR - Invalid packet-buffer max-threshold value " + std::to_string(req->max_threshold) +
                          ", please specify values between " + std::to_string(threshold_min) + " (KB) and " +
                          std::to_string(threshold_max) + " (KB)",
                      &rsp->error);
    }
    wreq.priority = req->priority;
    wreq.alpha = req->alpha;
    wreq.max_threshold = req->max_threshold;
    return send_resolved(req->handle, k_qos_alpha_upd_msg, wreq, &rsp->error);
}
