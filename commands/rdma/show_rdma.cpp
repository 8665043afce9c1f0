/*
 * Implements the show rdma group and its statistics view. Each card's worker, rdma_stats_show_cb,
 * fills the card's RDMA_GLOBAL_STATS_COUNT counters. They print as a Name/Count table per card or
 * as a JSON object per card. Card errors come first, under a "Card errors :" header.
 */
#include "commands/rdma/show_rdma.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "commands/rdma/rdma_global_stats.h"

using Cobalt::detail::Command;

void ShowRDMACommand::RegisterFlags() { register_card_flags(this); }

void ShowRDMAStatisticsCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Display RDMA statistics in json format"});
}

namespace {

void rdma_stats_text(const rdma_global_stats_ctxt_s& c) {
    const std::string rule(60, '-');
    printf("NIC : %s (%s)\n\n", text_safe(c.card.uuid).c_str(), text_safe(c.card.bdf).c_str());
    printf("%s\n%-40s%-20s\n%s\n", rule.c_str(), "Name", "Count", rule.c_str());
    for (size_t k = 0; k < RDMA_GLOBAL_STATS_COUNT; k++) {
        // Text skips zero counters. JSON writes every counter.
        if (c.counters[k] != 0) {
            // The cast matches %llu whatever the counter's own type.
            printf("%-40s%-20llu\n", k_rdma_global_stat_names[k].name, static_cast<unsigned long long>(c.counters[k]));
        }
    }
    fputs("\n", stdout);
}

void rdma_stats_row(out_fields_s& out, const rdma_global_stats_ctxt_s& c) {
    out_field(out, nullptr, "id", c.card.uuid);
    out_section(out, {.key = "rdma_statistics"}, [&] {
        for (size_t k = 0; k < RDMA_GLOBAL_STATS_COUNT; k++) {
            out_field(out, nullptr, k_rdma_global_stat_names[k].key, std::to_string(c.counters[k]));
        }
    });
}

}  // namespace

int ShowRDMAStatisticsCommand::Run(const std::vector<std::string>& args) {
    // Each worker gets 60 seconds. There is no LIF selection, so every selected card is read
    // whole.
    return card_view_run<rdma_global_stats_ctxt_s>(this, {
        .work = {.cb = rdma_stats_show_cb, .timeout_s = 60},
        .errors = {.blank_first = true, .blank_after_errors = true, .header = "Card errors :\n", .text_prefix = "  "},
        .row = rdma_stats_row,
        .text = rdma_stats_text,
    });
}
