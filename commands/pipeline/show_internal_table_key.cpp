/*
 * Provides two LIF views of each card's RDMA key tables. KeyTable prints every entry of each
 * selected LIF's memory-region or translation table. KeyTableXlate reads one key index per LIF and
 * prints either its page-table entries or the translation of one address. In both, Run's checks
 * validate the flags, fill copies them into a per-card context, and card_view_run then calls the
 * worker. The worker opens the card channel and fetches the LIFs and card mapping through
 * key_table_lifs_get, then reads each LIF in turn. A text callback prints the per-card results.
 */
#include "commands/pipeline/show_internal_table_key.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "api/jvx_util.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/card_sdk.h"
#include "app/runtime/lif_cmd.h"
#include "base/card_prefix.h"
#include "commands/rdma/rdma_key_table.h"
#include "commands/rdma/rdma_key_table_info.h"
#include "sdk/include/sdk/deadline.h"

using Cobalt::detail::Command;

namespace {

// Legend for translation-only keys: the page-table type, state and VA parts of the full legend,
// without the Flags and Registration sections.
constexpr const char* k_xlate_legend =
    "Legend:\n\n"
    "Page Table Type:\n"
    "C  : Contiguous     L1 : Level 1\n"
    "L2 : Level 2        L3 : Level 3\n"
    "U  : Unknown\n\n"
    "State:\n"
    "I : Invalid        V : Valid\n"
    "R : Reserved       U : Unknown\n\n"
    "VA : Virtual Address\n\n";

// Appends to out rather than replacing its contents.
void print_key_table_legend(std::string& out) {
    out += "Legend:\n\n";
    out += "Flags:\n";
    out += "L : Local write    A : Remote atomic\n";
    out += "W : Remote write   B : MW bind\n";
    out += "R : Remote read    D : Window\n";
    out += "Z : Zero based     I : Invalidated\n";
    out += "P : Privileged\n\n";
    out += "Page Table Type:\n";
    out += "C  : Contiguous     L1 : Level 1\n";
    out += "L2 : Level 2        L3 : Level 3\n";
    out += "U  : Unknown\n\n";
    out += "State:\n";
    out += "I : Invalid        V : Valid\n";
    out += "R : Reserved       U : Unknown\n\n";
    out += "VA : Virtual address\n\n";
    out += "Registration Type:\n";
    out += "MW : Memory window MR : Memory registration\n\n";
}

// translation-only uses the short legend; memory-region uses the full one.
std::string key_table_legend(bool xlate) {
    if (xlate) return k_xlate_legend;
    std::string legend;
    print_key_table_legend(legend);
    return legend;
}

// A line of width dashes and a newline. It frames headers and ends tables.
void rule(size_t width) {
    fputs(std::string(width, '-').c_str(), stdout);
    fputs("\n", stdout);
}

// Rule widths for the translation-only and memory-region layouts.
constexpr size_t k_xlate_rule = 190;
constexpr size_t k_mr_rule = 225;

// Two header lines share one format, the second continuing the first's column names. Rules frame
// them. The formats must keep the columns that key_table_row prints.
void key_table_head(bool xlate) {
    if (xlate) {
        rule(k_xlate_rule);
        const char* fmt = "%-10s%-10s%-10s%-10s%-15s%-15s%-15s%-15s%-23s%-23s%-23s%-23s\n";
        printf(fmt, "Index", "QID", "Queue", "Override", "Page Table", "State", "Host", "Page", "Base",
               "Virtual base", "VA offset", "VA length");
        printf(fmt, "", "", "type", "LIF", "type", "", "presence", "size", "address", "address", "", "");
        rule(k_xlate_rule);
        return;
    }
    rule(k_mr_rule);
    const char* fmt = "%-10s%-10s%-10s%-10s%-15s%-15s%-15s%-17s%-10s%-10s%-10s%-23s%-23s%-23s%-23s\n";
    printf(fmt, "Index", "QID", "Override", "RO", "Page table", "State", "Flags", "Registration", "Page", "Local",
           "Remote", "Base", "Virtual base", "VA Offset", "VA Length");
    printf(fmt, "", "", "LIF", "offset", "type", "", "", "type", "size", "key", "key", "address", "address", "", "");
    rule(k_mr_rule);
}

// unsigned long, as the formats' l length modifier reads it.
unsigned long ul(uint64_t v) { return static_cast<unsigned long>(v); }

// The translation-only row has 12 columns and the memory-region row 15, in the same order as
// key_table_head. Each 64-bit value passes through ul so it matches its l conversion.
void key_table_row(bool xlate, const lif_key_table_entry_s& e) {
    if (xlate) {
        printf("%-10u%-10u%-10s%-10u%-15s%-15s%-15s%-15s%#-23lx%#-23lx%#-23lx%-23lu\n", e.index, e.qid,
               e.queue_type.c_str(), e.override_lif, e.pt_type.c_str(), e.state.c_str(),
               e.host_presence ? "true" : "false", e.page_size.c_str(), ul(e.base_addr), ul(e.va_base),
               ul(e.va_offset), ul(e.va_length));
        return;
    }
    printf("%-10u%-10u%-10u%-10u%-15s%-15s%-15s%-17s%-10s%#-10lx%#-10lx%#-23lx%-23lx%#-23lx%-23lu\n", e.index, e.qid,
           e.override_lif, e.ro_offset, e.pt_type.c_str(), e.state.c_str(), e.flags.c_str(), e.reg_type.c_str(),
           e.page_size.c_str(), ul(e.local_key), ul(e.remote_key), ul(e.base_addr), ul(e.va_base), ul(e.va_offset),
           ul(e.va_length));
}

// The number in parentheses is the low 16 bits of the id that jvx_lif_id_from_uuid derives from
// the UUID.
void lif_heading(const std::string& lif_uuid) {
    printf("Key Table Entry for LIF: %s (%d)\n\n", lif_uuid.c_str(),
           static_cast<int>(jvx_lif_id_from_uuid(lif_uuid) & 0xFFFF));
}

// Exact spelling only. Prints the error and returns -1 on a mismatch, else 0. Both views use it.
int32_t key_type_check(const std::string& key_type) {
    if (key_type != "translation-only" && key_type != "memory-region") {
        fputs("ERROR - Specify key-type as translation-only or memory-region \n", stderr);
        return -1;
    }
    return 0;
}

std::vector<lif_filter_s> lif_selection(const std::string& lif_uuid, uint16_t lif_id) {
    // An empty UUID with id 0xFFFF gives an empty filter list. Otherwise one filter carries both
    // fields, even if only one was given.
    if (lif_uuid.empty() && lif_id == 0xFFFF) return {};
    return {{lif_id, lif_uuid}};
}

// The LIFs whose key tables a worker reads, with the card mapped for reading
// them; false, with the card's status and error set, when either cannot be
// had. The channel stays open while card memory is read: the card keeps the
// LIF's tables where it said for as long as it is asked.
template <class Ctxt>
bool key_table_lifs_get(card_ipc_channel_s* ch, Ctxt& ctxt, const char* none_text,
                        std::vector<lif_key_table_info_s>* infos) {
    // The init-statement keeps err scoped to the failure branch. It is moved into the context so
    // the card's error carries the channel's text.
    if (std::string err = card_ipc_open(ch, ctxt.card); !err.empty()) {
        ctxt.status = -1;
        ctxt.error = std::move(err);
        return false;
    }
    // A separate lookup context means rc and err reach ctxt only when the request fails.
    card_cmd_ctxt_s lookup{0, "", ctxt.card};
    lif_key_table_info_req(ch, lookup, lif_selection(ctxt.lif_uuid, ctxt.lif_id), infos);
    if (lookup.rc != 0) {
        ctxt.status = lookup.rc;
        ctxt.error = std::move(lookup.err);
        return false;
    }
    // A successful lookup that names no LIF is still the card's failure, with none_text tagged by
    // nic_msg_format for the card.
    if (infos->empty()) {
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.card, none_text);
        return false;
    }
    // card_sdk_init writes its own text into ctxt.error; only the status is set here.
    if (card_sdk_init(ctxt.card, ctxt.error) < 0) {
        ctxt.status = -1;
        return false;
    }
    return true;
}

