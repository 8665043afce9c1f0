/*
 * Reads the queue pairs of each RDMA LIF from card memory and renders them. lif_qp_get reads where
 * the LIF's send and receive tables lie, then hands a qp_walk_s the request. The walk visits
 * candidate ids; for each, rdma_qp_filter_match reads both records to decide selection, decode
 * reads them again and fills an rdma_qp_info_s (through hdr_template_decode for the addresses),
 * and raw mode keeps a third copy. All results go into the per-LIF response, including the cts and
 * data counters bumped during selection. rdma_qp_lif_row later renders one such response as text
 * or JSON, with the mode chosen by mode_of.
 */
#include "commands/rdma/rdma_qp_get.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/card_prefix.h"
#include "commands/rdma/rdma_qstate_dump.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_qstate_print.h"
#include "commands/rdma/rdma_qstate_read.h"
#include "commands/rdma/rdma_queue_view.h"
#include "sdk/lib/pal/pal.h"

namespace {

// Field lookups within the send and receive record layouts; each call yields a field reference by
// name.
constexpr rdma_fields_of<k_rdma_sq_record> sq;
constexpr rdma_fields_of<k_rdma_rq_record> rq;

constexpr rdma_field_ref_s k_sq_state = sq("sqcb0.state");
constexpr rdma_field_ref_s k_sq_total = sq("sqcb0.q.total");
constexpr rdma_field_ref_s k_sq_tezra = sq("sqcb0.tezra");
constexpr rdma_field_ref_s k_sq_tezra_data = sq("sqcb0.tezra_data");
constexpr rdma_field_ref_s k_sq_service = sq("sqcb1.service");
constexpr rdma_field_ref_s k_sq_tmpl_addr = sq("sqcb1.header_template_addr");
constexpr rdma_field_ref_s k_sq_tmpl_size = sq("sqcb1.header_template_size");
constexpr rdma_field_ref_s k_sq_dst_qp = sq("sqcb2.dst_qp");
// Error-disabled bits from two parts of the send record; any one being set selects the pair under
// error_disabled.
constexpr rdma_field_ref_s k_sq_err_disabled[] = {sq("sqcb4.tx_qp_err_disabled"), sq("sqcb5.rx_qp_err_disabled")};
constexpr rdma_field_ref_s k_rq_err_disabled = rq("rqcb4.tx_qp_err_disabled");
constexpr rdma_field_ref_s k_rq_state = rq("rqcb1.state");
constexpr rdma_field_ref_s k_rq_service = rq("rqcb1.service");
constexpr rdma_field_ref_s k_rq_proxy_pindex = rq("rqcb1.proxy_pindex");
constexpr rdma_field_ref_s k_rq_conf_cindex = rq("rqcb1.s0.rc.spec_cindex");
// Four send rings and six receive rings, each a pair of fields compared by rings_busy.
constexpr rdma_field_ref_s k_sq_rings[][2] = {
    {sq("sqcb0.ring0.pi"), sq("sqcb0.ring0.ci")},
    {sq("sqcb0.ring1.pi"), sq("sqcb0.ring1.ci")},
    {sq("sqcb0.ring2.pi"), sq("sqcb0.ring2.ci")},
    {sq("sqcb0.ring3.pi"), sq("sqcb0.ring3.ci")},
};
constexpr rdma_field_ref_s k_rq_rings[][2] = {
    {rq("rqcb0.ring0.pi"), rq("rqcb0.ring0.ci")}, {rq("rqcb0.ring1.pi"), rq("rqcb0.ring1.ci")},
    {rq("rqcb0.ring2.pi"), rq("rqcb0.ring2.ci")}, {rq("rqcb0.ring3.pi"), rq("rqcb0.ring3.ci")},
    {rq("rqcb0.ring4.pi"), rq("rqcb0.ring4.ci")}, {rq("rqcb0.ring5.pi"), rq("rqcb0.ring5.ci")},
};
// A pair has carried traffic when one of these is not 0.
constexpr rdma_field_ref_s k_sq_used[] = {
    sq("sqcb0.ring0.pi"),           sq("sqcb4.tx_num_bytes"),
    sq("sqcb4.tx_num_pkts"),        sq("sqcb4.tx_num_send_msgs"),
    sq("sqcb4.tx_num_write_msgs"),  sq("sqcb4.tx_num_send_msgs_imm_data"),
    sq("sqcb4.tx_num_write_msgs_imm_data"),
};
constexpr rdma_field_ref_s k_rq_used[] = {
    rq("rqcb4.tx_num_bytes"), rq("rqcb4.tx_num_pkts"),          rq("rqcb4.tx_num_read_resp_msgs"),
    rq("rqcb4.tx_num_acks"),  rq("rqcb4.tx_num_read_resp_pkts"),
};

// Frame width of the list table, and also the length of the dashed line that closes the text
// output.
constexpr int k_table_width = 195;

// True at the first ring whose two fields differ; all rings equal, or no rings, gives false.
template <size_t N>
bool rings_busy(const uint8_t* rec, const rdma_field_ref_s (&rings)[N][2]) {
    for (const auto& ring : rings) {
        if (rdma_get(rec, ring[0]) != rdma_get(rec, ring[1])) return true;
    }
    return false;
}

// True at the first field that is not 0.
template <size_t N>
bool any_set(const uint8_t* rec, const rdma_field_ref_s (&fields)[N]) {
    for (const rdma_field_ref_s& f : fields) {
        if (rdma_get(rec, f)) return true;
    }
    return false;
}

// The selection by error-disabled bits or state; the receive record only
// tells whether an active pair is busy.
bool state_selected(const rdma_qp_get_req_s& req, const uint8_t* sqr, const uint8_t* rqr) {
    // error_disabled overrides every state flag, and state_all comes next; neither looks at the
    // state field.
    if (req.error_disabled) return any_set(sqr, k_sq_err_disabled) || rdma_get(rqr, k_rq_err_disabled);
    if (req.state_all) return true;
    switch (rdma_get(sqr, k_sq_state)) {
        case 0: return req.state_reset;
        case 1: return false;
        case 3:
        case 4:
            if (req.state_active) return true;
            // In states 3 or 4 without state_active, the pair passes only if some ring is busy, or
            // the receive service is 0 and its proxy_pindex differs from spec_cindex. For example,
            // state 3 with all rings equal and receive service 1 is not selected.
            return req.state_in_progress &&
                   (rings_busy(sqr, k_sq_rings) || rings_busy(rqr, k_rq_rings) ||
                    (rdma_get(rqr, k_rq_service) == 0 &&
                     rdma_get(rqr, k_rq_proxy_pindex) != rdma_get(rqr, k_rq_conf_cindex)));
        default: return req.state_error;  // 2, 5, 6, 7
    }
}

// Big-endian read: bytes 0x12 0x34 give 0x1234.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void ipv4_at(const uint8_t* p, ip_addr_t* ip) {
    // The four wire bytes are assembled into a number and copied in the machine's own byte order,
    // unlike ipv6_at, which copies the 16 wire bytes as they are.
    const uint32_t v = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                       static_cast<uint32_t>(p[2]) << 8 | p[3];
    ip->af = IP_AF_INET;
    memcpy(ip->addr, &v, sizeof(v));
}

