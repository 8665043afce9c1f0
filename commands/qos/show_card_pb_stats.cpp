#include "commands/qos/show_card_pb_stats.h"

#include <cstdio>

#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "commands/qos/pb_report.h"

using Cobalt::detail::Command;

namespace {

struct pb_drop_label_s {
    const char* text;
    const char* key;
};

// Words 4 to 26 of a port's debug statistics, in order.
constexpr pb_drop_label_s k_drop_labels[] = {
    {"Intrinsic drop", "intrinsic_drop"},
    {"Discarded", "discarded"},
    {"Admitted", "errored_packets_admitted"},
    {"Out of cells drop", "first_cell_exhausted"},
    {"Out of cells drop 2", "subsequent_cell_exhausted"},
    {"Out of credit drop", "out_of_cell_credits"},
    {"Truncation drop", "size_greater_than_mtu"},
    {"Port disabled drop", "port_disabled"},
    {"Copy to CPU tail drop", "copy_to_cpu_tail_drop"},
    {"SPAN tail drop", "span_packets_tail_dropped"},
    {"Minimum size violation drop", "minimum_size_violation"},
    {"Enqueue error drop", "enqueue_to_reserved_queue"},
    {"Invalid port drop", "destined_to_invalid_port"},
    {"Invalid output queue drop", "destined_to_invalid_output_queue"},
    {"CAP tail drop", "packet_capture_output_queue_full"},
    {"No destination drop", "no_destination"},
    {"No data drop", "no_data"},
    {"MNIC tail drop", "mnic_output_queue_full"},
    {"BMC tail drop", "bmc_port_output_queue_full"},
    {"MX tail drop", "mx_port_output_queue_full"},
    {"TM IQ range drop", "tm_input_queue_range_violation"},
    {"TM OQ range drop", "tm_output_queue_range_violation"},
    {"New cell count", "new_cell_count_limit_exceeded"},
};
constexpr size_t k_num_drops = sizeof(k_drop_labels) / sizeof(k_drop_labels[0]);
static_assert(k_num_drops == 23);

void card_header(const out_fields_s& out, const card_pb_ctxt_s& c) {
    out_textf(out, "NIC  : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
}

using pb_print_fn = void (*)(out_fields_s&, const card_pb_ctxt_s&);

// The worker's take of its child's result, with the view's text for a card
// whose child left none; then, with --json, the card's object: a card's runs
// to some 200 KB of text, and the runner's thread would make them one after
// another once the last card is in. The result is taken into a context made
// here, which only the object's printers read (the card and its record): the
// card's own context was in place before the later cards' children were
// forked, and every page of it a worker writes is copied first, each copy
// with the other processors told (the record alone is 14 pages).
template <const card_work_fork_s<card_pb_ctxt_s>& Fork, pb_print_fn Print, bool EmptyAsList, const char* Fallback>
void pb_take(card_pb_ctxt_s& c, card_fork_result_s& r) {
    std::unique_ptr<card_pb_ctxt_s> taken;
    if (c.json) {
        taken = std::make_unique<card_pb_ctxt_s>();
        taken->card = c.card;
        Fork.take(*taken, r);
        c.status = taken->status;
        c.error = std::move(taken->error);
    } else {
        Fork.take(c, r);
    }
    if (c.status != 0 && c.error.empty()) c.error = nic_msg_format(c.card, Fallback);
    if (taken && c.status == 0) c.json_text = out_card_json([&](out_fields_s& out) { Print(out, *taken); }, EmptyAsList);
}

// The card's text, or in JSON the object its worker made.
template <pb_print_fn Print>
void pb_row(out_fields_s& out, const card_pb_ctxt_s& c) {
    if (out_is_text(out)) return Print(out, c);
    out_card_written(out, c.json_text);
}

// What the three views share: the selection (checks after it), the workers,
// the failed cards' texts on stderr, then each card that succeeded as text,
// or its object (made by its worker) in the JSON document. EmptyAsList: the
// document's empty values become [] (only the main view does this).
template <const card_work_fork_s<card_pb_ctxt_s>& Fork, pb_print_fn Print, bool EmptyAsList, const char* Fallback,
          class X>
int pb_view_run(X* cmd, std::function<int32_t()> checks, std::function<void(card_pb_ctxt_s&)> fill) {
    const bool json = cmd->json;
    return card_view_run<card_pb_ctxt_s>(cmd, {
        .checks = std::move(checks),
        .work = {.fill =
                     [fill = std::move(fill), json](card_pb_ctxt_s& c) {
                         if (fill) fill(c);
                         c.json = json;
                     },
                 .fork = {.query = Fork.query, .opts = Fork.opts, .take = pb_take<Fork, Print, EmptyAsList, Fallback>}},
        .row = pb_row<Print>,
    });
}

constexpr char k_stats_failed[] = "ERROR - Failed to get packet buffer statistics\n";
constexpr char k_drops_failed[] = "ERROR - Failed to get packet buffer drop statistics\n";
constexpr char k_summary_failed[] = "ERROR - Failed to get PB statistics summary\n";

void summary_line(out_fields_s& out, const char* label, const char* key, uint64_t v) {
    out_field(out, label, key, out_val_s::num(v).quoted());
}

// Checked after the selection, whose messages come first.
constexpr char k_pf_only[] = "ERROR - \"ingress\" or \"egress\" are supported only when \"pf-statistics\" is specified\n";
constexpr Cobalt::FlagRule k_selected_rules[] = {
    Cobalt::Required("pf-statistics", k_pf_only).When("ingress"),
    Cobalt::Required("pf-statistics", k_pf_only).When("egress"),
};

}  // namespace

// Every port has its table in text, and only its counters that are not 0;
// a port without any has "drop_statistics" empty in JSON.
void print_card_pb_drops(out_fields_s& out, const card_pb_ctxt_s& c) {
    out_field(out, nullptr, "id", c.card.uuid);
    card_header(out, c);
    const out_list_s ports = out_list(out, {.key = "packet_buffer_drop_statistics"});
    for (uint32_t i = 0; i < c.stats.count; i++) {
        const asic_pb_port_stats_s& p = c.stats.ports[i];
        const uint32_t* drops = p.debug.cnt;
        out_item(out, ports, [&] {
            const std::string name = pb_port_name(p.port_type, p.tm_port);
            out_field(out, nullptr, "id", name);
            if (out_is_text(out)) {
                printf("Port : %s\n", name.c_str());
                table_s head{.frame = 70, .cols = {{"Reason", -50}, {"Drop Count", -12}}};
                table_header(head);
            }
            bool any = false;
            for (size_t k = 0; k < k_num_drops; k++) any = any || drops[k] != 0;
            if (!any) out_field(out, nullptr, "drop_statistics", "");
            out_section(out, {.key = any ? "drop_statistics" : nullptr, .fmt = "%-50s%-12s\n"}, [&] {
                for (size_t k = 0; k < k_num_drops; k++) {
                    if (drops[k] != 0) {
                        out_field(out, k_drop_labels[k].text, k_drop_labels[k].key, out_val_s::num(drops[k]).quoted());
                    }
                }
            });
            out_textf(out, "\n");
        });
    }
}

void print_card_pb_summary(out_fields_s& out, const card_pb_ctxt_s& c) {
    const sdk::qos::tm_debug_stats_summary_s& s = c.summary;
    const uint64_t in = s.uplink_in + s.pt_tx_in;
    const uint64_t out_total = s.uplink_out + s.pr_rx_out;
    const auto rule = [&] {
        if (out_is_text(out)) print_separator(70, stdout);
    };
    out_field(out, nullptr, "id", c.card.uuid);
    card_header(out, c);
    out_section(out, {.heading = "Packet Buffer Statistics Summary:\n", .key = "packet_buffer_statistics_summary",
                      .fmt = "%-50s%-20s\n"},
                [&] {
                    rule();
                    summary_line(out, "Total packets in from uplinks", "total_packets_in_from_uplinks", s.uplink_in);
                    summary_line(out, "Total packets in from DMA", "total_packets_in_from_dma", s.pt_tx_in);
                    summary_line(out, "Total packets out towards uplinks", "total_packets_out_towards_uplinks",
                                 s.uplink_out);
                    summary_line(out, "Total packets out towards DMA", "total_packets_out_towards_dma", s.pr_rx_out);
                    rule();
                    summary_line(out, "Total packets in", "total_packets_in", in);
                    summary_line(out, "Total packets out", "total_packets_out", out_total);
                    summary_line(out, "Difference (packets in - packets out)",
                                 "difference_between_packets_in_packets_out", in > out_total ? in - out_total : 0);
                    rule();
                    summary_line(out, "Total drops in PB", "total_drops_in_pb", s.pb_drops);
                    summary_line(out, "Total tail drops", "total_tail_drops", s.pf_drops);
                    summary_line(out, "Total drops in PRD", "total_drops_in_prd", s.prd_drops);
                    summary_line(out, "Total packet drops", "total_packet_drops", s.pb_drops + s.pf_drops + s.prd_drops);
                    rule();
                });
    out_textf(out, "\n");
}

void ShowCardPBStatsCommand::RegisterFlags() {
    Command::AddFlag(this, &input, "input", {.usage = "Show packet buffer input statistics"});
    Command::AddFlag(this, &output, "output", {.usage = "Show packet buffer output statistics"});
    Command::AddFlag(this, &occupancy, "occupancy",
                     {.usage = "Show packet buffer input queue occupancy, output queue depth"});
    Command::AddFlag(this, &port_monitor, "port-monitor", {.usage = "Show packet buffer input, output port monitor"});
    Command::AddFlag(this, &peak, "peak", {.usage = "Show packet buffer input queue peak occupancy"});
    Command::AddFlag(this, &pf_statistics, "pf-statistics", {.usage = "Show packet buffer PF statistics"});
    Command::AddFlag(this, &shared_pool, "shared-pool", {.usage = "Show packet buffer shared pool statistics"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show packet buffer statistics in json format"});
    Command::AddFlag(this, &all, "all", {.usage = "Show packet buffer input, output queue statistics"});
    Command::AddFlag(this, &ingress, "ingress", {.usage = "Show packet ingress buffer detailed PF statistics"});
    Command::AddFlag(this, &egress, "egress", {.usage = "Show packet egress buffer detailed PF statistics"});
}

int ShowCardPBStatsCommand::Run(const std::vector<std::string>& args) {
    // The options are looked at after the selection, whose messages come first.
    auto checks = [this]() -> int32_t {
        if (Cobalt::detail::CheckFlags(this, k_selected_rules) != 0) return -1;
        if (all) {
            peak = input = output = pf_statistics = occupancy = shared_pool = port_monitor = true;
        } else if ((input || output) && !(occupancy || peak || port_monitor)) {
            occupancy = peak = port_monitor = true;
        } else if (!input && !output && (occupancy || peak || port_monitor)) {
            input = output = true;
        }
        return 0;
    };
    return pb_view_run<k_card_pb_stats_fork, print_card_pb_stats, true, k_stats_failed>(
        this, checks,
        [&](card_pb_ctxt_s& c) {
            c.peak = peak;
            c.input = input;
            c.output = output;
            c.pf_statistics = pf_statistics;
            c.occupancy = occupancy;
            c.shared_pool = shared_pool;
            c.port_monitor = port_monitor;
            c.egress = egress;
            c.ingress = ingress;
        });
}

void ShowCardPBStatsDropCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show packet buffer drop statistics in json format"});
}

int ShowCardPBStatsDropCommand::Run(const std::vector<std::string>& args) {
    return pb_view_run<k_card_pb_stats_fork, print_card_pb_drops, false, k_drops_failed>(this, nullptr, nullptr);
}

void ShowCardPBStatsSummaryCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show packet buffer stats summary in json format"});
}

int ShowCardPBStatsSummaryCommand::Run(const std::vector<std::string>& args) {
    return pb_view_run<k_card_pb_summary_fork, print_card_pb_summary, false, k_summary_failed>(this, nullptr, nullptr);
}
