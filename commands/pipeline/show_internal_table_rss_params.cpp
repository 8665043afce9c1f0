/*
 * Shows each card's RSS parameters by index and direction. show_rss_params_info_cb walks the table
 * in two passes up to RSS_PARAMS_TABLE_LAST. The printer writes one row per entry, with the hash
 * key as one hex string. Run passes both, with the legend, to pipeline_table_deadline_run.
 */
#include "commands/pipeline/show_internal_table_rss_params.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"

namespace {

constexpr pipeline_table_desc_s k_rss_params_table{
    .msg = k_rss_params_table_get_msg, .paging = PIPELINE_PAGING_TWO_PASS, .bound = RSS_PARAMS_TABLE_LAST};

constexpr const char* k_legend =
    "Legend\n"
    "Dir       : Direction   I : Ingress   E : Egress\n"
    "Hash Type : RSS hash type bitmask\n"
    "            Bit 0 (1)  = IPv4\n"
    "            Bit 1 (2)  = IPv4-TCP\n"
    "            Bit 2 (4)  = IPv4-UDP\n"
    "            Bit 3 (8)  = IPv6\n"
    "            Bit 4 (16) = IPv6-TCP\n"
    "            Bit 5 (32) = IPv6-UDP\n"
    "Key       : RSS hash key (40 bytes, hex)\n\n";

// The fixed columns take 10+8+12+10 = 40, which leaves 80 for the 80-digit key.
constexpr int k_frame = 120;

}  // namespace

void ShowPipelineInternalTableRssParams::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

void show_rss_params_info_cb(rss_params_ctxt_s& ctxt) { pipeline_table_walk(ctxt, k_rss_params_table); }

std::string rss_params_key_text(const rss_params_entry_s& e) {
    std::string text;
    char hex[3];
    for (uint8_t b : e.key) {
        // Each byte becomes two lower-case digits, for example 0x0a gives "0a"; hex[3] holds the
        // two digits and the NUL.
        snprintf(hex, sizeof(hex), "%02x", b);
        text += hex;
    }
    return text;
}

void rss_params_table_print(const rss_params_ctxt_s& ctxt) {
    table_s table{.frame = k_frame,
                  .cols = {{"Index", -10}, {"Dir", -8}, {"Hash Type", -12}, {"App Type", -10}, {"Key", 0}}};
    table_header(table);
    for (const rss_params_entry_s& e : ctxt.entries) {
        // hash_type prints in decimal; the legend decodes it, for example 3 means IPv4 plus
        // IPv4-TCP.
        table_row(table, {std::to_string(e.index), e.dir ? "I" : "E", std::to_string(e.hash_type),
                          std::to_string(e.app_type), rss_params_key_text(e)});
    }
    print_separator(k_frame, stdout);
    // An extra blank line follows the frame.
    printf("\n");
}

int ShowPipelineInternalTableRssParams::Run(const std::vector<std::string>& args) {
    return pipeline_table_deadline_run<rss_params_ctxt_s, show_rss_params_info_cb>(this, k_legend,
                                                                                     rss_params_table_print);
}
