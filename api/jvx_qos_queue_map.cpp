/*
 * Fetches a port's packet-buffer queue map from the card and turns the fixed-size reply into
 * vectors of per-priority queue lists. jvx_qos_pb_queue_map_get validates the handle and reads the
 * device role. It then sends the request through jvx_qos_port_msg, which fills in the ifindex, and
 * hands the reply to jvx_queue_map_populate_response.
 */
#include "api/jvx_qos_queue_map.h"

#include "api/jvx_qos_internal.h"

namespace {

const char* block_name(const qos_queue_map_entry_s& q) {
    switch (q.block_type) {
        // A non-zero uplink_kind names the uplink uplink_pf and zero names it uplink_pb; unknown
        // block types map to the empty string.
        case QOS_BLOCK_UPLINK: return q.uplink_kind ? "uplink_pf" : "uplink_pb";
        case QOS_BLOCK_P4_INGRESS: return "p4_ig";
        case QOS_BLOCK_P4_EGRESS: return "p4_eg";
        case QOS_BLOCK_DMA: return "dma";
        default: return "";
    }
}

}  // namespace

void jvx_queue_map_populate_response(device_role_e, const zipc_qos_queue_map_get_msg_u* msg,
                                     jvx_qos_pb_queue_map_get_rsp_s* rsp) {
    const size_t count = jvx_count_clamp(msg->rsp.count, QOS_MAX_PRIORITIES);
    rsp->priorities.reserve(rsp->priorities.size() + count);
    for (size_t i = 0; i < count; i++) {
        const qos_queue_map_priority_s& entry = msg->rsp.entries[i];
        jvx_qos_queue_info_per_priority_s prio;
        prio.priority = entry.priority;
        const size_t queues = jvx_count_clamp(entry.count, QOS_QUEUE_MAP_MAX_QUEUES);
        prio.queues.reserve(queues);
        for (size_t j = 0; j < queues; j++) {
            const qos_queue_map_entry_s& q = entry.queues[j];
            prio.queues.push_back({block_name(q), q.input_queue, q.output_queue});
        }
        rsp->priorities.push_back(std::move(prio));
    }
    // count records the clamped number of entries appended, e.g. a reply claiming 10 priorities
    // yields 8 entries and count 8, while entries already in a reused response stay in priorities.
    rsp->count = static_cast<uint8_t>(count);
}

jvx_status_e jvx_qos_pb_queue_map_get(jvx_qos_pb_queue_map_get_req_s req, jvx_qos_pb_queue_map_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req.handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    device_role_e role{};
    status = jvx_get_device_role(req.handle, &role, rsp->error);
    if (status != JVX_STATUS_OK) return status;
    qos_port_req_s q{};
    zipc_qos_queue_map_get_msg_u msg{};
    status = jvx_qos_port_msg(&req.handle, req.port_uuid, k_qos_queue_map_get_msg, q, &msg, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    jvx_queue_map_populate_response(role, &msg, rsp);
    return JVX_STATUS_OK;
}
