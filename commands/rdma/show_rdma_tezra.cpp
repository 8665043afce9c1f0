#include "commands/rdma/show_rdma_tezra.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/card_run.h"
#include "app/runtime/card_flags.h"
#include "base/text_field.h"
#include "commands/rdma/rdma_host.h"
#include "commands/rdma/rdma_tezra.h"

using Cobalt::detail::Command;

namespace {

// Checked before any card is selected: the warning about the card flags,
// which these views do not take (they find their cards from the
// telemetry), then the name filters.
constexpr Cobalt::FlagRule k_filter_rules[] = {
    Cobalt::Refused(k_card_flags, "WARN - Card UUID/BDF will be ignored\n").Warn().Stdout(),
    Cobalt::Exclusive("eth-device", "roce-device",
                      "ERROR - Cannot specify both \"--eth-device\" and \"--roce-device\"\n\n"),
};
// The flags the three views share, in their order, and their rules.
template <class X>
void register_tezra_flags(X* object) {
    Command::AddFlag(object, &object->input_json, "input-json",
                     {.shorthand = "i",
                      .usage = "Specify full path to the TEZRA telemetry json",
                      .value_name = "tezra-telemetry-path"});
    Command::AddFlag(object, &object->eth_device, "eth-device",
                     {.shorthand = "e",
                      .usage = "Specify eth devices as a comma separated list",
                      .value_name = "eth-device1, eth-device2, ..."});
    Command::AddFlag(object, &object->roce_device, "roce-device",
                     {.shorthand = "r",
                      .usage = "Specify roce devices as a comma separated list",
                      .value_name = "roce1, roce2, ..."});
    Command::AddFlagRules(object, k_filter_rules);
}

// Checked once the cards are selected; the message names the flag by the
// word users know it by.
constexpr Cobalt::FlagRule k_telemetry_rules[] = {
    Cobalt::Required("input-json", "ERROR - \"--telemetry\" flag is required\n").Help(),
};

constexpr const char* k_no_matches = "ERROR - No matches found for filter criteria specified\n\n";

// What the three views prepare before their workers, and give every card's
// worker to read.
struct tezra_prep_s {
    std::vector<std::string> eth_names;   // --eth-device; empty: any
    std::vector<std::string> roce_names;  // --roce-device; empty: any
    rdma_tezra_telemetry_ref telemetry;
    rdma_host_devices_ref matched;  // the host devices that pass both name filters
};

// The name filters.
template <class X>
void tezra_flags_read(X* cmd, tezra_prep_s* prep) {
    prep->eth_names = Cobalt::detail::SplitList(cmd->eth_device, Cobalt::ListBlanks::kDrop);
    prep->roce_names = Cobalt::detail::SplitList(cmd->roce_device, Cobalt::ListBlanks::kDrop);
}


bool name_passes(const std::vector<std::string>& filter, const std::string& name) {
    return filter.empty() || std::find(filter.begin(), filter.end(), name) != filter.end();
}

// After the selection: the telemetry file (a file that does not parse ends
// the process), then the host's RDMA devices that pass the name filters.
// 0 or -1.
template <class X>
int32_t tezra_telemetry_read(X* cmd, tezra_prep_s* prep) {
    if (Cobalt::detail::CheckFlags(cmd, k_telemetry_rules) != 0) return -1;
    const std::string& path = cmd->input_json;
    if (access(path.c_str(), R_OK) != 0) {
        fprintf(stderr, "ERROR - telemetry json %s doesnt exist or not accessible\n", path.c_str());
        return -1;
    }
    auto telemetry = std::make_shared<rdma_tezra_telemetry_s>();
    parse_tezra_telemetry_json(path.c_str(), telemetry.get());
    prep->telemetry = std::move(telemetry);

    std::vector<rdma_host_device_s> inventory;
    std::string error;
    if (rdma_device_list_get(&inventory, &error) < 0) {
        fputs(error.c_str(), stderr);
        return -1;
    }
    auto matched = std::make_shared<std::vector<rdma_host_device_s>>();
    for (rdma_host_device_s& dev : inventory) {
        if (name_passes(prep->eth_names, dev.eth_device) && name_passes(prep->roce_names, dev.roce_device)) {
            matched->push_back(std::move(dev));
        }
    }
    if (matched->empty()) {
        fputs("ERROR - No device found matching eth-device/roce-device names specified\n\n", stderr);
        return -1;
    }
    prep->matched = std::move(matched);
    return 0;
}

// The failed cards under "Card errors :" after one blank line; the result
// is the last failed card's status.
template <class Ctx>
int32_t tezra_card_errors(const std::vector<std::shared_ptr<Ctx>>& ctxts, card_report_s* rep) {
    *rep = card_error_pass(ctxts, {.blank_first = true,
                                   .blank_after_errors = true,
                                   .header = "Card errors :\n",
                                   .text_prefix = "  "});
    return card_result_last_failed(ctxts);
}

// The channel filter: each word converted as stoul converts it (leading
// digits count, the rest of the word is ignored), kept to its low 32 bits.
// 0 or -1.
int32_t channels_parse(const std::string& given, std::vector<uint32_t>* channels) {
    std::string text = given;
    std::erase(text, ' ');
    for (const std::string& word : Cobalt::detail::SplitList(text)) {
        try {
            channels->push_back(static_cast<uint32_t>(std::stoul(word)));
        } catch (const std::exception&) {
            fprintf(stderr, "ERROR - Failed to parse TEZRA channel from %s\n", text.c_str());
            return -1;
        }
    }
    return 0;
}

std::string padded(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// One device of a card: the device, then per channel its id and its queue
// pairs, a few on the first line and one per line from there on, under the
// queue-pair column.
void show_entry_print(const card_s& card, const rdma_tezra_show_entry_s& entry) {
    std::string out = padded(card.uuid + "/" + text_safe(entry.name), 48);
    bool first = true;
    for (const rdma_tezra_channel_qps_s& ch : entry.channel_qps) {
        if (!first) out.append(48, ' ');
        first = false;
        char id[16];
        snprintf(id, sizeof(id), "%-14d", static_cast<int32_t>(ch.id));
        out += id;
        std::string qps;
        for (uint32_t qp : ch.qp_ids) {
            if (!qps.empty()) {
                qps += ", ";
                if (qps.size() > 15) {
                    qps += '\n';
                    qps.append(62, ' ');
                }
            }
            qps += std::to_string(qp);
        }
        out += qps;
        out += '\n';
    }
    out += '\n';
    fwrite(out.data(), 1, out.size(), stdout);
}

int tezra_show_report(const std::vector<std::shared_ptr<rdma_tezra_show_ctxt_s>>& ctxts,
                      const std::vector<std::string>& failed_cards) {
    card_report_s rep;
    const int32_t result = tezra_card_errors(ctxts, &rep);
    bool shown = false;
    card_output_pass(ctxts, [&](const rdma_tezra_show_ctxt_s& c) {
        for (const rdma_tezra_show_entry_s& entry : c.entries) {
            if (!shown) printf("%-48s%-14s%-20s\n%s\n", "Device", "TEZRA channel", "QP id", std::string(82, '-').c_str());
            shown = true;
            show_entry_print(c.card, entry);
        }
    });
    if (ctxts.empty() || (!shown && rep.written == 0)) {
        fputs(k_no_matches, stderr);
        return -1;
    }
    return failed_cards.empty() ? result : -1;
}

int tezra_stats_report(const std::vector<std::shared_ptr<rdma_tezra_stats_ctxt_s>>& ctxts,
                       const std::vector<std::string>& failed_cards) {
    card_report_s rep;
    const int32_t result = tezra_card_errors(ctxts, &rep);
    if (ctxts.empty()) {
        fputs(k_no_matches, stderr);
        return -1;
    }
    // A failed LIF is reported; the command's result stays the cards'.
    int lif_result = 0;
    const card_report_s lifs = card_lif_error_pass(
        ctxts, {.blank_after_errors = true, .header = "Lif errors :\n", .header_on_stderr = true, .text_prefix = "  "},
        [](const rdma_tezra_stats_ctxt_s& c) { return c.lif_status; },
        [](const rdma_tezra_stats_ctxt_s& c) -> const auto& { return c.results; }, &lif_result);
    bool shown = false;
    card_output_pass(ctxts, [&](const rdma_tezra_stats_ctxt_s& c) {
        for (const rdma_tezra_stats_s& r : c.results) {
            rdma_tezra_stats_print(c.card, r);
            printf("\n");
            shown = true;
        }
    });
    if (!shown && lifs.written == 0) {
        fputs(k_no_matches, stderr);
        return -1;
    }
    return failed_cards.empty() ? result : -1;
}

}  // namespace

void ShowRDMATEZRACommand::RegisterFlags() {
    register_tezra_flags(this);
    Command::AddFlag(this, &channel, "channel",
                     {.shorthand = "c",
                      .usage = "Specify channel ids as a comma separated list",
                      .value_name = "channel-id1, channel-id2, ..."});
}

int ShowRDMATEZRACommand::Run(const std::vector<std::string>& args) {
    tezra_prep_s prep;
    tezra_flags_read(this, &prep);
    std::vector<uint32_t> channels;
    if (!channel.empty() && channels_parse(channel, &channels) != 0) return -1;
    return card_view_run<rdma_tezra_show_ctxt_s>(
        this, {
                  // Every card of the host: the telemetry names the devices, not the cards.
                  .selection = {.form = CARD_SELECT_RECORDS, .every_card = true},
                  .checks = [&] { return tezra_telemetry_read(this, &prep); },
                  .work = {.cb = rdma_tezra_show_cb,
                           .timeout_s = 60,
                           .fill =
                               [&](rdma_tezra_show_ctxt_s& c) {
                                   c.telemetry = prep.telemetry;
                                   c.devices = prep.matched;
                                   c.channels = channels;
                               }},
                  .report = [this](const auto& ctxts) { return tezra_show_report(ctxts, failed_cards); },
              });
}

void ShowRDMATEZRAStatisticsCommand::RegisterFlags() { register_tezra_flags(this); }

int ShowRDMATEZRAStatisticsCommand::Run(const std::vector<std::string>& args) {
    tezra_prep_s prep;
    tezra_flags_read(this, &prep);
    return card_view_run<rdma_tezra_stats_ctxt_s>(
        this, {
                  // Every card of the host: the telemetry names the devices, not the cards.
                  .selection = {.form = CARD_SELECT_RECORDS, .every_card = true},
                  .checks = [&] { return tezra_telemetry_read(this, &prep); },
                  .work = {.cb = rdma_tezra_stats_show_cb,
                           .timeout_s = 60,
                           .fill =
                               [&](rdma_tezra_stats_ctxt_s& c) {
                                   c.telemetry = prep.telemetry;
                                   c.devices = prep.matched;
                               }},
                  .report = [this](const auto& ctxts) { return tezra_stats_report(ctxts, failed_cards); },
              });
}

void ShowRDMATEZRAStatusCommand::RegisterFlags() { register_tezra_flags(this); }

int ShowRDMATEZRAStatusCommand::Run(const std::vector<std::string>& args) {
    tezra_prep_s prep;
    tezra_flags_read(this, &prep);
    return card_view_run<rdma_tezra_status_ctxt_s>(
        this, {
                  // Every card of the host: the telemetry names the devices, not the cards.
                  .selection = {.form = CARD_SELECT_RECORDS, .every_card = true},
                  .checks = [&] { return tezra_telemetry_read(this, &prep); },
                  .work = {.cb = rdma_tezra_status_cb,
                           .timeout_s = 60,
                           .fill =
                               [&](rdma_tezra_status_ctxt_s& c) {
                                   c.telemetry = prep.telemetry;
                                   c.devices = prep.matched;
                               }},
                  .report =
                      [](const auto& ctxts) {
                          card_report_s rep;
                          tezra_card_errors(ctxts, &rep);
                          fputs("ERROR - Not implemented\n\n", stderr);
                          return -1;
                      },
              });
}
