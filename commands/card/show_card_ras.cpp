/*
 * Serves two card views through card_view_run: a worker fills a per-card context from the card,
 * and a text printer or a row function writes it out. The block view's worker lists the blocks and
 * then fetches the card's type maps. The statistics view's worker fetches one error report by
 * handle and then the type maps. Each card's identifiers are named from the maps fetched with its
 * own data. Text output passes names through text_safe, while JSON holds them as the card gave
 * them.
 */
#include "commands/card/show_card_ras.h"

#include <cinttypes>
#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "base/text_field.h"

using Cobalt::detail::Command;

namespace {

// The 24-byte buffer holds "0x", 16 zero-padded hex digits and the NUL, so 42 becomes
// "0x000000000000002a"; text and JSON show handles the same way.
std::string hex_handle(uint64_t handle) {
    char text[24];
    snprintf(text, sizeof(text), "0x%016" PRIx64, handle);
    return text;
}

// A card's name of an identifier, fit for a terminal.
std::string shown_name(const ras_type_map_t& map, uint32_t id) { return text_safe(ras_type_name(map, id)); }

}  // namespace

// --- block ---

void ShowRasBlocksCommand::RegisterFlags() {
    // The only flags are the card flags inherited from show card; Run sets json_always itself.
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show output in JSON format"});
}

// The maps are fetched only if enumeration succeeded, so status and error describe the first step
// that failed.
void tarvok_ras_blocks_show_cb(ras_blocks_show_ctxt_s& ctxt) {
    ctxt.status = ras_enumerate_blocks(ctxt.card, &ctxt.blocks, &ctxt.error);
    if (ctxt.status == 0) ctxt.status = ras_fetch_type_maps(ctxt.card, &ctxt.type_maps, &ctxt.error);
}

namespace {

// Method ids 1 to 7 whose bit is set, in order: the methods a listing shows.
template <class F>
void ras_methods_each(const ras_ipc_sub_block_desc_s& sub, F&& f) {
    // The count starts at 1, so bit 0 of inject_methods is never shown. For example, bits 0b1010
    // call f(1) and then f(3).
    for (uint32_t id = 1; id < RAS_METHODS_MAX; id++) {
        if (sub.inject_methods & (1u << id)) f(id);
    }
}

// Prints one header per card and one line per block, then an indented line per sub-block with its
// method names.
void ras_blocks_text(const ras_blocks_show_ctxt_s& c) {
    printf("NIC %s (%s):\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    for (const auto& block : c.blocks) {
        printf("  Block: %-32s  type=%-10s  handle=0x%016" PRIx64 "\n", text_safe(ras_name(block.name)).c_str(),
               shown_name(c.type_maps.block_type_names, block.type).c_str(), block.handle);
        for (const auto& sub : block.sub_blocks) {
            std::string methods;
            ras_methods_each(sub, [&](uint32_t id) {
                // The space goes only between names, so a sub-block with no methods prints nothing
                // after "methods:".
                if (!methods.empty()) methods += ' ';
                methods += shown_name(c.type_maps.method_names, id);
            });
            printf("    %-32s  handle=0x%016" PRIx64 "  target=%-10s  methods: %s\n",
                   text_safe(ras_name(sub.name)).c_str(), sub.handle,
                   shown_name(c.type_maps.target_type_names, sub.target_type).c_str(), methods.c_str());
        }
    }
}

// Writes one injection method as a JSON item: its name, then the argument its kind takes. An
// address range appears only when min, max or align is nonzero, and align only when it is set. An
// error-type list holds only the entries that have a name.
void ras_method_json(out_fields_s& out, const ras_blocks_show_ctxt_s& c, const ras_ipc_sub_block_desc_s& sub,
                     uint32_t id) {
    out_field(out, nullptr, "method", ras_type_name(c.type_maps.method_names, id));
    const ras_method_params_s& p = sub.method_params[id];
    if (sub.method_arg_kind[id] == RAS_ARG_ADDRESS && (p.min || p.max || p.align)) {
        out_section(out, {.key = "address"}, [&] {
            out_field(out, nullptr, "min", std::to_string(p.min));
            out_field(out, nullptr, "max", std::to_string(p.max));
            if (p.align) out_field(out, nullptr, "align", std::to_string(p.align));
        });
    } else if (sub.method_arg_kind[id] == RAS_ARG_ERROR_TYPE) {
        out_list_s types = out_list(out, {.key = "error_type"});
        // Caps the card's count at RAS_ERROR_TYPES_MAX, so a larger num_error_types reads only the
        // first RAS_ERROR_TYPES_MAX entries of error_types.
        const uint32_t n = sub.num_error_types < RAS_ERROR_TYPES_MAX ? sub.num_error_types : RAS_ERROR_TYPES_MAX;
        for (uint32_t i = 0; i < n; i++) {
            const std::string name = ras_name(sub.error_types[i].name);
            // Entries with an empty name are dropped and leave no item in the list.
            if (name.empty()) continue;
            out_item(out, types, [&] {
                out_field(out, nullptr, "name", name);
                out_field(out, nullptr, "id", std::to_string(sub.error_types[i].id));
            });
        }
    }
}

// The JSON form of one card: uuid, bdf, then blocks, each with its sub_blocks and their
// injection_methods. Names here are the card's own, without text_safe.
void ras_blocks_row(out_fields_s& out, const ras_blocks_show_ctxt_s& c) {
    out_field(out, nullptr, "uuid", c.card.uuid);
    out_field(out, nullptr, "bdf", c.card.bdf);
    out_list_s blocks = out_list(out, {.key = "blocks"});
    for (const auto& block : c.blocks) {
        out_item(out, blocks, [&] {
            out_field(out, nullptr, "handle", hex_handle(block.handle));
            out_field(out, nullptr, "name", ras_name(block.name));
            out_field(out, nullptr, "type", ras_type_name(c.type_maps.block_type_names, block.type));
            out_list_s subs = out_list(out, {.key = "sub_blocks"});
            for (const auto& sub : block.sub_blocks) {
                out_item(out, subs, [&] {
                    out_field(out, nullptr, "handle", hex_handle(sub.handle));
                    out_field(out, nullptr, "name", ras_name(sub.name));
                    out_field(out, nullptr, "target_type", ras_type_name(c.type_maps.target_type_names, sub.target_type));
                    // The one list its readers take as an array even when empty.
                    out_list_s methods = out_list(out, {.key = "injection_methods", .empty = JSON_EMPTY_LIST});
                    ras_methods_each(sub, [&](uint32_t id) {
                        out_item(out, methods, [&] { ras_method_json(out, c, sub, id); });
                    });
                });
            }
        });
    }
}

}  // namespace