void ipv6_at(const uint8_t* p, ip_addr_t* ip) {
    ip->af = IP_AF_INET6;
    memcpy(ip->addr, p, 16);
}

// The pair's header template (where and how long sqcb1 says) decoded into
// qp: MACs, addresses, ports, DSCP, VLAN priority, and with ack the ACK DSCP
// of an IPv4 template. False for a size of no known form: nothing is read.
bool hdr_template_decode(const uint8_t* sqr, bool ack, rdma_qp_info_s* qp) {
    // The size is checked before any read, so t (sized for the largest form) cannot be overrun.
    const auto size = static_cast<uint8_t>(rdma_get(sqr, k_sq_tmpl_size));
    if (size != RDMA_HDR_TEMPLATE_V4 && size != RDMA_HDR_TEMPLATE_V4_VLAN && size != RDMA_HDR_TEMPLATE_V6 &&
        size != RDMA_HDR_TEMPLATE_V6_VLAN) {
        return false;
    }
    // The record holds the template's address in units of RDMA_HEADER_TEMPLATE_UNIT.
    const uint64_t addr = rdma_get(sqr, k_sq_tmpl_addr) * RDMA_HEADER_TEMPLATE_UNIT;
    uint8_t t[RDMA_HDR_TEMPLATE_V6_VLAN];
    rdma_record_read(addr, t, size);
    rdma_hdr_template_mac_get(t, qp);
    // The templates end in a UDP header, so the protocol is set to UDP.
    qp->ip_proto = 17;
    switch (size) {
        case RDMA_HDR_TEMPLATE_V4:
            // A 14-byte Ethernet header comes first: the IPv4 TOS byte is at 15 and its top six
            // bits are the DSCP; the addresses are at 26 and 30, and the UDP ports at 34 and 36.
            qp->dscp = t[15] >> 2;
            ipv4_at(t + 26, &qp->src_ip);
            ipv4_at(t + 30, &qp->dst_ip);
            qp->src_port = be16(t + 34);
            qp->dst_port = be16(t + 36);
            if (ack) {
                uint8_t a[2];
                // This read comes from card memory beyond the template, not from t, and happens
                // only for the plain IPv4 form when ack is set.
                sdk::lib::pal_mem_read(addr + RDMA_HDR_TEMPLATE_ACK_DSCP_OFFSET, a, sizeof(a), 0);
                qp->ack_dscp = static_cast<uint8_t>((be16(a) >> 2) & 0x3f);
            }
            break;
        case RDMA_HDR_TEMPLATE_V4_VLAN:
            qp->vlan_valid = 1;
            // The 4-byte VLAN tag moves every later offset by 4; the PCP is the top three bits of
            // the tag's first byte.
            qp->vlan_pcp = t[14] >> 5;
            qp->dscp = t[19] >> 2;
            ipv4_at(t + 30, &qp->src_ip);
            ipv4_at(t + 34, &qp->dst_ip);
            qp->src_port = be16(t + 38);
            qp->dst_port = be16(t + 40);
            break;
        case RDMA_HDR_TEMPLATE_V6:
            // The IPv6 traffic class spans bits 4 to 11 of the first 16 bits after Ethernet; its
            // top six bits are the DSCP. The addresses are at 22 and 38, and UDP at 54.
            qp->dscp = static_cast<uint8_t>(((be16(t + 14) >> 4) & 0xff) >> 2);
            ipv6_at(t + 22, &qp->src_ip);
            ipv6_at(t + 38, &qp->dst_ip);
            qp->src_port = be16(t + 54);
            qp->dst_port = be16(t + 56);
            break;
        // Only the IPv6 VLAN form reaches here, because of the size check above.
        default:
            qp->vlan_valid = 1;
            qp->vlan_pcp = t[14] >> 5;
            qp->dscp = static_cast<uint8_t>(((be16(t + 18) >> 4) & 0xff) >> 2);
            ipv6_at(t + 26, &qp->src_ip);
            ipv6_at(t + 42, &qp->dst_ip);
            qp->src_port = be16(t + 58);
            qp->dst_port = be16(t + 60);
            break;
    }
    return true;
}