// Per-card context for the full-table view. An empty lif_uuid with lif_id 0xFFFF means no LIF
// filter; xlate picks the key type.
struct key_table_ctxt_s {
    card_s card;
    std::string lif_uuid;
    uint16_t lif_id = 0xFFFF;
    bool xlate = false;
    int32_t status = 0;
    std::string error;
    std::vector<lif_key_table_get_rsp_s> results;
};

// Status is reset per card. The channel ch stays open in this frame until every LIF has been read.
void get_key_table_info_cb(key_table_ctxt_s& ctxt) {
    ctxt.status = 0;
    card_ipc_channel_s ch;
    std::vector<lif_key_table_info_s> infos;
    if (!key_table_lifs_get(&ch, ctxt, "ERROR - Failed to fetch key table info, no LIFs found", &infos)) return;
    const uint8_t key_type = ctxt.xlate ? RDMA_KEY_XLATE : RDMA_KEY_MR;
    for (const lif_key_table_info_s& info : infos) {
        // Results hold one record per LIF, in the order the lookup returned them. The LIF's UUID
        // is set before the table is read into the record.
        lif_key_table_get_rsp_s& rsp = ctxt.results.emplace_back();
        rsp.lif = info.lif_uuid;
        lif_key_table_info_get(lif_key_table_req_of(info, key_type), &rsp);
    }
}

