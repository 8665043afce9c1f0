/*
 * Serves three serdes lane views. Signal-detect and CDR-lock differ only in the message they send
 * and the words they print. They therefore share one worker, which stores each reply as a fixed
 * lane-flags record, and share one text layout and one JSON layout. Hw-config keeps every lane
 * slot of its reply and has its own printers. Each worker runs port_worker_each, whose callback
 * appends one record per answered port to ctxt.ports, so the printers see the ports in query
 * order.
 */
#include "commands/serdes/show_port_serdes_lanes.h"

#include <algorithm>
#include <cstdio>

#include "app/runtime/runtime.h"

namespace {

// The reply's lanes as the host keeps them: a card may claim more lanes than
// the reply has flags for, and only those eight are shown.
template <class Ctx>
void lane_flags_get(Ctx& ctxt, const card_msg_def_s<port_ifindex_req_s, port_serdes_lane_flags_rsp_s>& msg) {
    port_worker_each<port_serdes_lane_flags_rsp_s>(ctxt, msg, [&](uint32_t ifindex, const auto& rsp) {
        port_serdes_lane_flags_s rec;
        rec.ifindex = ifindex;
        rec.first_lane = rsp.first_lane;
        rec.lane_count = std::min<uint8_t>(rsp.lane_count, PORT_SERDES_MAX_LANES);
        // Every flag of the reply is copied, but the printers read only the first lane_count of
        // them.
        std::copy(std::begin(rsp.flags), std::end(rsp.flags), rec.flags);
        ctxt.ports.push_back(rec);
    });
}

// Unlike the hw-config and eye printers, this prints a port's heading and separator even when its
// lane_count is 0.
void lane_flags_print(const port_cmd_ctxt_s& c, const std::vector<port_serdes_lane_flags_s>& ports, const char* set,
                      const char* unset) {
    if (ports.empty()) return;
    printf("NIC : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    for (const port_serdes_lane_flags_s& p : ports) {
        printf("Port : %s (%s)\n", port_uuid_text(c, p.ifindex).c_str(), port_ifindex_to_name(p.ifindex).c_str());
        for (unsigned i = 0; i < p.lane_count; i++) {
            // Lanes are labelled by the chip's numbering: with first_lane 4 and lane_count 2, the
            // lines read "Lane 4" and "Lane 5".
            printf("  Lane %u : %s\n", p.first_lane + i, p.flags[i] ? set : unset);
        }
        print_separator(80, stdout);
    }
    fputs("\n", stdout);
}

void lane_flags_json(out_fields_s& out, const port_cmd_ctxt_s& c, const std::vector<port_serdes_lane_flags_s>& ports,
                     const char* key) {
    out_field(out, nullptr, "nic", c.card.uuid);
    const out_list_s list = out_list(out, {.key = "port"});
    for (const port_serdes_lane_flags_s& p : ports) {
        out_item(out, list, [&] {
            out_field(out, nullptr, "id", port_uuid_text(c, p.ifindex));
            // Only these two views put the ifindex in the JSON, as a quoted number.
            out_field(out, nullptr, "ifindex", out_val_s::num(p.ifindex).quoted());
            const out_list_s lanes = out_list(out, {.key = "lane"});
            for (unsigned i = 0; i < p.lane_count; i++) {
                out_item(out, lanes, [&] {
                    out_field(out, nullptr, "lane", out_val_s::num(p.first_lane + i).quoted());
                    // Any non-zero flag counts as true; the key is "detected" or "locked", chosen
                    // by the caller.
                    out_field(out, nullptr, key, out_val_s::boolean(p.flags[i] != 0).quoted());
                });
            }
        });
    }
}

}  // namespace

void port_serdes_signal_detect_get_cb(port_serdes_signal_detect_get_ctxt_s& ctxt) {
    lane_flags_get(ctxt, k_port_serdes_signal_detect_get_msg);
}

void port_serdes_cdr_lock_get_cb(port_serdes_cdr_lock_get_ctxt_s& ctxt) {
    lane_flags_get(ctxt, k_port_serdes_cdr_lock_get_msg);
}

void port_serdes_hw_config_get_cb(port_serdes_hw_config_get_ctxt_s& ctxt) {
    const auto keep = [&](uint32_t ifindex, const port_serdes_hw_config_get_rsp_s& rsp) {
        // All lane slots of the reply are kept, whatever the port's lane count, so the hw-config
        // output always lists every slot.
        ctxt.ports.push_back({ifindex, {std::begin(rsp.lanes), std::end(rsp.lanes)}});
    };
    port_worker_each<port_serdes_hw_config_get_rsp_s>(ctxt, k_port_serdes_hw_config_get_msg, keep);
}