bool addr_matches(const ip_addr_t& filter, const ip_addr_t& tmpl) {
    if (filter.af == IP_AF_NONE) return true;
    // Compares 4 or 16 leading bytes according to the template's family, against the filter's
    // bytes as given.
    return memcmp(filter.addr, tmpl.addr, tmpl.af == IP_AF_INET ? 4 : 16) == 0;
}

enum qp_mode_e { QP_RAW_JSON, QP_RAW, QP_JSON, QP_DETAIL, QP_STATUS, QP_SUMMARY, QP_LIST };

qp_mode_e mode_of(const rdma_qp_get_req_s& req) {
    // raw wins over json, detail, status and summary; raw together with json gives the raw JSON
    // mode.
    if (req.raw) return req.json ? QP_RAW_JSON : QP_RAW;
    if (req.json) return QP_JSON;
    if (req.detail) return QP_DETAIL;
    if (req.status) return QP_STATUS;
    if (req.summary) return QP_SUMMARY;
    return QP_LIST;
}

// The list table: a row per pair, its head before the first.
table_s list_table() {
    table_s t{.frame = k_table_width,
              .cols = {{"LocalQP", -10},
                       {"RemoteQP", -10},
                       {"Service", -10},
                       {"LQ/RQ", -10},
                       {"SrcMACAddress", -20},
                       {"DstMACAddress", -20},
                       {"SrcIPAddress", -40},
                       {"DstIPAddress", -40},
                       {"Src", -7},
                       {"Dst", -7},
                       {"PCP", -5},
                       {"DSCP", -5},
                       {"ACK-DSCP", -10}}};
    // Built once and shared by every call; the second line holds the column units. t.head points
    // into this static string, so it stays valid after return.
    static const std::string head = [] {
        char line[256];
        std::string h;
        snprintf(line, sizeof(line), "%-10s%-10s%-10s%-10s%-20s%-20s%-40s%-40s%-7s%-7s%-5s%-5s%-10s\n", "LocalQP",
                 "RemoteQP", "Service", "LQ/RQ", "SrcMACAddress", "DstMACAddress", "SrcIPAddress", "DstIPAddress",
                 "Src", "Dst", "PCP", "DSCP", "ACK-DSCP");
        h += line;
        snprintf(line, sizeof(line), "%-10s%-10s%-10s%-10s%-20s%-20s%-40s%-40s%-7s%-7s\n", "ID", "ID", "Type",
                 "State", "", "", "", "", "Port", "Port");
        h += line;
        return h;
    }();
    t.head = head.c_str();
    return t;
}