// One card: a NIC line, then per LIF a heading, header, rows, closing rule and blank line.
void key_table_text(const key_table_ctxt_s& ctxt) {
    printf("NIC  : %s (%s)\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
    for (const lif_key_table_get_rsp_s& r : ctxt.results) {
        lif_heading(r.lif);
        key_table_head(ctxt.xlate);
        for (const lif_key_table_entry_s& e : r.entries) key_table_row(ctxt.xlate, e);
        rule(ctxt.xlate ? k_xlate_rule : k_mr_rule);
        fputs("\n", stdout);
    }
}

// Adds to the key-table context the key index to read, the address to translate (0 means dump the
// page table) and the levels asked for.
struct key_xlate_table_ctxt_s {
    card_s card;
    std::string lif_uuid;
    uint16_t lif_id = 0xFFFF;
    bool xlate = false;
    uint64_t key_index = 0;
    uint64_t address = 0;
    std::vector<uint8_t> levels;
    int32_t status = 0;
    std::string error;
    std::vector<lif_key_table_xlate_get_rsp_s> results;
};

void get_key_xlate_table_info_cb(key_xlate_table_ctxt_s& ctxt) {
    ctxt.status = 0;
    card_ipc_channel_s ch;
    std::vector<lif_key_table_info_s> infos;
    if (!key_table_lifs_get(&ch, ctxt, "ERROR - Failed to fetch key table info,  no LIFs found", &infos)) return;
    const uint8_t key_type = ctxt.xlate ? RDMA_KEY_XLATE : RDMA_KEY_MR;
    // Every LIF that failed is the card's failure, not only the last one:
    // each one's text is kept, one to a line.
    for (const lif_key_table_info_s& info : infos) {
        // The request is built as its base part from the LIF info and key type, then the fields of
        // this view.
        lif_key_table_xlate_get_req_s req;
        // Assigning through the base reference overwrites only the base fields, leaving the
        // derived fields for the lines that follow.
        static_cast<lif_key_table_get_req_s&>(req) = lif_key_table_req_of(info, key_type);
        req.key_index = ctxt.key_index;
        req.xlate_addr = ctxt.address;
        req.levels = ctxt.levels;
        lif_key_table_xlate_get_rsp_s& rsp = ctxt.results.emplace_back();
        lif_key_table_xlate_info_get(req, &rsp);
        // Set after the call, so the LIF UUID holds whatever the read left there.
        rsp.lif = info.lif_uuid;
        if (rsp.status != 0) {
            if (!ctxt.error.empty()) ctxt.error += "\n";
            // Each failed LIF adds a line tagged for the card; two failures give two lines joined
            // by a newline.
            ctxt.error += nic_msg_format(ctxt.card, "ERROR - " + rsp.error);
            ctxt.status = -1;
        }
    }
}

// Prints the page-table entries read for one key. The entry's page-table type decides which levels
// have columns: L3 shows levels 2 to 0, L2 levels 1 and 0, L1 level 0.
void page_table_dump(const lif_key_table_xlate_get_rsp_s& r, uint64_t key_index) {
    // A read with no page-table entries gets this line and no table.
    if (r.ptes.empty()) {
        printf("No page table entries to show for index %lu\n\n", ul(key_index));
        return;
    }
    printf("Page Table Entry for Index: %lu\n\n", ul(key_index));
    const std::string& type = r.entry.pt_type;
    // The formats of levels 2, 1 and 0 under the entry's page-table type.
    const char* fmt[3] = {};
    size_t width = 0;
    if (type == "L3") {
        width = 90;
        rule(width);
        printf("%-25s%-25s%-25s\n", "Level2", "Level1", "Level0");
        fmt[2] = "0x%-25lx";
        fmt[1] = "0x%-50lx";
        fmt[0] = "0x%-75lx\n";
    } else if (type == "L2") {
        width = 65;
        rule(width);
        printf("%-25s%-25s\n", "Level1", "Level0");
        fmt[1] = "0x%-25lx";
        fmt[0] = "0x%-50lx\n";
    } else if (type == "L1") {
        width = 30;
        rule(width);
        printf("%-25s\n", "Level0");
        fmt[0] = "0x%-25lx\n";
    } else {
        // Any other type, such as C or U, stops after the index line with no table.
        return;
    }
    rule(width);
    for (const auto& [level, value] : r.ptes) {
        // Levels 3 and up, and levels with no column under this type, are skipped. Under L1, for
        // example, only level 0 prints.
        if (level < 3 && fmt[level]) printf(fmt[level], ul(value));
    }
    rule(width);
    fputs("\n\n", stdout);
}

void key_xlate_table_text(const key_xlate_table_ctxt_s& ctxt) {
    // A card whose every LIF failed, or that failed before reading any, has
    // nothing to show.
    bool any = false;
    for (const lif_key_table_xlate_get_rsp_s& r : ctxt.results) any = any || r.status == 0;
    if (!any) return;
    // Printed only after the check above finds at least one LIF read that succeeded.
    printf("NIC  : %s (%s)\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
    for (const lif_key_table_xlate_get_rsp_s& r : ctxt.results) {
        // A failed LIF's record holds no value to show; its text went to stderr.
        if (r.status != 0) continue;
        lif_heading(r.lif);
        key_table_head(ctxt.xlate);
        key_table_row(ctxt.xlate, r.entry);
        rule(ctxt.xlate ? k_xlate_rule : 210);
        fputs("\n\n", stdout);
        // Address 0 asks for the page table. Any other address prints the value of the first
        // page-table entry as its translation, or nothing when none came back.
        if (ctxt.address == 0) {
            page_table_dump(r, ctxt.key_index);
        } else if (!r.ptes.empty()) {
            printf("Translated address: 0x%lx\n", ul(r.ptes.front().second));
        }
    }
}

// The key index: a decimal number that fits 64 bits, the whole text.
bool key_index_parse(const std::string& text, uint64_t* index) {
    // Digits only, so no sign, spaces or "0x". The errno reset lets ERANGE mark text above 2^64-1;
    // for example, "18446744073709551616" is refused.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long v = strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    *index = v;
    return true;
}

// --level, after the key index: an item that does not begin with a number
// ends the command, one above 2 is named and kept.
constexpr Cobalt::FlagRule k_level_rules[] = {
    Cobalt::Range("level", 0, 2, "ERROR - Invalid level value {value} specified\n")
        .Items()
        .Decimal()
        .NotNumber("ERROR - Invalid level value {text} specified\n")
        .Warn(),
};

// The levels of a --level its rule passed, each as its low 8 bits.
std::vector<uint8_t> levels_of(const std::string& text) {
    // Items are split as the rule split them. For example, "0,2" gives {0, 2}, and a kept 300
    // becomes 44.
    std::vector<uint8_t> levels;
    for (const std::string& item : Cobalt::detail::SplitList(text)) {
        unsigned long long level = 0;
        Cobalt::detail::ItemDecimal(item, &level);
        levels.push_back(static_cast<uint8_t>(level));
    }
    return levels;
}

// Shared by both views, so --key-type has the same name and usage in each.
void register_key_type_flag(Cobalt::detail::CommandObject object, std::string* key_type) {
    Command::AddFlag(object, key_type, "key-type",
                     {.usage = "Specify key table type \"translation-only\" or \"memory-region\" to be shown",
                      .value_name = "key-type"});
}

}  // namespace

// Adds the LIF flags, --key-type and the shared LIF rules.
void ShowPipelineInternalTableKeyTable::RegisterFlags() {
    register_lif_flags(this);
    register_key_type_flag(this, &key_type);
    Command::AddFlagRules(this, k_lif_rules);
}

int ShowPipelineInternalTableKeyTable::Run(const std::vector<std::string>& args) {
    // Only "translation-only" selects translation keys; "memory-region" selects MR keys, and any
    // other value is refused in checks.
    const bool xlate = key_type == "translation-only";
    return card_view_run<key_table_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIF},
        .checks = [this]() -> int32_t {
            if (key_type.empty()) {
                fputs("ERROR - Specify key type to display key table entries with --key-type translation-only or "
                      "memory-region option\n",
                      stderr);
                return -1;
            }
            return key_type_check(key_type);
        },
        .work = {.cb = get_key_table_info_cb,
                 .timeout_s = 30,
                 .fill =
                     [&](key_table_ctxt_s& c) {
                         c.lif_uuid = lif;
                         // Only the low 16 bits of the hardware id are kept. 0xFFFF with an empty
                         // LIF means no filter.
                         c.lif_id = static_cast<uint16_t>(lif_hw_id & 0xFFFF);
                         c.xlate = xlate;
                     }},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .legend = key_table_legend(xlate),
        .text = key_table_text,
    });
}

