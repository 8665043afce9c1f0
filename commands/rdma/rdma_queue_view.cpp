#include "commands/rdma/rdma_queue_view.h"

#include <cctype>
#include <charconv>
#include <iterator>
#include <string_view>

#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_qstate_print.h"
#include "commands/rdma/rdma_text.h"

namespace {

// The detail lines, prefix first (the views give none).
struct detail_lines_s {
    std::string& out;
    const char* prefix = "";

    void num(const char* label, uint32_t v) { rdma_line_append(out, "%s%-58s : %u\n", prefix, label, v); }
    void num_nz(const char* label, uint32_t v) {
        if (v) num(label, v);
    }
    void u64(const char* label, uint64_t v) { rdma_line_append(out, "%s%-58s : %lu\n", prefix, label, v); }
    void u64_nz(const char* label, uint64_t v) {
        if (v) u64(label, v);
    }
    void addr_nz(const char* label, uint64_t v) {
        if (v) rdma_line_append(out, "%s%-58s : 0x%lx\n", prefix, label, v);
    }
    void text(const char* label, const char* v) { rdma_line_append(out, "%s%-58s : %s\n", prefix, label, v); }
    void title(const char* label) { rdma_line_append(out, "%s%s : %s\n", prefix, label, ""); }
    void ring(const char* label, uint32_t v) { rdma_line_append(out, "%s  %-56s : %u\n", prefix, label, v); }
    void ring_pair(const char* label, uint32_t a, uint32_t b) {
        rdma_line_append(out, "%s  %-56s : %u/%u\n", prefix, label, a, b);
    }

    // What the send and receive queues share before their own lines.
    template <size_t N>
    void rings_head(uint64_t pd, uint32_t dst_qp, uint8_t total, uint8_t host, const rdma_ring_conf_s (&rings)[N]) {
        static_assert(N >= 4);
        u64("Protection domain", pd);
        num_nz("Destination queue pair", dst_qp);
        num_nz("Number of local rings", total);
        num_nz("Number of host rings", host);
        title("Queue ring spec");
        // The first four slots, whatever the ring counts.
        for (size_t r = 0; r < 4; r++) {
            ring("Ring id", rings[r].ring_id);
            ring("Class of service", rings[r].cos);
        }
    }
    void dcqcn(uint8_t cfg_id, const rdma_dcqcn_conf_s& conf) {
        if (!cfg_id) return;
        num("DCQCN profile id", cfg_id);
        print_dcqcn_conf(conf, out, prefix);
    }
};

// False for a type that has no set-up lines: the text then ends without
// its blank line.
bool conf_lines(detail_lines_s& l, const rdma_qstate_s& q) {
    switch (q.type) {
        case RDMA_QTYPE_ADMIN: {
            const rdma_aq_conf_s& s = q.aq.conf;
            l.num("Completion queue id", s.cq_id);
            l.num_nz("Work queue entry size", s.log_wqe_size);
            l.num_nz("Maximum number of work queue entries", s.log_num_wqes);
            l.num("Uplink port for no-drop class", s.uplink_num);
            if (s.debug) l.num("Debug", 1);
            return true;
        }
        case RDMA_QTYPE_SEND: {
            const rdma_sq_conf_s& s = q.sq.conf;
            l.rings_head(s.pd, s.dst_qp, s.total, s.host, s.rings);
            l.num_nz("Work queue entry size", s.log_wqe_size);
            l.num_nz("Maximum number of work queue entries", s.log_num_wqes);
            l.num_nz("Path payload MTU", s.log_pmtu);
            l.num_nz("Requester read queue size", s.log_rrq_size);
            l.num("Completion queue id", s.cq_id);
            l.text("Congestion control protocol", congestion_mgmt_type_to_str(s.congestion_mgmt_type));
            l.u64_nz("Maximum error retry count", s.err_retry_ctr);
            l.u64_nz("Maximum receiver-not-ready retry count", s.rnr_retry_ctr);
            l.dcqcn(s.dcqcn_cfg_id, s.dcqcn_conf);
            return true;
        }
        case RDMA_QTYPE_RECV: {
            const rdma_rq_conf_s& s = q.rq.conf;
            l.rings_head(s.pd, s.dst_qp, s.total, s.host, s.rings);
            l.num_nz("Work queue entry size", s.log_wqe_size);
            l.num_nz("Maximum number of work queue entries", s.log_num_wqes);
            l.num_nz("Path payload MTU", s.log_pmtu);
            l.num("Completion queue id", s.cq_id);
            l.text("Congestion control protocol", congestion_mgmt_type_to_str(s.congestion_mgmt_type));
            l.dcqcn(s.dcqcn_cfg_id, s.dcqcn_conf);
            return true;
        }
        case RDMA_QTYPE_COMPLETION: {
            const rdma_cq_conf_s& s = q.cq.conf;
            l.num("Event queue id", s.event_queue_id);
            l.num_nz("Work queue entry size", s.log_wqe_size);
            l.num_nz("Maximum number of work queue entries", s.log_num_wqes);
            l.num_nz("Number of local rings", s.total);
            l.num_nz("Number of host rings", s.host);
            if (s.wake_up_datapath_thread) l.text("Wake up datapath thread", "true");
            l.num_nz("Wake up lif id", s.wake_up_lif_id);
            if (s.wake_up_queue_type) l.text("Wake up queue type", qtype_to_str(s.wake_up_queue_type));
            l.num_nz("Wake up queue id", s.wake_up_queue_id);
            l.num_nz("Wake up ring id", s.wake_up_ring_id);
            return true;
        }
        default: return false;
    }
}

void status_lines(detail_lines_s& l, const rdma_qstate_s& q) {
    switch (q.type) {
        case RDMA_QTYPE_ADMIN:
            l.addr_nz("Queue base address", q.aq.status.phy_base_addr);
            l.num("Completion queue id", q.aq.status.cq_id);
            l.addr_nz("Completion queue address", q.aq.status.cqcb_addr);
            break;
        case RDMA_QTYPE_SEND: print_sq_state(q.sq.status, l.out, l.prefix); break;
        case RDMA_QTYPE_RECV: print_rq_state(q.rq.status, l.out, l.prefix); break;
        case RDMA_QTYPE_COMPLETION: {
            const rdma_cq_status_s& s = q.cq.status;
            l.title("Queue ring status");
            for (uint32_t r = 0; r < s.num_ring && r < RDMA_CQ_RINGS; r++) {
                l.ring_pair("Producer index/consumer index", s.ring_status[r].pi, s.ring_status[r].ci);
            }
            if (s.queue_full) l.text("Queue full", "true");
            break;
        }
        default: break;
    }
}

void put_num(json_obj_s* obj, std::string_view key, uint64_t v) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof(text), v).ptr;
    json_put(obj, key, std::string_view(text, static_cast<size_t>(end - text)));
}

}  // namespace