void list_row(out_fields_s& out, const rdma_qp_info_s& qp) {
    std::string state = qp_state_to_str(qp.sq_status.state);
    state += '/';
    state += qp_state_to_str(qp.rq_status.state);
    out_field(out, "LocalQP", nullptr, out_val_s::num(qp.local_qp_id));
    out_field(out, "RemoteQP", nullptr, out_val_s::num(qp.remote_qp_id));
    out_field(out, "Service", nullptr, rdma_service_type_to_str(qp.service_type));
    out_field(out, "LQ/RQ", nullptr, state);
    out_field(out, "SrcMACAddress", nullptr, mac_to_str(qp.src_mac));
    out_field(out, "DstMACAddress", nullptr, mac_to_str(qp.dst_mac));
    out_field(out, "SrcIPAddress", nullptr, ip_addr_to_str(qp.src_ip));
    out_field(out, "DstIPAddress", nullptr, ip_addr_to_str(qp.dst_ip));
    out_field(out, "Src", nullptr, out_val_s::num(qp.src_port));
    out_field(out, "Dst", nullptr, out_val_s::num(qp.dst_port));
    // A PCP of 0 is shown as "-".
    out_field(out, "PCP", nullptr, qp.vlan_pcp ? out_val_s::num(qp.vlan_pcp) : out_val_s("-"));
    out_field(out, "DSCP", nullptr, out_val_s::num(qp.dscp));
    out_field(out, "ACK-DSCP", nullptr, out_val_s::num(qp.ack_dscp));
}

