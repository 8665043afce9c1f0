/*
 * Shows each card's NACL table. show_nacl_info_cb walks the table in two passes, page by page, and
 * keeps the raw wire entries. The printer unpacks each entry into nacl_entry_s, reading the body
 * as the ingress or egress layout according to its direction. It then turns the action, nexthop
 * type and queue type codes into short text.
 */
#include "commands/pipeline/show_internal_table_nacl.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/runtime/card_flags.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"

namespace {

constexpr pipeline_table_desc_s k_nacl_table{
    .msg = k_nacl_table_get_msg, .paging = PIPELINE_PAGING_TWO_PASS, .bound = NACL_TABLE_LAST};

constexpr const char* k_legend =
    "Legend\n"
    "D   : Drop Action    R : Redirect Action\n"
    "Dir : NACL direction I : Ingress         E : Egress \n\n";

constexpr int k_frame = 160;

}  // namespace

void ShowPipelineInternalTableNacl::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

void show_nacl_info_cb(nacl_ctxt_s& ctxt) { pipeline_table_walk(ctxt, k_nacl_table); }

nacl_entry_s nacl_entry_unpack(const nacl_wire_entry_s& w) {
    // All fields start at 0, so those missing from the chosen body layout print as 0.
    nacl_entry_s e;
    e.index = w.index;
    e.action = w.action;
    e.dir = w.dir;
    // A nonzero dir means ingress, as the printer's Ingress/Egress column shows.
    if (w.dir != 0) {
        nacl_ingress_body_s b;
        // Copying the raw bytes into a local struct reads the body without depending on w.body's
        // alignment.
        memcpy(&b, w.body, sizeof(b));
        e.lif_id = b.lif_id;
        e.nh_type = b.nh_type;
        e.nh_id = b.nh_id;
        e.lif = b.lif;
        e.qtype = b.qtype;
        e.qid = b.qid;
    } else {
        nacl_egress_body_s b;
        memcpy(&b, w.body, sizeof(b));
        e.tm_port = b.tm_port;
        e.nh_type = b.nh_type;
        e.nh_id = b.nh_id;
    }
    return e;
}

const char* nacl_action_text(uint32_t action) {
    // A code of 1 prints D and 2 prints R; every other code prints "-".
    if (action == 1) return "D";
    if (action == 2) return "R";
    return "-";
}

const char* nacl_nh_type_text(uint8_t type) {
    static const char* const names[] = {"-", "LIF", "Tunnel", "Uplink", "ECMP", "Nexthop", "Mcast"};
    // For example, 3 prints Uplink; 0 and any code of 7 or more print "-".
    return type < std::size(names) ? names[type] : "-";
}

const char* nacl_qtype_text(uint8_t qtype) {
    static const char* const names[] = {"RXQ", "TXQ", "ADMINQ", "SQ", "RQ", "CQ", "EQ", "SVC"};
    // For example, 1 prints TXQ and codes of 8 or more print None. An egress row's qtype of 0
    // prints RXQ.
    return qtype < std::size(names) ? names[qtype] : "None";
}

void nacl_table_print(const nacl_ctxt_s& ctxt) {
    table_s table{.frame = k_frame,
                  .cols = {{"Index", -10},
                           {"Dir", -15},
                           {"LIF Id", -20},
                           {"TM Port", -10},
                           {"Action", -20},
                           {"Nexthop Type", -20},
                           {"Nexthop Id", -20},
                           {"LIF", -10},
                           {"Queue Type", -15},
                           {"Queue Id", -15}}};
    table_header(table);
    for (const nacl_wire_entry_s& w : ctxt.entries) {
        const nacl_entry_s e = nacl_entry_unpack(w);
        table_row(table, {std::to_string(e.index), e.dir ? "Ingress" : "Egress", std::to_string(e.lif_id),
                          std::to_string(e.tm_port), nacl_action_text(e.action), nacl_nh_type_text(e.nh_type),
                          std::to_string(e.nh_id), std::to_string(e.lif), nacl_qtype_text(e.qtype),
                          std::to_string(e.qid)});
        // A blank line follows each row.
        printf("\n");
    }
    print_separator(k_frame, stdout);
}

int ShowPipelineInternalTableNacl::Run(const std::vector<std::string>& args) {
    return pipeline_table_deadline_run<nacl_ctxt_s, show_nacl_info_cb>(this, k_legend, nacl_table_print);
}
