/*
 * Shows the RSS indirection entries of every LIF on each card. show_rss_indir_info_cb walks the
 * table page by page with ABOVE_BOUND paging against RSS_INDIR_TABLE_LAST. Run uses
 * pipeline_table_fixed_run, not the deadline runner of the other table views.
 */
#include "commands/pipeline/show_internal_table_rss_indir.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/output.h"

namespace {

constexpr pipeline_table_desc_s k_rss_indir_table{
    .msg = k_rss_indir_table_get_msg, .paging = PIPELINE_PAGING_ABOVE_BOUND, .bound = RSS_INDIR_TABLE_LAST};

constexpr const char* k_legend =
    "Legend\n"
    "LIF Id    : Hardware LIF Identifier\n"
    "Indir Idx : RSS indirection table index within the LIF (0..127)\n"
    "Enable    : RSS indirection enabled   Y : Yes   N : No\n"
    "QID       : RSS queue ID\n\n";

// Sum of the column widths: 12+12+10+10 = 44.
constexpr int k_frame = 44;

}  // namespace

void ShowPipelineInternalTableRssIndir::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

void show_rss_indir_info_cb(rss_indir_ctxt_s& ctxt) { pipeline_table_walk(ctxt, k_rss_indir_table); }

void rss_indir_table_print(const rss_indir_ctxt_s& ctxt) {
    table_s table{.frame = k_frame, .cols = {{"LIF Id", -12}, {"Indir Idx", -12}, {"Enable", -10}, {"QID", -10}}};
    table_header(table);
    for (const rss_indir_entry_s e : ctxt.entries) {
        // A nonzero enable prints Y and zero prints N.
        table_row(table, {std::to_string(e.lif_id), std::to_string(e.indir_idx), e.enable ? "Y" : "N",
                          std::to_string(e.qid)});
    }
    // The closing rule is written directly: 44 dashes followed by two newlines.
    printf("%s\n\n", std::string(k_frame, '-').c_str());
}

int ShowPipelineInternalTableRssIndir::Run(const std::vector<std::string>& args) {
    return pipeline_table_fixed_run<rss_indir_ctxt_s, show_rss_indir_info_cb>(this, k_legend, rss_indir_table_print);
}