const char k_legend[] =
    "Legend\n"
    "LQ  : local queue pair id      RQ   : remote queue pair id\n"
    "RST : reset                    INIT : initialized                  ERR  : error/error-disabled\n"
    "RTS : ready-to-send            RTR  : ready-to-receive             DR   : drained\n"
    "UNK : unknown state\n"
    "UD  : Unreliable Datagram      RC   : Reliable Connection          UC   : Unreliable Connection\n"
    "CNP : Congestion Notification  XRC  : Extended Reliable Connection PUEC : Pre-Ultra Ethernet Consortium\n\n";

struct qp_walk_s {
    const card_s& card;
    const jvx_lif_info_s& lif;
    const rdma_qp_get_req_s& req;
    const queue_info_s* info;
    qp_mode_e mode;
    rdma_lif_qps_s& rsp;
    // Scratch buffers reused by decode for each pair.
    uint8_t sqr[RDMA_SQ_RECORD_SIZE] = {};
    uint8_t rqr[RDMA_RQ_RECORD_SIZE] = {};

    const queue_info_s& sq() const { return info[RDMA_QTYPE_SEND]; }
    const queue_info_s& rq() const { return info[RDMA_QTYPE_RECV]; }

    // Pair q read afresh, not from the selection's reads, and decoded; false
    // for a header template of no known form.
    bool decode(uint32_t q, rdma_qp_info_s* qp) {
        // Both records are read again, so a pair is shown as it stands now, not as it stood when
        // selected.
        rdma_record_read(rdma_record_addr(sq(), q), sqr, sizeof(sqr));
        rdma_record_read(rdma_record_addr(rq(), q), rqr, sizeof(rqr));
        *qp = {};
        qp->local_qp_id = q;
        qp->remote_qp_id = static_cast<uint32_t>(rdma_get(sqr, k_sq_dst_qp));
        qp->service_type = static_cast<uint8_t>(rdma_get(sqr, k_sq_service));
        // A remote id of 0 skips the template, leaving the MACs, addresses and ports zeroed.
        if (qp->remote_qp_id != 0 && !hdr_template_decode(sqr, true, qp)) return false;
        if (mode == QP_JSON || mode == QP_STATUS) {
            rdma_sq_status_decode(sqr, &qp->sq_status);
            rdma_rq_status_decode(rqr, &qp->rq_status);
        } else {
            // The other views show only the two states of the status parts.
            qp->sq_status.state = static_cast<uint8_t>(rdma_get(sqr, k_sq_state));
            qp->rq_status.state = static_cast<uint8_t>(rdma_get(rqr, k_rq_state));
        }
        return true;
    }

    // The ids to visit: 1 up to the send table's end, none past the receive
    // table's (its records would be read from beyond the table).
    template <class F>
    void each_id(F&& f) {
        // A receive table shorter than the send table limits the ids, as does a send table shorter
        // than the receive table.
        const uint32_t end = std::min(sq().num_entries, rq().num_entries);
        if (req.qp_ids.empty()) {
            for (uint32_t q = 1; q < end; q++) {
                if (!f(q)) return;
            }
            return;
        }
        // Ids are sorted and deduplicated, and out-of-range ids are dropped. For example, {5, 2,
        // 5, 0} with end 4 visits only 2. This keeps pairs in id order.
        std::vector<uint32_t> ids = req.qp_ids;
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (uint32_t q : ids) {
            if (q >= 1 && q < end && !f(q)) return;
        }
    }

