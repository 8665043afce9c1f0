/*
 * Implements the hidden show lif pcie view. Each card's worker, lif_pcie_relaxed_ordering_get_cb,
 * fills results with PCIe relaxed-ordering records for the card's LIFs. The run prints the read
 * and write states of the records with status 0, either as indented lines under a NIC line or as a
 * card object with a "lif" list. lif_pcie_fields writes one record for both outputs.
 */
#include "commands/rdma/show_lif_pcie.h"

#include <cstdio>

#include "api/jvx_util.h"
#include "app/runtime/card_run.h"
#include "app/runtime/lif_cmd.h"
#include "app/runtime/output.h"
#include "commands/rdma/lif_workers.h"

using Cobalt::detail::Command;

namespace {

// A record the card answered with its other success status (11) is no LIF
// to show.
bool lif_pcie_shown(const lif_pcie_ro_s& ro) { return ro.status == 0; }

void lif_pcie_fields(out_fields_s& out, const lif_pcie_ro_get_ctxt_s& c, const lif_pcie_ro_s& ro) {
    // Any nonzero byte counts as enabled. The capitalised word is the text form, and the lowercase
    // one goes with the JSON key.
    auto state = [&](const char* label, const char* key, uint8_t enabled) {
        out_field(out, label, key, enabled ? "Enabled" : "Disabled", enabled ? "enabled" : "disabled");
    };
    // The LIF UUID is rebuilt from the record's numeric id and the card's card_id.
    out_field(out, "Lif", "id", jvx_lif_uuid_from_id(ro.lif_id, c.card_id));
    out_section(out, {.key = "pcie"}, [&] {
        state("PCIE Read Relaxed Ordering", "read_relaxed_ordering", ro.read_relaxed_ordering);
        state("PCIE Write Relaxed Ordering", "write_relaxed_ordering", ro.write_relaxed_ordering);
    });
}

// No blank line between the LIFs of a card; one after them, also when the
// card's records were none to show.
void show_lif_pcie_text(const lif_pcie_ro_get_ctxt_s& c) {
    // Two spaces of indent and a 40-wide label, as in show lif's detail view.
    out_fields_s out{.fmt = "  %-40s : %s\n"};
    bool head = false;
    for (const lif_pcie_ro_s& ro : c.results) {
        if (!lif_pcie_shown(ro)) continue;
        if (!head) printf("NIC : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
        head = true;
        lif_pcie_fields(out, c, ro);
    }
    fputs("\n", stdout);
}

void show_lif_pcie_row(out_fields_s& out, const lif_pcie_ro_get_ctxt_s& c) {
    // The id and the "lif" list are written even when no record has status 0, which gives an empty
    // list.
    out_field(out, nullptr, "id", c.card.uuid);
    out_list_s lifs = out_list(out, {.key = "lif"});
    for (const lif_pcie_ro_s& ro : c.results) {
        if (lif_pcie_shown(ro)) out_item(out, lifs, [&] { lif_pcie_fields(out, c, ro); });
    }
}

}  // namespace

void ShowLifPcieCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show logical interface (lif) PCIE in json format"});
}

int ShowLifPcieCommand::Run(const std::vector<std::string>& args) {
    // skip drops only cards with no records at all. A card whose records all failed still gets its
    // closing line feed in text, and an object with an empty list in JSON.
    return card_view_run<lif_pcie_ro_get_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIFS},
        .work = {.cb = lif_pcie_relaxed_ordering_get_cb,
                 .timeout_s = 10,
                 .fill = [this](lif_pcie_ro_get_ctxt_s& c) { c.lif_uuids = lif_card_uuids(lif_map, c.card.uuid); }},
        .errors = {.blank_before_first = true, .blank_after = true},
        .row = show_lif_pcie_row,
        .text = show_lif_pcie_text,
        .skip = [](const lif_pcie_ro_get_ctxt_s& c) { return c.results.empty(); },
    });
}