// Registers the LIF flags, the key index, --key-type, the address, a hidden --level and this
// view's own rule set.
void ShowPipelineInternalTableKeyTableXlate::RegisterFlags() {
    register_lif_flags(this);
    Command::AddFlag(this, &key_xlate_index, "key-xlate-index",
                     {.usage = "Specify key xlate table index", .value_name = "key-xlate-index"});
    register_key_type_flag(this, &key_type);
    // Decimal unless the text holds "0x", whatever the usage says.
    Command::AddFlag(this, &address_to_xlate, "address-to-xlate",
                     {.usage = "Specify virtual address to translate in hex", .value_name = "address-to-xlate"});
    Command::AddFlag(this, &level, "level",
                     {.usage = "Specify page table levels to be shown", .value_name = "level", .hidden = true});
    // The LIF rules, --lif with a card refused with two line ends.
    static constexpr auto k_rules =
        Cobalt::Rules(lif_one_id_rule(), lif_no_cards_rule("ERROR - Specify only either lif or card uuid/BDF, not both\n\n"),
                      k_lif_card_needed_rule, k_lif_hw_id_range_rule);
    Command::AddFlagRules(this, k_rules);
}

int ShowPipelineInternalTableKeyTableXlate::Run(const std::vector<std::string>& args) {
    const bool xlate = key_type == "translation-only";
    // key_index and levels are set by checks and read by fill through reference captures, so
    // checks must run first.
    uint64_t key_index = 0;
    std::vector<uint8_t> levels;
    return card_view_run<key_xlate_table_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIF},
        .checks = [&]() -> int32_t {
            if (key_type.empty() || key_xlate_index.empty()) {
                fputs("ERROR - Specify key table index and key type to display page table entries\n", stderr);
                return -1;
            }
            // The key type is checked before the index, and --level only after the index parses.
            if (key_type_check(key_type) != 0) return -1;
            if (!key_index_parse(key_xlate_index, &key_index)) {
                fprintf(stderr, "ERROR - Invalid key table index %s specified\n", key_xlate_index.c_str());
                return -1;
            }
            // The level rules run only here, after the other checks. Their warning still lets
            // out-of-range levels through to levels_of.
            if (Cobalt::detail::CheckFlags(this, k_level_rules) != 0) return -1;
            levels = levels_of(level);
            return 0;
        },
        .work = {.cb = get_key_xlate_table_info_cb,
                 .timeout_s = 30,
                 .fill =
                     [&](key_xlate_table_ctxt_s& c) {
                         c.lif_uuid = lif;
                         c.lif_id = static_cast<uint16_t>(lif_hw_id & 0xFFFF);
                         c.xlate = xlate;
                         c.key_index = key_index;
                         // Copied as parsed. 0 selects the page-table dump in
                         // key_xlate_table_text.
                         c.address = address_to_xlate;
                         c.levels = levels;
                     }},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .legend = key_table_legend(xlate),
        .text = key_xlate_table_text,
        // A card where one LIF failed still shows the LIFs that did not.
        .text_failed = true,
    });
}