    void run() {
        each_id([&](uint32_t q) {
            // When req names ids, the filter passes them without reading records, so cts and data
            // stay 0.
            if (!rdma_qp_filter_match(q, sq(), rq(), req, &rsp.cts, &rsp.data)) return true;
            rdma_qp_info_s& qp = rsp.pairs.emplace_back();
            if (!decode(q, &qp)) {
                // The failing pair is removed and the walk stops; pairs already collected stay in
                // the response.
                rsp.pairs.pop_back();
                rsp.status = -1;
                rsp.error = nic_lif_error_msg(card, lif.lif_uuid, static_cast<uint16_t>(lif.lif_id),
                                              "Failed to get queue pair info queue id " + std::to_string(q) +
                                                  " Unknown header template\n");
                return false;
            }
            // The dump reads both records again, as the view shows them.
            if (req.raw) {
                // raws grows only here, in step with pairs, so raws[i] belongs to pairs[i]
                // whenever raw is set.
                rdma_qp_raw_s& raw = rsp.raws.emplace_back();
                raw.sq_addr = rdma_record_addr(sq(), q);
                raw.rq_addr = rdma_record_addr(rq(), q);
                rdma_record_read(raw.sq_addr, raw.sq, sizeof(raw.sq));
                rdma_record_read(raw.rq_addr, raw.rq, sizeof(raw.rq));
            }
            return true;
        });
        rsp.count = static_cast<uint32_t>(rsp.pairs.size());
    }
};

void lif_qp_get(const card_s& card, const jvx_lif_info_s& lif, const rdma_qp_get_req_s& req, rdma_lif_qps_s& rsp) {
    queue_info_s info[RDMA_QTYPES] = {};
    const int32_t rc = rdma_get_lif_qstate(static_cast<uint16_t>(lif.lif_id), info);
    if (rc != RDMA_QSTATE_OK) {
        rsp.status = -1;
        rsp.error = nic_lif_error_msg(card, lif.lif_uuid, static_cast<uint16_t>(lif.lif_id),
                                      "Failed to get lif qstate " + std::to_string(lif.lif_id) + ", err " +
                                          std::to_string(rc) + "\n");
        return;
    }
    // Set only after a successful read, so rdma_qp_lif_row shows nothing for a LIF whose qstate
    // could not be read.
    rsp.read = true;
    qp_walk_s walk{card, lif, req, info, mode_of(req), rsp};
    walk.run();
}

}  // namespace

void rdma_hdr_template_mac_get(const uint8_t* tmpl, rdma_qp_info_s* qp) {
    memcpy(qp->dst_mac, tmpl, 6);
    memcpy(qp->src_mac, tmpl + 6, 6);
}

bool rdma_qp_filter_match(uint32_t q, const queue_info_s& sq, const queue_info_s& rq, const rdma_qp_get_req_s& req,
                          uint32_t* cts, uint32_t* data) {
    // With ids given, membership is the whole selection: no state, address, use or
    // collective-library test applies.
    if (!req.qp_ids.empty()) return std::find(req.qp_ids.begin(), req.qp_ids.end(), q) != req.qp_ids.end();
    uint8_t sqr[RDMA_SQ_RECORD_SIZE];
    uint8_t rqr[RDMA_RQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(sq, q), sqr, sizeof(sqr));
    rdma_record_read(rdma_record_addr(rq, q), rqr, sizeof(rqr));
    if (!state_selected(req, sqr, rqr)) return false;
    // A pair whose total field is 0 is never selected.
    if (rdma_get(sqr, k_sq_total) == 0) return false;
    if (req.src_ip.af != IP_AF_NONE || req.dst_ip.af != IP_AF_NONE) {
        rdma_qp_info_s t{};
        // An address filter rejects a pair whose template has no known form, without reporting an
        // error.
        if (!hdr_template_decode(sqr, false, &t)) return false;
        if (!addr_matches(req.src_ip, t.src_ip) || !addr_matches(req.dst_ip, t.dst_ip)) return false;
    }
    if (req.used && !any_set(sqr, k_sq_used) && !any_set(rqr, k_rq_used)) return false;
    const bool tezra = rdma_get(sqr, k_sq_tezra) != 0;
    const bool tezra_data = rdma_get(sqr, k_sq_tezra_data) != 0;
    // Both flags together accept either kind; tezra_cts alone requires tezra without tezra_data;
    // tezra_data alone requires both.
    if (req.tezra_cts && req.tezra_data) {
        if (!tezra) return false;
    } else if (req.tezra_cts) {
        if (!tezra || tezra_data) return false;
    } else if (req.tezra_data) {
        if (!tezra || !tezra_data) return false;
    }
    // Every passing collective-library pair is counted, even when neither tezra flag was
    // requested.
    if (tezra) (tezra_data ? *data : *cts) += 1;
    return true;
}

