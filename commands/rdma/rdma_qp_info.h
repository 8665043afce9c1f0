// One decoded queue pair: its ids, the addresses of its packet header
// template, its service type and the status of its two queues.
#pragma once

#include <cstdint>

#include "app/runtime/ip_addr.h"
#include "commands/rdma/rdma_qstate_read.h"

struct rdma_qp_info_s {
    uint32_t local_qp_id;
    uint32_t remote_qp_id;  // sqcb2.dst_qp
    uint8_t src_mac[6];
    uint8_t dst_mac[6];
    ip_addr_t src_ip;  // IP_AF_NONE when no template was decoded
    ip_addr_t dst_ip;
    uint8_t ip_proto;
    uint16_t src_port;
    uint16_t dst_port;
    uint8_t dscp;
    uint8_t ack_dscp;
    uint8_t vlan_valid;
    uint8_t vlan_pcp;
    uint8_t service_type;  // sqcb1.service
    rdma_sq_status_s sq_status;
    rdma_rq_status_s rq_status;
};