const char* rdma_service_type_to_str(uint8_t type) {
    static const char* const k_names[] = {"RC", "UC", "RD", "UD", "CNP", "XRC"};
    return type < std::size(k_names) ? k_names[type] : "UNK";
}

void print_rdma_queue_detail(const card_s& card, const jvx_lif_info_s& lif, const bool* status, const bool* summary,
                             const rdma_qstate_s& q, std::string& out) {
    if (*summary) return;
    print_nic_lif_header(card, lif, out);
    out.append(105, '-');
    out.push_back('\n');
    detail_lines_s l{out, ""};
    l.text("Queue type", qtype_to_str(static_cast<uint8_t>(q.type)));
    l.num("Queue id", q.id);
    if (*status) {
        status_lines(l, q);
    } else if (!conf_lines(l, q)) {
        return;
    }
    out.push_back('\n');
}

void print_qp_summary(const card_s& card, const jvx_lif_info_s& lif, const bool* show_mac, const rdma_qp_info_s& qp,
                      std::string& out) {
    print_nic_lif_header(card, lif, out);
    out.append(105, '-');
    out.push_back('\n');
    const auto num = [&out](const char* label, uint32_t v) { rdma_line_append(out, "%-36s : %u\n", label, v); };
    const auto text = [&out](const char* label, const char* v) { rdma_line_append(out, "%-36s : %s\n", label, v); };
    num("Local queue pair id", qp.local_qp_id);
    if (*show_mac) {
        num("Remote queue pair id", qp.remote_qp_id);
        text("Source MAC address", mac_to_str(qp.src_mac));
        text("Destination MAC address", mac_to_str(qp.dst_mac));
    }
    text("Send queue state", qstate_to_str(qp.sq_status.state));
    text("Receive queue state", qstate_to_str(qp.rq_status.state));
    text("Source IP address", ip_addr_to_str(qp.src_ip));
    text("Destination IP address", ip_addr_to_str(qp.dst_ip));
    text("IP protocol", ip_proto_to_str(qp.ip_proto));
    num("Source port", qp.src_port);
    num("Destination port", qp.dst_port);
    if (qp.vlan_pcp) num("VLAN priority", qp.vlan_pcp);
    if (qp.dscp) num("DSCP or traffic class", qp.dscp);
    if (qp.ack_dscp) num("ACK DSCP or traffic class", qp.ack_dscp);
    out.push_back('\n');
}

void generate_rdma_qp_json_output(const rdma_qp_info_s& qp, json_obj_s* node) {
    json_obj_s* conf = json_put_obj(node, "spec");
    put_num(conf, "local_qp_id", qp.local_qp_id);
    put_num(conf, "remote_qp_id", qp.remote_qp_id);
    std::string service = rdma_service_type_to_str(qp.service_type);
    for (char& c : service) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    json_put(conf, "service_type", service);
    json_put(conf, "source_mac_address", mac_to_str(qp.src_mac));
    json_put(conf, "destination_mac_address", mac_to_str(qp.dst_mac));
    json_put(conf, "source_ip_address", ip_addr_to_str(qp.src_ip));
    json_put(conf, "destination_ip_address", ip_addr_to_str(qp.dst_ip));
    json_put(conf, "ip_protocol", ip_proto_to_str(qp.ip_proto));
    put_num(conf, "source_port", qp.src_port);
    put_num(conf, "destination_port", qp.dst_port);
    put_num(conf, "vlan_priority", qp.vlan_pcp);
    put_num(conf, "dscp_or_traffic_class", qp.dscp);
    json_obj_s* status = json_put_obj(node, "status");
    generate_sq_status_json_output(qp.sq_status, json_put_obj(status, "send_queue"));
    generate_rq_status_json_output(qp.rq_status, json_put_obj(status, "receive_queue"));
}