int32_t card_rdma_queue_pair_get(const card_s& card, const rdma_qp_get_req_s& req, rdma_qp_get_rsp_s* rsp) {
    return rdma_lifs_read(req.lifs, rsp,
                          [&](const jvx_lif_info_s& lif, rdma_lif_qps_s* r) { lif_qp_get(card, lif, req, *r); });
}

const char* rdma_qp_legend(const rdma_qp_get_req_s& req) { return mode_of(req) == QP_LIST ? k_legend : nullptr; }

void rdma_qp_lif_row(out_fields_s& out, const card_s& card, const rdma_qp_get_req_s& req, const rdma_lif_qps_s& lif) {
    const qp_mode_e mode = mode_of(req);
    if (!lif.read) return;
    if (!out_is_text(out)) {
        // A JSON LIF with no pairs contributes no fields at all.
        if (lif.pairs.empty()) return;
        out_field(out, nullptr, "id", lif.lif.lif_uuid);
        const out_list_s list = out_list(out, {.key = "queue_pair"});
        for (size_t i = 0; i < lif.pairs.size(); i++) {
            out_item(out, list, [&] {
                // Raw JSON items hold the raw dump alone; the other JSON modes write spec and then
                // status fields.
                if (mode == QP_RAW_JSON) return rdma_qp_raw_fields(out, lif.pairs[i], lif.raws[i]);
                rdma_qp_spec_fields(out, card, lif.lif, req.show_mac, lif.pairs[i]);
                rdma_qp_status_fields(out, lif.pairs[i]);
            });
        }
        return;
    }
    // With JSON, the LIF's text is its closing lines while it has no pair.
    if ((mode == QP_JSON || mode == QP_RAW_JSON) && !lif.pairs.empty()) return;
    // The list and summary modes head the LIF once here; the raw and status modes head each pair
    // separately.
    if (mode == QP_LIST || mode == QP_SUMMARY) rdma_queue_block_head(out, card, lif.lif, false);
    table_s table = list_table();
    // Only the list mode gets a table frame and column head; the other modes write free text into
    // the rows.
    const out_list_s rows = out_list(out, {.table = mode == QP_LIST ? &table : nullptr});
    for (size_t i = 0; i < lif.pairs.size(); i++) {
        const rdma_qp_info_s& qp = lif.pairs[i];
        out_item(out, rows, [&] {
            switch (mode) {
                case QP_RAW:
                    rdma_queue_block_head(out, card, lif.lif);
                    rdma_qp_raw_fields(out, qp, lif.raws[i]);
                    out_textf(out, "\n");
                    break;
                case QP_DETAIL: rdma_qp_spec_fields(out, card, lif.lif, req.show_mac, qp); break;
                case QP_STATUS:
                    rdma_queue_block_head(out, card, lif.lif);
                    out_textf(out, "%-60s : %u\n", "Local queue pair id", qp.local_qp_id);
                    rdma_qp_status_fields(out, qp);
                    out_textf(out, "\n");
                    break;
                case QP_LIST: list_row(out, qp); break;
                default: break;
            }
        });
    }
    // The dashed line closes every mode except summary and detail.
    if (!req.summary && !req.detail) {
        out_textf(out, "%s\n\n", std::string(static_cast<size_t>(k_table_width), '-').c_str());
    }
    out_textf(out, "Number of queue pairs      : %u\n", lif.count);
    if (req.summary) {
        // These counts cover only pairs selected without ids, since an id list skips the counting.
        out_textf(out, "Number of CTS queue pairs  : %u\n", lif.cts);
        out_textf(out, "Number of data queue pairs : %u\n", lif.data);
    }
}
