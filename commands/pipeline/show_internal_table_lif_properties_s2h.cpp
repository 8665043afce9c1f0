/*
 * Shows each card's LIF properties switch-to-host table. show_lif_properties_s2h_info_cb runs
 * pipeline_table_walk with k_s2h_table, which pages in two passes up to
 * LIF_PROPERTIES_S2H_TABLE_LAST. Run passes that callback, the legend and the printer to
 * pipeline_table_deadline_run, which prints the legend and the table for each card.
 */
#include "commands/pipeline/show_internal_table_lif_properties_s2h.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"

namespace {

constexpr pipeline_table_desc_s k_s2h_table{.msg = k_lif_properties_s2h_table_get_msg,
                                            .paging = PIPELINE_PAGING_TWO_PASS,
                                            .bound = LIF_PROPERTIES_S2H_TABLE_LAST};

constexpr const char* k_legend =
    "Legend\n"
    "Dir : Direction   I : Ingress   E : Egress\n\n";

// Sum of the column widths: 10+5+10+15+15 = 55.
constexpr int k_frame = 55;

}  // namespace

void ShowPipelineInternalTableLifPropertiesS2H::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

void show_lif_properties_s2h_info_cb(lif_properties_s2h_ctxt_s& ctxt) { pipeline_table_walk(ctxt, k_s2h_table); }

void lif_properties_s2h_table_print(const lif_properties_s2h_ctxt_s& ctxt) {
    table_s table{.frame = k_frame,
                  .cols = {{"Index", -10}, {"Dir", -5}, {"Valid", -10}, {"Strip Vlan", -15}, {"Vlan Tunnel", -15}}};
    table_header(table);
    for (const lif_properties_s2h_entry_s e : ctxt.entries) {
        table_row(table, {std::to_string(e.index), e.dir ? "I" : "E", std::to_string(e.valid),
                          std::to_string(e.strip_vlan), std::to_string(e.vlan_tunnel)});
    }
    print_separator(k_frame, stdout);
}

int ShowPipelineInternalTableLifPropertiesS2H::Run(const std::vector<std::string>& args) {
    return pipeline_table_deadline_run<lif_properties_s2h_ctxt_s, show_lif_properties_s2h_info_cb>(
        this, k_legend, lif_properties_s2h_table_print);
}
