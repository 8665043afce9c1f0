// The queue pairs of a card's RDMA LIFs, read straight from card memory: each
// pair's send and receive records and its packet header template, selected by
// id or by state, addresses, use and collective-library role, decoded into
// the LIF's record; shown as a table (its legend printed once by the view), a
// summary, the pair's detail or status, raw record dumps, or JSON. The
// reader runs in the card's worker thread after card_sdk_init
// (app/runtime/card_sdk.h).
#pragma once

#include <cstdint>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/ip_addr.h"
#include "app/runtime/output.h"
#include "commands/rdma/rdma_lif_rsp.h"
#include "commands/rdma/rdma_qp_info.h"
#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_dump.h"
#include "commands/rdma/rdma_qstate_filter.h"

// The request; the state selection is the base's (error_disabled, state_all,
// state_reset, ...). The output mode is the first of raw, json, detail,
// status, summary that is set; none: the table.
struct rdma_qp_get_req_s : rdma_q_state_sel_s {
    std::vector<jvx_lif_info_s> lifs;  // lif_uuid, lif_id (its low 16 bits select the map entry), rdma_enabled
    std::vector<uint32_t> qp_ids;      // not empty: exactly these pairs, no other selection
    ip_addr_t src_ip{};                // IP_AF_NONE: no selection by address
    ip_addr_t dst_ip{};
    bool used = false;  // only pairs that have carried traffic
    bool show_mac = false;
    bool status = false;
    bool summary = false;
    bool detail = false;
    bool raw = false;
    bool json = false;
    bool tezra_cts = false;  // only collective-library CTS pairs (with tezra_data: either kind)
    bool tezra_data = false;
};

// One LIF's queue pairs, those the selection passed in id order (count of
// them), up to a pair whose template has no known form (status -1).
struct rdma_lif_qps_s : rdma_lif_result_s {
    uint32_t cts = 0;     // collective-library pairs among those passed: CTS and data
    uint32_t data = 0;
    std::vector<rdma_qp_info_s> pairs;
    std::vector<rdma_qp_raw_s> raws;  // with raw, each pair's records, beside pairs
};
using rdma_qp_get_rsp_s = rdma_lif_rsps_s<rdma_lif_qps_s>;

// Header templates by size: Ethernet, [VLAN tag,] IPv4 or IPv6, UDP.
constexpr uint8_t RDMA_HDR_TEMPLATE_V4 = 42;
constexpr uint8_t RDMA_HDR_TEMPLATE_V4_VLAN = 46;
constexpr uint8_t RDMA_HDR_TEMPLATE_V6 = 62;
constexpr uint8_t RDMA_HDR_TEMPLATE_V6_VLAN = 66;
// Of an IPv4 template, the ACK DSCP stands in the 16 big-endian bits this
// far past the template's start in card memory, shifted left by 2.
constexpr uint64_t RDMA_HDR_TEMPLATE_ACK_DSCP_OFFSET = 144;

// Every RDMA-enabled LIF of req in order, one record each. 0, or -1 when a
// LIF failed.
int32_t card_rdma_queue_pair_get(const card_s& card, const rdma_qp_get_req_s& req, rdma_qp_get_rsp_s* rsp);

// The legend of req's table (the list form), which the view prints once
// before the first LIF's text; nullptr for the other forms.
const char* rdma_qp_legend(const rdma_qp_get_req_s& req);

// One LIF in req's output mode: its text (the LIF header, the pairs, the
// closing lines), or with json its object's fields ("id" and "queue_pair"
// when it has pairs).
void rdma_qp_lif_row(out_fields_s& out, const card_s& card, const rdma_qp_get_req_s& req, const rdma_lif_qps_s& lif);

// Whether pair q of the LIF's tables passes req's selection; a passing
// collective-library pair adds 1 to *cts or *data. Unless req names the pairs
// by id, the pair's send and receive records are read here, for the
// selection alone: whoever shows the pair reads them afresh.
bool rdma_qp_filter_match(uint32_t q, const queue_info_s& sq, const queue_info_s& rq, const rdma_qp_get_req_s& req,
                          uint32_t* cts, uint32_t* data);

// The MACs of a reversed header template (destination bytes 0-5, source
// 6-11) into qp, in the template's byte order.
void rdma_hdr_template_mac_get(const uint8_t* tmpl, rdma_qp_info_s* qp);