// json_always lets --json print the document even when no card could be shown. The block view
// needs no selection or checks beyond the card flags.
int ShowRasBlocksCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<ras_blocks_show_ctxt_s>(this, {
        .work = {.cb = tarvok_ras_blocks_show_cb, .timeout_s = 10},
        .row = ras_blocks_row,
        .text = ras_blocks_text,
        .json_always = true,
        .json_line_after = false,
    });
}

// --- statistics ---

void ShowRasStatisticsCommand::RegisterFlags() {
    // The handle is taken as text so that hex or decimal can be parsed later. --block and
    // --sub-block name the sub-block instead, and k_ras_handle_rules governs how these flags
    // combine.
    Command::AddFlag(this, &handle_text, "handle",
                     {.usage = "Sub-block handle (hex or decimal)", .value_name = "hex-or-decimal"});
    Command::AddFlag(this, &block, "block", {.usage = "RAS block name", .value_name = "block-name"});
    Command::AddFlag(this, &sub_block, "sub-block",
                     {.shorthand = "s", .usage = "RAS sub-block name", .value_name = "sub-block-name"});
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show output in JSON format"});
    Command::AddFlagRules(this, k_ras_handle_rules);
}

// Clears the report first, so a card whose request fails keeps no figures from earlier.
void tarvok_ras_statistics_show_cb(ras_statistics_show_ctxt_s& ctxt) {
    ctxt.report = {};
    ras_get_error_report_rsp_s rsp{};
    // The report's channel is closed before the maps' opens: a card need
    // not serve two channels of one worker at once.
    ctxt.error = card_ipc_request(ctxt.card, k_ras_get_error_report_msg, ras_handle_req_s{ctxt.handle}, &rsp);
    if (!ctxt.error.empty()) {
        ctxt.status = -1;
        return;
    }
    // The report is kept before the maps are fetched, so a failure to fetch the maps leaves it
    // filled but sets a nonzero status.
    ctxt.report = rsp.report;
    ctxt.status = ras_fetch_type_maps(ctxt.card, &ctxt.type_maps, &ctxt.error);
}

