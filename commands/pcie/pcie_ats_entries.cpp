#include "commands/pcie/pcie_ats_entries.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "base/card_prefix.h"
#include "commands/pcie/pcie_ats.h"

void ShowPcieATSEntryCmd::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show ATS entries in json format"});
}

namespace {

// The next page's start index is 16 bits wide.
constexpr uint32_t ATS_ENTRY_INDEX_END = 0x10000;

// The checks of one page; "" when its entries may be taken.
std::string ats_entry_page_check(const card_s& card, const ats_entry_get_rsp_s& rsp, uint32_t start) {
    if (rsp.count > ATS_ENTRY_MAX_PER_MSG) {
        return nic_msg_format(card, "ERROR - ATS entry count " + std::to_string(rsp.count) +
                                        "exceeded maximum supported " + std::to_string(ATS_ENTRY_MAX_PER_MSG) +
                                        " per message\n");
    }
    if (!(rsp.flags & ATS_ENTRY_GET_MORE)) return "";
    // A card that says more follow but sends none would be asked for the same
    // page until the deadline; one whose index would wrap would be asked for
    // its first page again.
    if (rsp.count == 0) {
        return nic_msg_format(card, "ERROR - ATS entry page at index " + std::to_string(start) +
                                        " has no entries but more are flagged\n");
    }
    if (start + rsp.count >= ATS_ENTRY_INDEX_END) {
        return nic_msg_format(card, "ERROR - ATS entries flagged beyond maximum supported index " +
                                        std::to_string(ATS_ENTRY_INDEX_END - 1) + "\n");
    }
    return "";
}

// The rows of a card's table: address and length in hexadecimal, each
// left-aligned in 32 columns (hexadecimal needs no escape).
std::string ats_entry_table_text(const std::vector<ats_entry_s>& entries) {
    constexpr size_t k_col = 32;
    std::string text(entries.size() * (2 * k_col + 1), ' ');
    char* p = text.data();
    const auto cell = [&p](uint64_t v) {
        p[0] = '0';
        p[1] = 'x';
        std::to_chars(p + 2, p + k_col, v, 16);
        p += k_col;
    };
    for (const ats_entry_s& e : entries) {
        cell(e.address);
        cell(e.length);
        *p++ = '\n';
    }
    return text;
}

}  // namespace

void pcie_ats_entry_get_cb(pcie_ats_entry_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    ctxt.error = pcie_ipc_open(&ch, ctxt.card, true);
    if (!ctxt.error.empty()) {
        ctxt.status = -1;
        return;
    }
    ctxt.status = 0;
    uint32_t start = 0;
    for (bool more = true; more;) {
        ats_entry_get_rsp_s rsp{};
        const ats_entry_get_req_s req{static_cast<uint16_t>(start)};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_ats_entry_get_msg, req, &rsp);
        if (ctxt.error.empty()) ctxt.error = ats_entry_page_check(ctxt.card, rsp, start);
        if (!ctxt.error.empty()) {
            ctxt.status = -1;
            return;
        }
        ctxt.entries.insert(ctxt.entries.end(), rsp.entries, rsp.entries + rsp.count);
        start += rsp.count;
        more = rsp.flags & ATS_ENTRY_GET_MORE;
    }
}

void ats_entry_clear_cb(card_thread_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    ctxt.error = pcie_ipc_open(&ch, ctxt.card, true);
    if (ctxt.error.empty()) {
        pcie_status_rsp_s rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_ats_entry_clear_msg, ats_entry_clear_req_s{}, &rsp);
    }
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

void pcie_ats_entry_row(out_fields_s& out, const pcie_ats_entry_get_ctxt_s& ctxt) {
    static const char k_separator[] = "------------------------------------------------------------";
    static_assert(sizeof(k_separator) == 61);
    out_field(out, nullptr, "id", ctxt.card.uuid);
    // Each card's table has its heading, even without rows.
    table_s table{.frame = 60, .cols = {{"Address", -32}, {"Length", -32}}};
    if (out_is_text(out)) {
        table_header(table);
        // A card has thousands of rows: its table is made in one text and
        // written once, not a row of cells at a time.
        const std::string rows = ats_entry_table_text(ctxt.entries);
        fwrite(rows.data(), 1, rows.size(), table.out);
        out_textf(out, "%s\n\n", k_separator);
        return;
    }
    const out_list_s list = out_list(out, {.key = "ats_entry", .table = &table});
    char address[24];
    char length[24];
    for (const ats_entry_s& e : ctxt.entries) {
        const uint64_t a = e.address;
        const uint64_t l = e.length;
        out_item(out, list, [&] {
            snprintf(address, sizeof(address), "0x%" PRIx64, a);
            snprintf(length, sizeof(length), "0x%" PRIx64, l);
            out_field(out, "Address", "address", address, out_val_s::num(a).quoted());
            out_field(out, "Length", "length", length, out_val_s::num(l).quoted());
        });
    }
    out_textf(out, "%s\n\n", k_separator);
}

int ShowPcieATSEntryCmd::Run(const std::vector<std::string>& args) {
    return card_view_run<pcie_ats_entry_get_ctxt_s>(this, {
        .work = {.cb = pcie_ats_entry_get_cb, .timeout_s = 10},
        .errors = {.blank_before_first = true, .blank_after = true},
        .card_head = true,
        .row = pcie_ats_entry_row,
    });
}

int ClearPcieATSEntriesCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<card_thread_ctxt_s>(this, {
        .work = {.cb = ats_entry_clear_cb, .timeout_s = 10},
    });
}