void print_port_serdes_signal_detect(const port_serdes_signal_detect_get_ctxt_s& ctxt) {
    lane_flags_print(ctxt, ctxt.ports, "detected", "not-detected");
}

void print_port_serdes_cdr_lock(const port_serdes_cdr_lock_get_ctxt_s& ctxt) {
    lane_flags_print(ctxt, ctxt.ports, "locked", "not-locked");
}

void generate_port_serdes_signal_detect_json_format(out_fields_s& out, const port_serdes_signal_detect_get_ctxt_s& ctxt) {
    lane_flags_json(out, ctxt, ctxt.ports, "detected");
}

void generate_port_serdes_cdr_lock_json_format(out_fields_s& out, const port_serdes_cdr_lock_get_ctxt_s& ctxt) {
    lane_flags_json(out, ctxt, ctxt.ports, "locked");
}

// The text shows the words as the signed numbers the taps are; JSON keeps
// them as the card sent them.
void print_port_serdes_hw_config(const port_serdes_hw_config_get_ctxt_s& ctxt) {
    if (ctxt.ports.empty()) return;
    printf("NIC  : %s (%s)\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
    // The cast reads the 32-bit word as two's complement: 0xFFFFFFFE prints as -2 here, while the
    // JSON builder writes it as 4294967294.
    const auto s = [](uint32_t v) { return static_cast<int32_t>(v); };
    for (const port_serdes_hw_config_s& p : ctxt.ports) {
        if (p.lanes.empty()) continue;
        printf("Port : %s (%s)\n", port_uuid_text(ctxt, p.ifindex).c_str(), port_ifindex_to_name(p.ifindex).c_str());
        for (size_t k = 0; k < p.lanes.size(); k++) {
            const port_serdes_lane_hw_config_s& l = p.lanes[k];
            // Here k is the slot index in the reply, starting at 0 for each port, not the chip's
            // lane number.
            printf("Lane %zu\n", k);
            // The text order is main, post, pre1, pre2, pre3. The JSON order, pre3 down to post,
            // is different, so a change to one does not follow from the other.
            printf("   %-44s: %7d%6d%6d%6d%6d\n", "Tx FIR settings (main/post/pre1/pre2/pre3)", s(l.txfir_tx_eq_main),
                   s(l.txfir_tx_eq_post), s(l.txfir_tx_eq_pre1), s(l.txfir_tx_eq_pre2), s(l.txfir_tx_eq_pre3));
            printf("   %-44s: %6d%7d%6d\n", "Tx rate/width/pstate", s(l.tx_rate), s(l.tx_width), s(l.tx_pstate));
            printf("   %-44s: %6d%7d\n", "Tx/Rx polarity", s(l.tx_polarity), s(l.rx_polarity));
        }
        print_separator(85, stdout);
    }
    fputs("\n", stdout);
}

void generate_port_serdes_hw_config_json_format(out_fields_s& out, const port_serdes_hw_config_get_ctxt_s& ctxt) {
    out_field(out, nullptr, "id", ctxt.card.uuid);
    const out_list_s list = out_list(out, {.key = "port"});
    for (const port_serdes_hw_config_s& p : ctxt.ports) {
        if (p.lanes.empty()) continue;
        out_item(out, list, [&] {
            out_field(out, nullptr, "id", port_uuid_text(ctxt, p.ifindex));
            out_section(out, {.key = "hw_config"}, [&] {
                const out_list_s lanes = out_list(out, {.key = "lane"});
                for (size_t k = 0; k < p.lanes.size(); k++) {
                    const port_serdes_lane_hw_config_s& l = p.lanes[k];
                    out_item(out, lanes, [&] {
                        // Every value goes out as an unsigned decimal in quotes.
                        const auto u = [&](const char* key, uint32_t v) {
                            out_field(out, nullptr, key, out_val_s::num(v).quoted());
                        };
                        out_field(out, nullptr, "lane", out_val_s::num(k).quoted());
                        u("txfir_tx_eq_pre3", l.txfir_tx_eq_pre3);
                        u("txfir_tx_eq_pre2", l.txfir_tx_eq_pre2);
                        u("txfir_tx_eq_pre1", l.txfir_tx_eq_pre1);
                        u("txfir_tx_eq_main", l.txfir_tx_eq_main);
                        u("txfir_tx_eq_post", l.txfir_tx_eq_post);
                        u("tx_rate", l.tx_rate);
                        u("tx_width", l.tx_width);
                        u("tx_pstate", l.tx_pstate);
                        u("tx_polarity", l.tx_polarity);
                        u("rx_polarity", l.rx_polarity);
                    });
                }
            });
        });
    }
}
