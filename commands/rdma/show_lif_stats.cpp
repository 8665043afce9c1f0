#include "commands/rdma/show_lif_stats.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime/card_run.h"
#include "app/runtime/lif_cmd.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"
#include "sdk/lib/pal/pal.h"

using Cobalt::detail::Command;

// The names of a LIF's counters, in the card's order. The reserved ones are
// never shown.
const char* const g_lif_stats_str[] = {
    "Rx unicast bytes",          "Rx unicast packets",        "Rx multicast bytes",
    "Rx multicast packets",      "Rx broadcast bytes",        "Rx broadcast packets",
    "rsvd0",                     "rsvd1",                     "Rx unicast drop bytes",
    "Rx unicast drop packets",   "Rx multicast drop bytes",   "Rx multicast drop packets",
    "Rx broadcast drop bytes",   "Rx broadcast drop packets", "Rx DMA errors",
    "rsvd2",                     "Tx unicast bytes",          "Tx unicast packets",
    "Tx multicast bytes",        "Tx multicast packets",      "Tx broadcast bytes",
    "Tx broadcast packets",      "rsvd3",                     "rsvd4",
    "Tx unicast drop bytes",     "Tx unicast drop packets",   "Tx multicast drop bytes",
    "Tx multicast drop packets", "Tx broadcast drop bytes",   "Tx broadcast drop packets",
    "Tx DMA errors",             "rsvd5",                     "PTE entries used",
    "PTE entries free",
};
const size_t g_lif_stats_str_size = std::size(g_lif_stats_str);
static_assert(std::size(g_lif_stats_str) == LIF_COUNTERS);

namespace {

// A counter's name, its JSON key, and whether it is shown at all.
struct lif_counter_name_s {
    const char* label;
    std::string key;
    bool shown;
};

const std::vector<lif_counter_name_s>& lif_counter_names() {
    static const std::vector<lif_counter_name_s> names = [] {
        std::vector<lif_counter_name_s> out;
        for (size_t i = 0; i < g_lif_stats_str_size; i++) {
            const std::string label = g_lif_stats_str[i];
            out.push_back({g_lif_stats_str[i], format_string_for_json(label),
                           label.find("rsvd") == std::string::npos});
        }
        return out;
    }();
    return names;
}

constexpr const char* k_counter_fmt = "    %-40s : %s\n";

// The head of one LIF: in text its line and rule, in JSON its "spec".
void lif_stats_head(out_fields_s& out, const std::string& lif_uuid) {
    out_textf(out, "Lif : %s\n%s\n", lif_uuid.c_str(), std::string(60, '-').c_str());
    out_section(out, {.key = "spec"}, [&] { out_field(out, nullptr, "id", lif_uuid); });
}

void lif_stats_tail(out_fields_s& out) { out_textf(out, "\n%s\n", std::string(85, '-').c_str()); }

void lif_stats_fields(out_fields_s& out, const jvx_lif_stats_s& lif) {
    lif_stats_head(out, lif.lif_uuid);
    out_section(out, {.key = "statistics"}, [&] {
        const auto& names = lif_counter_names();
        for (size_t i = 0; i < LIF_COUNTERS; i++) {
            if (!names[i].shown) continue;
            out_field(out, names[i].label, names[i].key.c_str(), out_val_s::num(lif.counters[i]).quoted());
        }
    });
    lif_stats_tail(out);
}

// The requester's counters come first; the responder's are the rest.
void lif_rdma_stats_fields(out_fields_s& out, const lif_rdma_stats_s& lif) {
    lif_stats_head(out, lif.lif_uuid);
    const size_t split = std::min<size_t>(lif.counters.size(), LIF_RDMA_REQ_STATS);
    auto group = [&](const out_section_s& section, size_t from, size_t to) {
        out_section(out, section, [&] {
            for (size_t i = from; i < to; i++) {
                const auto& [name, value] = lif.counters[i];
                const std::string key = format_string_for_json(name);
                out_field(out, name.c_str(), key.c_str(), out_val_s::num(value).quoted());
            }
        });
    };
    group({.heading = "  Requester error/debug statistics:\n", .key = "requester_statistics"}, 0, split);
    if (lif.counters.size() > split) {
        group({.heading = "\n  Responder error/debug statistics:\n", .key = "responder_statistics"}, split,
              lif.counters.size());
    }
    lif_stats_tail(out);
}

void card_head(const card_s& card) { printf("NIC : %s (%s)\n\n", card.uuid.c_str(), card.bdf.c_str()); }

// A record the card answered with its other success status (11) is no LIF
// to show.
bool lif_stats_shown(const jvx_lif_stats_s& lif) { return lif.status == 0; }

void show_lif_stats_text(const show_lif_stats_ctxt_s& c) {
    out_fields_s out{.fmt = k_counter_fmt};
    if (c.rdma) {
        if (!c.lif_rdma_stats.empty()) card_head(c.card);
        for (const lif_rdma_stats_s& lif : c.lif_rdma_stats) lif_rdma_stats_fields(out, lif);
        fputs("\n", stdout);
        return;
    }
    if (c.lif_stats.empty()) return;
    bool head = false;
    for (const jvx_lif_stats_s& lif : c.lif_stats) {
        if (!lif_stats_shown(lif)) continue;
        if (!head) card_head(c.card);
        head = true;
        lif_stats_fields(out, lif);
    }
    fputs("\n", stdout);
}

void show_lif_stats_row(out_fields_s& out, const show_lif_stats_ctxt_s& c) {
    out_field(out, nullptr, "id", c.card.uuid);
    out_list_s lifs = out_list(out, {.key = "lif"});
    if (c.rdma) {
        for (const lif_rdma_stats_s& lif : c.lif_rdma_stats) {
            out_item(out, lifs, [&] { lif_rdma_stats_fields(out, lif); });
        }
        return;
    }
    for (const jvx_lif_stats_s& lif : c.lif_stats) {
        if (lif_stats_shown(lif)) out_item(out, lifs, [&] { lif_stats_fields(out, lif); });
    }
}

// Whether the command's selection is the one the inventory makes itself
// (every card, flags 0) and read every card afresh: no card named, none that
// could not be read, and none whose record a default-configuration replay
// may have changed since (its device_info dropped) or that was late. Then
// the inventory takes these cards and the host's cards are read once; in any
// other case it makes its own selection, with its own messages.
bool every_card_read(const ShowLifStatisticsCommand& cmd) {
    if (!cmd.lif.empty() || !cmd.card.empty() || !cmd.bdf.empty() || !cmd.failed_cards.empty()) return false;
    return std::all_of(cmd.cards.begin(), cmd.cards.end(), [](const card_s& c) { return c.device_info != nullptr; });
}

}  // namespace

void ShowLifStatisticsCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show logical interface (lif) statistics in json format"});
    // The RDMA counters live in the RDMA pipeline program's LIF area.
    if (sdk::lib::p4_program() == "tiven") {
        Command::AddFlag(this, &rdma, "rdma", {.usage = "Show logical interface (lif) rdma statistics"});
    }
}

int ShowLifStatisticsCommand::Run(const std::vector<std::string>& args) {
    std::shared_ptr<const std::vector<rdma_host_device_s>> devices;
    return card_view_run<show_lif_stats_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIFS},
        .checks =
            [&] {
                auto inventory = std::make_shared<std::vector<rdma_host_device_s>>();
                std::string error;
                const int32_t rc = every_card_read(*this) ? rdma_device_list_get(cards, inventory.get(), &error)
                                                          : rdma_device_list_get(inventory.get(), &error);
                if (rc != 0) {
                    fwrite(error.data(), 1, error.size(), stderr);
                    return -1;
                }
                devices = std::move(inventory);
                return 0;
            },
        .work = {.cb = show_lif_stats_cb,
                 .timeout_s = 10,
                 .fill =
                     [&](show_lif_stats_ctxt_s& c) {
                         c.lifs = lif_card_uuids(lif_map, c.card.uuid);
                         c.rdma = rdma;
                         c.devices = devices;
                     },
                 .bus_scan_shared = true},
        .errors = {.blank_before_first = true, .blank_after = true},
        .row = show_lif_stats_row,
        .text = show_lif_stats_text,
        // A card that gave no records at all adds nothing to the document;
        // with --rdma it still ends its (empty) text with a line feed.
        .skip =
            [this](const show_lif_stats_ctxt_s& c) {
                if (!json || !c.lif_stats.empty() || !c.lif_rdma_stats.empty()) return false;
                if (rdma) fputs("\n", stdout);
                return true;
            },
        .result_last_failed = true,
    });
}

void show_lif_stats_cb(show_lif_stats_ctxt_s& ctxt) {
    if (!ctxt.rdma) {
        jvx_lif_stats_get_req_s req{.handle = {ctxt.card.uuid, ctxt.card.bdf}, .lif_uuids = ctxt.lifs};
        jvx_lif_stats_get_rsp_s rsp;
        if (jvx_lif_stats_get(&req, &rsp) != JVX_STATUS_OK) {
            ctxt.error = rsp.error;
            ctxt.status = -1;
            return;
        }
        ctxt.status = 0;
        ctxt.lif_stats = std::move(rsp.lif_stats);
        return;
    }
    // Another card's LIF of the same UUID must not be read in this card's
    // memory.
    lif_rdma_stats_get_req_s req{.card = ctxt.card, .lif_uuids = ctxt.lifs, .devices = {}};
    if (ctxt.devices) {
        for (const rdma_host_device_s& dev : *ctxt.devices) {
            if (dev.card.uuid == ctxt.card.uuid && dev.card.bdf == ctxt.card.bdf) req.devices.push_back(dev);
        }
    }
    lif_rdma_stats_get_rsp_s rsp;
    lif_rdma_statistics_get(req, &rsp);
    if (rsp.status != 0) {
        ctxt.error = rsp.error;
        ctxt.status = rsp.status;
        return;
    }
    ctxt.status = 0;
    ctxt.lif_rdma_stats = std::move(rsp.lif_stats);
}
