/*
 * Answers the serdes eye view: the worker asks each port for its eye info and keeps at most eight
 * lane records per port, and the text printer or the JSON builder then lays out one card from that
 * same context. Run hands all three to card_view_run through serdes_view. Both outputs skip a port
 * that came back with no lanes.
 */
#include "commands/serdes/show_port_serdes_eye.h"

#include <algorithm>
#include <cstdio>

#include "app/runtime/runtime.h"
#include "commands/serdes/show_port_serdes.h"

void ShowPortSerdesEyeCmd::RegisterFlags() {
    register_port_uuid_flag(this);
    Cobalt::detail::Command::AddFlag(this, &json, "json",
                                     {.shorthand = "j", .usage = "Show port serdes eye info in json format"});
}

// The reply has room for eight lanes; a card that counts more is shown
// with the eight it sent.
void port_serdes_eye_info_cb(port_serdes_eye_info_ctxt_s& ctxt) {
    port_worker_each<serdes_eye_info_get_rsp_s>(ctxt, k_serdes_eye_info_get_msg, [&](uint32_t ifindex, const auto& rsp) {
        // A reply counting 3 keeps lanes 0 to 2.
        const size_t count = std::min<size_t>(rsp.count, PORT_SERDES_MAX_LANES);
        // The lanes are copied into the port's own vector, so the record stays valid after the
        // callback returns.
        ctxt.ports.push_back({ifindex, {rsp.lanes, rsp.lanes + count}});
    });
}

void print_serdes_eye_info(const port_serdes_eye_info_ctxt_s& ctxt) {
    if (ctxt.ports.empty()) return;
    printf("NIC  : %s (%s)\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
    for (const port_serdes_eye_info_s& p : ctxt.ports) {
        if (p.lanes.empty()) continue;
        printf("Port : %s (%s)\n", port_uuid_text(ctxt, p.ifindex).c_str(), port_ifindex_to_name(p.ifindex).c_str());
        for (size_t i = 0; i < p.lanes.size(); i++) {
            // Here the lane number is the record's position in the reply, counted from 0 for each
            // port.
            printf("  %-40s : %zu\n", "Lane", i);
            // The text shows six decimals.
            printf("  %-40s : %f\n\n", "Signal to noise ratio", p.lanes[i].snr);
        }
        print_separator(85, stdout);
    }
    fputs("\n", stdout);
}

void print_serdes_eye_info_json_format(out_fields_s& out, const port_serdes_eye_info_ctxt_s& ctxt) {
    out_field(out, nullptr, "id", ctxt.card.uuid);
    const out_list_s list = out_list(out, {.key = "port"});
    for (const port_serdes_eye_info_s& p : ctxt.ports) {
        if (p.lanes.empty()) continue;
        out_item(out, list, [&] {
            out_field(out, nullptr, "id", port_uuid_text(ctxt, p.ifindex));
            out_section(out, {.key = "serdes_eye_info"}, [&] {
                const out_list_s lanes = out_list(out, {.key = "lane"});
                for (size_t i = 0; i < p.lanes.size(); i++) {
                    out_item(out, lanes, [&] {
                        out_field(out, nullptr, "lane", out_val_s::num(i).quoted());
                        // "%.17g" keeps enough digits to read the same double back; like the lane
                        // number, the value is written as a quoted string.
                        out_field(out, nullptr, "signal_to_noise_ratio",
                                  out_val_s::real(p.lanes[i].snr, "%.17g").quoted());
                    });
                }
            });
        });
    }
}

int ShowPortSerdesEyeCmd::Run(const std::vector<std::string>& args) {
    return card_view_run(this, serdes_view(port_serdes_eye_info_cb, print_serdes_eye_info, print_serdes_eye_info_json_format));
}
