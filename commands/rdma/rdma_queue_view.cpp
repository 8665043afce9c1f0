/*
 * Prints a queue or a queue pair as text or as JSON. rdma_queue_fields writes the LIF header and
 * the type and id lines, then hands off to the per-type set-up or status printers through
 * conf_fields and status_fields. The queue-pair printers write a spec section and a nested status
 * section. rdma_queue_block_head writes its header to stdout only in text mode, bypassing the
 * field output.
 */
#include "commands/rdma/rdma_queue_view.h"

#include <cctype>
#include <iterator>
#include <string>

#include "base/text_field.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_qstate_print.h"

namespace {

// False for a type that has no set-up lines: the text then ends without
// its blank line.
bool conf_fields(out_fields_s& out, const rdma_qstate_s& q) {
    // Any type other than the four known ones prints nothing and returns false.
    switch (q.type) {
        case RDMA_QTYPE_ADMIN: rdma_aq_conf_fields(out, q.id, q.aq.conf); return true;
        case RDMA_QTYPE_SEND: rdma_sq_conf_fields(out, q.id, q.sq.conf); return true;
        case RDMA_QTYPE_RECV: rdma_rq_conf_fields(out, q.id, q.rq.conf); return true;
        case RDMA_QTYPE_COMPLETION: rdma_cq_conf_fields(out, q.id, q.cq.conf); return true;
        default: return false;
    }
}

// Send and receive status use no prefix here. An unknown type prints nothing.
void status_fields(out_fields_s& out, const rdma_qstate_s& q) {
    switch (q.type) {
        case RDMA_QTYPE_ADMIN: rdma_aq_status_fields(out, q.aq.status); break;
        case RDMA_QTYPE_SEND: rdma_sq_status_fields(out, q.sq.status, ""); break;
        case RDMA_QTYPE_RECV: rdma_rq_status_fields(out, q.rq.status, ""); break;
        case RDMA_QTYPE_COMPLETION: rdma_cq_status_fields(out, q.cq.status); break;
        default: break;
    }
}

}  // namespace

const char* rdma_service_type_to_str(uint8_t type) {
    static const char* const k_names[] = {"RC", "UC", "RD", "UD", "CNP", "XRC"};
    // Indexes the six names, and any value of 6 or more gives "UNK". For example, 5 gives "XRC"
    // and 6 gives "UNK".
    return type < std::size(k_names) ? k_names[type] : "UNK";
}

void rdma_queue_block_head(const out_fields_s& out, const card_s& card, const jvx_lif_info_s& lif, bool rule) {
    // JSON output has no header.
    if (!out_is_text(out)) return;
    std::string head;
    print_nic_lif_header(card, lif, head);
    if (rule) {
        // The rule is 105 dashes followed by a newline, under the header.
        head.append(105, '-');
        head.push_back('\n');
    }
    // Written straight to stdout, not through out.
    fwrite(head.data(), 1, head.size(), stdout);
}

void rdma_queue_fields(out_fields_s& out, const card_s& card, const jvx_lif_info_s& lif, bool status, bool summary,
                       const rdma_qstate_s& q) {
    if (out_is_text(out)) {
        // The summary prints no queue block.
        if (summary) return;
        rdma_queue_block_head(out, card, lif);
        // Type and id labels are padded to 58 characters.
        out_section(out, {.fmt = "%-58s : %s\n"}, [&] {
            out_field(out, "Queue type", nullptr, qtype_to_str(static_cast<uint8_t>(q.type)));
            out_field(out, "Queue id", nullptr, rdma_num(q.id));
        });
        // Status mode always ends with a blank line. Set-up mode ends with one only for a known
        // type.
        if (status) {
            status_fields(out, q);
        } else if (!conf_fields(out, q)) {
            return;
        }
        out_textf(out, "\n");
        return;
    }
    // JSON always writes both sections, whatever status holds.
    out_section(out, {.key = "spec"}, [&] { conf_fields(out, q); });
    out_section(out, {.key = "status"}, [&] { status_fields(out, q); });
}

void rdma_qp_spec_fields(out_fields_s& out, const card_s& card, const jvx_lif_info_s& lif, bool show_mac,
                         const rdma_qp_info_s& qp) {
    rdma_queue_block_head(out, card, lif);
    // Labels here are padded to 36 characters. Fields given a null key appear in text only.
    out_section(out, {.key = "spec", .fmt = "%-36s : %s\n"}, [&] {
        out_field(out, "Local queue pair id", "local_qp_id", rdma_num(qp.local_qp_id));
        out_field(out, out_label_if(show_mac, "Remote queue pair id"), "remote_qp_id", rdma_num(qp.remote_qp_id));
        // The service type appears only in JSON, lowercased. For example, "RC" becomes "rc" and an
        // unknown type becomes "unk".
        if (!out_is_text(out)) {
            std::string service = rdma_service_type_to_str(qp.service_type);
            for (char& c : service) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            out_field(out, nullptr, "service_type", service);
        }
        out_field(out, out_label_if(show_mac, "Source MAC address"), "source_mac_address", mac_to_str(qp.src_mac));
        out_field(out, out_label_if(show_mac, "Destination MAC address"), "destination_mac_address",
                  mac_to_str(qp.dst_mac));
        // The two queue states are text only, with no JSON key.
        out_field(out, "Send queue state", nullptr, qstate_to_str(qp.sq_status.state));
        out_field(out, "Receive queue state", nullptr, qstate_to_str(qp.rq_status.state));
        out_field(out, "Source IP address", "source_ip_address", ip_addr_to_str(qp.src_ip));
        out_field(out, "Destination IP address", "destination_ip_address", ip_addr_to_str(qp.dst_ip));
        out_field(out, "IP protocol", "ip_protocol", ip_proto_to_str(qp.ip_proto));
        out_field(out, "Source port", "source_port", rdma_num(qp.src_port));
        out_field(out, "Destination port", "destination_port", rdma_num(qp.dst_port));
        out_field(out, out_label_if(qp.vlan_pcp != 0, "VLAN priority"), "vlan_priority", rdma_num(qp.vlan_pcp));
        out_field(out, out_label_if(qp.dscp != 0, "DSCP or traffic class"), "dscp_or_traffic_class", rdma_num(qp.dscp));
        // ACK DSCP has no JSON key, so it appears only in text.
        out_field(out, out_label_if(qp.ack_dscp != 0, "ACK DSCP or traffic class"), nullptr, rdma_num(qp.ack_dscp));
    });
    out_textf(out, "\n");
}

void rdma_qp_status_fields(out_fields_s& out, const rdma_qp_info_s& qp) {
    // Nests the send and receive status under "status". In text, each status line is indented by
    // two spaces beneath its heading.
    out_section(out, {.key = "status"}, [&] {
        out_section(out, {.heading = "Send queue status :\n", .key = "send_queue"},
                    [&] { rdma_sq_status_fields(out, qp.sq_status, "  "); });
        out_section(out, {.heading = "Receive queue status :\n", .key = "receive_queue"},
                    [&] { rdma_rq_status_fields(out, qp.rq_status, "  "); });
    });
}