namespace {

// The error types a report shows: ids 1 to 11 that the card names, but not
// those it calls "unknown".
template <class F>
void ras_error_rows_each(const ras_statistics_show_ctxt_s& c, F&& f) {
    // Skips ids that have no name in the maps or are named "unknown". A row counts as a syndrome
    // row when its name contains "parity" or "ecc", matched as exact lower-case substrings, so
    // "dram_ecc" qualifies and "ECC" does not.
    for (uint32_t id = 1; id < RAS_ERROR_COUNTS_MAX; id++) {
        auto name = c.type_maps.error_type_names.find(id);
        if (name == c.type_maps.error_type_names.end() || name->second == "unknown") continue;
        const bool syndrome =
            name->second.find("parity") != std::string::npos || name->second.find("ecc") != std::string::npos;
        f(name->second, c.report.error_counts[id], syndrome);
    }
}

// Prints the three totals, then one table row per shown error type. The Syndrome column is filled
// only on syndrome rows, as hex padded to at least 8 digits.
void ras_statistics_text(const ras_statistics_show_ctxt_s& c) {
    const ras_error_report_s& r = c.report;
    printf("NIC %s (%s):\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    printf("  Handle:            %s\n", hex_handle(r.handle).c_str());
    printf("  Total errors:      %" PRIu64 "\n", r.total_errors);
    printf("  Total corrected:   %" PRIu64 "\n", r.total_corrected);
    printf("  Total uncorrected: %" PRIu64 "\n", r.total_uncorrected);
    printf("  %-16s  %8s  %9s  %11s  %s\n", "Type", "Count", "Corrected", "Uncorrected", "Syndrome");
    ras_error_rows_each(c, [](const std::string& name, const ras_error_count_s& e, bool syndrome) {
        const std::string shown = text_safe(name);
        if (syndrome) {
            printf("  %-16s  %8" PRIu64 "  %9" PRIu64 "  %11" PRIu64 "  0x%08" PRIx64 "\n", shown.c_str(), e.count,
                   e.corrected, e.uncorrected, e.syndrome);
        } else {
            printf("  %-16s  %8" PRIu64 "  %9" PRIu64 "  %11" PRIu64 "\n", shown.c_str(), e.count, e.corrected,
                   e.uncorrected);
        }
    });
}

// Counts are written as decimal strings. The syndrome is decimal here but hex in the text, and its
// key appears only on syndrome rows.
void ras_statistics_row(out_fields_s& out, const ras_statistics_show_ctxt_s& c) {
    const ras_error_report_s& r = c.report;
    out_field(out, nullptr, "uuid", c.card.uuid);
    out_field(out, nullptr, "bdf", c.card.bdf);
    out_field(out, nullptr, "handle", hex_handle(r.handle));
    out_field(out, nullptr, "total_errors", std::to_string(r.total_errors));
    out_field(out, nullptr, "total_corrected", std::to_string(r.total_corrected));
    out_field(out, nullptr, "total_uncorrected", std::to_string(r.total_uncorrected));
    out_list_s rows = out_list(out, {.key = "error_counts"});
    ras_error_rows_each(c, [&](const std::string& name, const ras_error_count_s& e, bool syndrome) {
        out_item(out, rows, [&] {
            out_field(out, nullptr, "type", name);
            out_field(out, nullptr, "count", std::to_string(e.count));
            out_field(out, nullptr, "corrected", std::to_string(e.corrected));
            out_field(out, nullptr, "uncorrected", std::to_string(e.uncorrected));
            if (syndrome) out_field(out, nullptr, "syndrome", std::to_string(e.syndrome));
        });
    });
}

}  // namespace

// The checks step turns --handle, or --block with --sub-block, into handle. fill then copies that
// one value into every card's context, so each card is asked about the same handle.
int ShowRasStatisticsCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<ras_statistics_show_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_RECORDS},
        .checks = [&] { return ras_handle_resolve(*this, handle_text, block, sub_block, &handle); },
        .work = {.cb = tarvok_ras_statistics_show_cb, .timeout_s = 10, .fill = [&](auto& c) { c.handle = handle; }},
        .row = ras_statistics_row,
        .text = ras_statistics_text,
        .json_always = true,
        .json_line_after = false,
    });
}
