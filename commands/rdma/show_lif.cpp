/*
 * Implements show lif and its queue-to-ud-pinning view. Each card's worker, show_lif_cb, fetches
 * LIF records: the whole list when no LIF was named, otherwise the named ones through jvx_lif_get.
 * The run then prints them as a table, as detail blocks or as JSON. show_lif_fields writes a LIF's
 * fields once, and the out_fields_s it is given decides whether they become a table row, formatted
 * lines or JSON keys. Records with a nonzero status stay in the context, but the text and JSON
 * writers skip them.
 */
#include "commands/rdma/show_lif.h"

#include <cstdio>

#include "api/jvx_util.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"
#include "base/text_field.h"
#include "commands/rdma/lif_workers.h"

using Cobalt::detail::Command;

void ShowLifCommand::RegisterFlags() {
    register_card_flags(this, {.nic_card = true});
    Command::AddPersistentFlag(this, &lif, "lif",
                               {.shorthand = "l",
                                .usage = "Specify lif UUIDs as comma separated list",
                                .value_name = "lif-uuid1, lif-uuid2, ..."});
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show logical interface (lif) information in json format"});
    Command::AddFlag(this, &detail, "detail",
                     {.shorthand = "d", .usage = "Show logical interface (lif) information in detail"});
}

// status is reset first, so only the list call's rc or a failed jvx_lif_get can leave it nonzero.
void show_lif_cb(show_lif_ctxt_s& ctxt) {
    ctxt.status = 0;
    if (ctxt.lif_uuids.empty()) {
        // A throwaway list context carries the card; its rc and err are the only way the list call
        // reports failure, so they are copied back.
        card_cmd_ctxt_s list{0, "", ctxt.card};
        card_lif_list_get(list, {}, &ctxt.lifs);
        if (list.rc != 0) {
            ctxt.error = list.err;
            ctxt.status = list.rc;
        }
        return;
    }
    jvx_lif_get_req_s req{{ctxt.card.uuid, ctxt.card.bdf}, ctxt.lif_uuids};
    jvx_lif_get_rsp_s rsp;
    // The API's error text is kept, but the status becomes -1 rather than the API's own code.
    if (jvx_lif_get(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.error = rsp.error;
        ctxt.status = -1;
        return;
    }
    ctxt.lifs = std::move(rsp.lifs);
}

namespace {

// A record the card answered with its other success status (11) is kept by
// the API, but is no LIF to show.
bool lif_shown(const jvx_lif_info_s& lif) { return lif.status == 0; }

// Any type code outside these six prints "unknown" instead of failing.
const char* lif_type_label(uint32_t type) {
    switch (type) {
        case LIF_TYPE_HOST: return "host";
        case LIF_TYPE_HOST_MGMT: return "host-mgmt";
        case LIF_TYPE_OOB: return "oob";
        case LIF_TYPE_INT_MGMT: return "int-mgmt";
        case LIF_TYPE_INBAND_MGMT: return "inband-mgmt";
        case LIF_TYPE_DATAPATH: return "datapath";
        default: return "unknown";
    }
}

const char* lif_state_label(uint32_t state) {
    switch (state) {
        case LIF_STATE_UP: return "up";
        case LIF_STATE_DOWN: return "down";
        default: return "unknown";
    }
}

std::string lif_mac_text(const uint8_t mac[6]) {
    // Six two-digit hex bytes and five colons make 17 characters, plus the terminator: 18.
    char text[18];
    snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// The fields of one LIF, for the table row, the detail block and the JSON
// object alike.
void show_lif_fields(out_fields_s& out, const jvx_lif_info_s& lif) {
    const jvx_lif_desc_s& d = lif.desc;
    const std::string name = jvx_text_field(d.name);
    out_section(out, {.heading = "Spec:\n", .key = "spec"}, [&] {
        out_field(out, "Lif", "id", jvx_uuid_to_str(d.uuid));
        out_field(out, "MAC address", "mac_address", lif_mac_text(d.mac_address));
        out_field(out, "Type", "type", lif_type_label(d.type));
        // A LIF shows its VF id or its PF id, never both, so its JSON spec holds exactly one of
        // vf_id and pf_id.
        if (d.is_vf) {
            out_field(out, "VF id", "vf_id", out_val_s::num(d.vf_id).quoted());
        } else {
            out_field(out, "PF id", "pf_id", out_val_s::num(d.pf_id).quoted());
        }
        out_field(out, "Admin state", "admin_state", lif_state_label(d.admin_state));
        // An RDMA MTU of 0 prints "-" instead of a number.
        out_field(out, "RDMA MTU", "rdma_mtu", lif.rdma_mtu ? out_val_s::num(lif.rdma_mtu).quoted() : out_val_s("-"));
    });
    out_section(out, {.heading = "Status:\n", .key = "status"}, [&] {
        out_field(out, "H/w id", "hw_id", out_val_s::num(d.hw_id).quoted());
        out_field(out, "Name", "name", name);
        out_field(out, "Operational status", "oper_state", lif_state_label(d.oper_state));
        // These two pass no JSON key, the mirror of show_lif_row's id, which passes no label.
        out_field(out, "PTE usage", nullptr, out_val_s::num(d.pte_used));
        out_field(out, "PTE free", nullptr, out_val_s::num(d.pte_free));
    });
}

const char* show_lif_table_head() {
    // Built once, on the first call. It has two lines: the column labels, and a second line that
    // puts "State" under Oper and Admin.
    static const std::string head = [] {
        char lines[256];
        const char* fmt = "%-40s%-12s%-20s%-16s%-6s%-6s%-10s\n";
        // The widths 40+12+20+16+6+6+10 add up to 110, so each line is 111 characters with its
        // line feed. Both lines fit in 256, and n places the second line right after the first.
        int n = snprintf(lines, sizeof(lines), fmt, "ID", "Name", "MAC Address", "Type", "Oper", "Admin", "RDMA MTU");
        snprintf(lines + n, sizeof(lines) - n, fmt, "", "", "", "", "State", "State", "");
        return std::string(lines);
    }();
    return head.c_str();
}

// One card's LIFs as a table, or with detail as a block per LIF.
void show_lif_text(const show_lif_ctxt_s& ctxt, bool detail) {
    // The frame of 110 is the sum of these column widths, as in show_lif_table_head.
    table_s table{.frame = 110,
                  .cols = {{"ID", -40, -40, "Lif"},
                           {"Name", -12},
                           {"MAC Address", -20, -20, "MAC address"},
                           {"Type", -16},
                           {"Oper", -6, -6, "Operational status"},
                           {"Admin", -6, -6, "Admin state"},
                           {"RDMA MTU", -10}},
                  .head = show_lif_table_head()};
    bool head = false;
    for (const jvx_lif_info_s& lif : ctxt.lifs) {
        if (!lif_shown(lif)) continue;
        // The NIC line comes only before the first shown LIF. A card whose records all have a
        // nonzero status prints just the closing line feed.
        if (!head) printf("NIC : %s (%s)\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
        head = true;
        out_fields_s out;
        if (detail) {
            out.fmt = "  %-40s : %s\n";
            show_lif_fields(out, lif);
            // In detail, each LIF's block ends with an 85-dash rule.
            fputs(std::string(85, '-').append("\n").c_str(), stdout);
        } else {
            out.table = &table;
            show_lif_fields(out, lif);
            out_row_print(out);
        }
    }
    fputs("\n", stdout);
}

// The card id and the "lif" list are written even when no record has status 0, which leaves the
// list empty.
void show_lif_row(out_fields_s& out, const show_lif_ctxt_s& ctxt) {
    out_field(out, nullptr, "id", ctxt.card.uuid);
    out_list_s list = out_list(out, {.key = "lif"});
    for (const jvx_lif_info_s& lif : ctxt.lifs) {
        if (lif_shown(lif)) out_item(out, list, [&] { show_lif_fields(out, lif); });
    }
}

// One table per card; a LIF's UUID on its first row only.
void lif_queue_to_ud_text(const lif_queue_to_ud_ctxt_s& c) {
    printf("NIC  : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    // The rows' columns are not the header's.
    table_s table{
        .frame = 100,
        .cols = {{"LIF-ID", -45}, {"Queue-type", -20, -15}, {"Queue", -20, -25}, {"UXDMA Instance", -20, -22}}};
    table_header(table);
    for (const lif_queue_ud_map_s& lif : c.rsp.lifs) {
        bool first = true;
        for (const queue_ud_pin_s& pin : lif.entries) {
            char range[32];
            // Two 32-bit ids of up to 10 digits each plus " - " need 23 bytes, within 32. For
            // example, 0 and 127 give "    0 -   127".
            snprintf(range, sizeof(range), "%5u - %5u", pin.first_qid, pin.last_qid);
            table_row(table, {first ? lif.lif_uuid : "", lif_queue_type_text(pin.qtype), range, lif_ud_text(pin.ud)});
            first = false;
        }
    }
    // The closing rule is 100 wide, matching the table's frame.
    print_separator(100, stdout);
    fputs("\n", stdout);
}

}  // namespace

const char* lif_queue_type_text(uint8_t qtype) {
    static const char* const names[LIF_PIN_QTYPES] = {"RXQ", "TXQ", "ADMINQ", "SQ", "RQ", "CQ", "EQ", "SVC"};
    // The array has LIF_PIN_QTYPES entries, so the bound check keeps the index inside it.
    return qtype < LIF_PIN_QTYPES ? names[qtype] : "None";
}

const char* lif_ud_text(uint8_t ud) {
    switch (ud) {
        case LIF_PIN_UD0: return "UD0";
        case LIF_PIN_UD1: return "UD1";
        default: return "SxDMA";
    }
}

int ShowLifCommand::Run(const std::vector<std::string>& args) {
    // The fill gives each worker only the --lif UUIDs that lif_map assigns to its card. skip
    // leaves out any card that returned no records at all. The text writer reads detail through
    // this.
    return card_view_run<show_lif_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIFS},
        .work = {.cb = show_lif_cb,
                 .timeout_s = 10,
                 .fill = [this](show_lif_ctxt_s& c) { c.lif_uuids = lif_card_uuids(lif_map, c.card.uuid); }},
        .errors = {.blank_before_first = true, .blank_after_errors = true},
        .row = show_lif_row,
        .text = [this](const show_lif_ctxt_s& c) { show_lif_text(c, detail); },
        .skip = [](const show_lif_ctxt_s& c) { return c.lifs.empty(); },
    });
}

int ShowLifInternalQueuetoUDMapCommand::Run(const std::vector<std::string>& args) {
    // Only a text writer is given, with no row writer. Card errors end with an extra line feed.
    return card_view_run<lif_queue_to_ud_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIFS},
        .work = {.cb = lif_queue_to_ud_mapping_get_cb,
                 .timeout_s = 10,
                 .fill = [this](lif_queue_to_ud_ctxt_s& c) { c.lif_uuids = lif_card_uuids(lif_map, c.card.uuid); }},
        .errors = {.blank_after = true, .error_tail = "\n"},
        .text = lif_queue_to_ud_text,
    });
}
