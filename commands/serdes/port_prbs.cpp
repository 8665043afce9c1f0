/*
 * Runs the PRBS exchanges for the status view and the three update commands through one shared
 * helper, then renders status results as text or JSON. Each worker only chooses the message,
 * pattern and BER timer that prbs_ports_ask sends. The helper opens the card channel, sends one
 * request per port and appends one port_prbs_info_s per reply to ctxt.ports. The printers read
 * that list afterwards and skip each port whose reply status is not 0.
 */
#include "commands/serdes/port_prbs.h"

#include <algorithm>
#include <cstdio>

#include "app/runtime/runtime.h"

namespace {

// ctxt.status is left untouched when the channel does not open; otherwise it ends 0, or -1 with
// ctxt.error holding the failure's text.
void prbs_ports_ask(port_prbs_cmd_ctxt_s& ctxt, const card_msg_def_s<port_prbs_req_s, port_prbs_rsp_s>& msg,
                    uint8_t pattern, uint32_t ber_timer, bool status_view) {
    card_ipc_channel_s ch;
    if (!port_channel_open(&ch, ctxt)) return;
    // Only the status view asks for the UUID prefix, because only its printers turn ifindexes into
    // port ids.
    if (status_view && port_uuid_prefix_get(&ch, ctxt.card, ctxt.port_uuid_prefix, &ctxt.error) < 0) {
        ctxt.status = -1;
        return;
    }
    ctxt.status = 0;
    // No port named: the firmware answers for ifindex 0 itself.
    const std::vector<uint32_t> ports = ctxt.ifindexes.empty() ? std::vector<uint32_t>{0} : ctxt.ifindexes;
    for (uint32_t ifindex : ports) {
        port_prbs_req_s req{};
        req.ifindex = ifindex;
        req.pattern = pattern;
        req.ber_timer = ber_timer;
        port_prbs_rsp_s rsp{};
        // The first failed exchange ends the card; the ports answered before it stay in
        // ctxt.ports.
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, msg, req, &rsp);
        if (!ctxt.error.empty()) {
            ctxt.status = -1;
            return;
        }
        port_prbs_info_s info;
        info.ifindex = ifindex;
        info.status = rsp.status;
        if (status_view) {
            // 0 stands for all eight lanes; a count above eight has no more slots.
            const uint32_t n = rsp.stats.lane_count;
            // E.g. a lane_count of 0 shows 8 lanes, 4 shows 4 and 12 is cut to 8, keeping the
            // printers within the stats arrays' slots.
            info.lane_count = n == 0 ? PORT_SERDES_MAX_LANES : std::min<uint32_t>(n, PORT_SERDES_MAX_LANES);
        }
        info.stats = rsp.stats;
        ctxt.ports.push_back(info);
    }
}

}  // namespace

void handle_port_prbs_status_cb(port_prbs_cmd_ctxt_s& ctxt) {
    prbs_ports_ask(ctxt, k_port_debug_prbs_status_get_msg, 0, 0, true);
}

void debug_update_port_prbs_generator_enable_cb(port_prbs_cmd_ctxt_s& ctxt) {
    // The generator takes no BER timer, so 0 is sent.
    prbs_ports_ask(ctxt, k_port_debug_prbs_generator_enable_msg, ctxt.pattern, 0, false);
}

void debug_update_port_prbs_checker_enable_cb(port_prbs_cmd_ctxt_s& ctxt) {
    // The checker enable sends the fixed PORT_PRBS_CHECKER_BER_TIMER, not ctxt.ber_timer.
    prbs_ports_ask(ctxt, k_port_debug_prbs_checker_enable_msg, ctxt.pattern, PORT_PRBS_CHECKER_BER_TIMER, false);
}

void debug_update_port_prbs_ber_timer_update_cb(port_prbs_cmd_ctxt_s& ctxt) {
    // Only the timer is meant here; the pattern goes out as 0.
    prbs_ports_ask(ctxt, k_port_debug_prbs_timer_update_msg, 0, ctxt.ber_timer, false);
}

// The tool is built for the ostrel family, whose ports keep no pre-FEC
// histogram worth showing: neither the text nor the JSON has one.
void print_port_prbs(const port_prbs_cmd_ctxt_s& ctxt) {
    // The card heading is printed once, before the first shown port; a card with no shown port
    // prints only the closing blank line.
    bool head = false;
    for (const port_prbs_info_s& p : ctxt.ports) {
        if (p.status != 0) continue;
        if (!head) printf("NIC : %s (%s)\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
        head = true;
        printf("%-30s : %s\n", "Id", port_uuid_text(ctxt, p.ifindex).c_str());
        printf("%-30s : 0x%x\n", "Ifindex", p.ifindex);
        print_separator(40, stdout);
        for (uint32_t i = 0; i < p.lane_count; i++) {
            printf("%-30s : %u\n", "Lane", i);
            printf("%-30s : %u\n", "CDR lock", p.stats.cdr_lock[i]);
            printf("%-30s : %u\n", "PRBS lock", p.stats.prbs_lock[i]);
            printf("%-30s : %lu\n", "PRBS error count", static_cast<unsigned long>(p.stats.err_count[i]));
            printf("%-30s : %.12e\n", "PRBS BER", p.stats.ber[i]);
            print_separator(40, stdout);
        }
    }
    fputs("\n", stdout);
}

void generate_port_prbs_json_output(out_fields_s& out, const port_prbs_cmd_ctxt_s& ctxt) {
    out_field(out, nullptr, "nic", ctxt.card.uuid);
    // "nic" is written for every card, but the list is created only when some port will fill it,
    // so no empty array appears.
    const bool any = std::any_of(ctxt.ports.begin(), ctxt.ports.end(), [](const auto& p) { return p.status == 0; });
    if (!any) return;
    const out_list_s lanes = out_list(out, {.key = "port_prbs_stats"});
    for (const port_prbs_info_s& p : ctxt.ports) {
        if (p.status != 0) continue;
        const std::string id = port_uuid_text(ctxt, p.ifindex);
        for (uint32_t i = 0; i < p.lane_count; i++) {
            out_item(out, lanes, [&] {
                out_field(out, nullptr, "id", id);
                out_field(out, nullptr, "ifindex", out_val_s::num(p.ifindex).quoted());
                out_field(out, nullptr, "lane", out_val_s::num(i).quoted());
                out_field(out, nullptr, "cdr_lock", out_val_s::boolean(p.stats.cdr_lock[i] != 0).quoted());
                out_field(out, nullptr, "prbs_lock", out_val_s::boolean(p.stats.prbs_lock[i] != 0).quoted());
                out_field(out, nullptr, "prbs_error_count", out_val_s::num(p.stats.err_count[i]).quoted());
                // %.17g keeps enough digits to give back the same double, unlike the text view's
                // %.12e.
                out_field(out, nullptr, "prbs_ber", out_val_s::real(p.stats.ber[i], "%.17g").quoted());
            });
        }
    }
}
