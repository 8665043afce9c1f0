/*
 * Shows each card's checksum TCAM. pipeline_table_fixed_run prints the legend, runs the walk
 * callback per card and hands the collected entries to the printer. The walk reads the table page
 * by page until an end marker. The printer decodes each entry's key bitmask into header names and
 * its action code into a name from k_actions. It skips entries whose key decodes to "none".
 */
#include "commands/pipeline/show_internal_table_checksum.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/output.h"

namespace {

constexpr pipeline_table_desc_s k_checksum_table{.msg = k_checksum_table_get_msg,
                                                 .paging = PIPELINE_PAGING_END_MARKER};

constexpr const char* k_legend =
    "Legend\n"
    "Key    : packet headers matched (+ separated)\n"
    "         L1IPv4/L1IPv6 = outer IP (single IP layer, no tunnel)\n"
    "         L1UDP         = outer UDP (non-tunnel only)\n"
    "         L2IPv4/L2IPv6 = inner IP (present only in tunnel packets)\n"
    "         L4UDP/L4TCP   = inner/L4 protocol   ICMP = ICMP\n"
    "Action : checksums to update (+ separated)\n"
    "         L1IPv4/L1IPv6 = non-tunnel: update outer IP checksum only\n"
    "         V4O/V6O       = tunnel: V4O=IPv4 outer, V6O=IPv6 outer\n"
    "                         outer tunnel IP checksum is always updated;\n"
    "                         +IPv4/+IPv6 = inner IP, +UDP/+TCP/+ICMP = inner L4\n\n";

// Shared by the table frame and the closing rule, so the two are the same width.
constexpr int k_frame = 50;

// Indexed directly by the action code: 22 names, so codes 0 to 21 are known and 21 is "None".
constexpr const char* k_actions[] = {
    "L1IPv4",        "L1IPv4+UDP",    "L1IPv4+TCP",   "L1IPv4+ICMP",  "L1IPv6+UDP",   "L1IPv6+TCP",
    "L1IPv6+ICMP",   "V4O+IPv4",      "V4O+IPv4+UDP", "V4O+IPv4+TCP", "V4O+IPv4+ICMP", "V4O+IPv6+UDP",
    "V4O+IPv6+TCP",  "V4O+IPv6+ICMP", "V6O+IPv4",     "V6O+IPv4+UDP", "V6O+IPv4+TCP", "V6O+IPv4+ICMP",
    "V6O+IPv6+UDP",  "V6O+IPv6+TCP",  "V6O+IPv6+ICMP", "None"};

}  // namespace

void ShowPipelineInternalTableChecksum::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

void show_checksum_info_cb(checksum_ctxt_s& ctxt) { pipeline_table_walk(ctxt, k_checksum_table); }

std::string checksum_key_text(uint8_t key, uint8_t key_qual) {
    // Tests one bit, 0 to 7, of the key byte.
    auto set = [key](int bit) { return (key & (1u << bit)) != 0; };
    std::string text;
    // Names go in a fixed order, not bit order: bits 6, 5, 4, 3, 2, 0, 1, 7. For example, key 0x49
    // (bits 6, 3, 0) gives "L1IPv4+L2IPv4+L4UDP".
    if (set(6)) text += "L1IPv4+";
    if (set(5)) text += "L1IPv6+";
    // Outer UDP only where no inner IP follows, and only when the qualifier says it counts.
    if (set(4) && !set(2) && !set(3) && (key_qual & 1)) text += "L1UDP+";
    // With key 0x50 (bits 6 and 4), qualifier 1 gives "L1IPv4+L1UDP" and qualifier 0 gives
    // "L1IPv4"; any inner IP bit also drops L1UDP.
    if (set(3)) text += "L2IPv4+";
    if (set(2)) text += "L2IPv6+";
    if (set(0)) text += "L4UDP+";
    if (set(1)) text += "L4TCP+";
    if (set(7)) text += "ICMP+";
    // Key 0, or bit 4 alone with its qualifier off, names no header.
    if (text.empty()) return "none";
    // Drops the trailing '+' that every name carries.
    text.pop_back();
    return text;
}

const char* checksum_action_text(uint8_t action) {
    // Codes 22 and up are past the table and print "Unknown".
    return action < std::size(k_actions) ? k_actions[action] : "Unknown";
}

void checksum_table_print(const checksum_ctxt_s& ctxt) {
    table_s table{.frame = k_frame, .cols = {{"Idx", -5}, {"Key", -30}, {"Action", -15}}};
    table_header(table);
    for (const checksum_entry_s e : ctxt.entries) {
        const std::string key = checksum_key_text(e.key, e.key_qual);
        // An entry that matches no header is an unused slot.
        if (key == "none") continue;
        table_row(table, {std::to_string(e.index), key, checksum_action_text(e.action)});
    }
    // Closes the table with a rule of the frame's width, then a blank line.
    printf("%s\n\n", std::string(k_frame, '-').c_str());
}

int ShowPipelineInternalTableChecksum::Run(const std::vector<std::string>& args) {
    // The walk callback goes in as a template argument; the legend and printer go in as plain
    // arguments.
    return pipeline_table_fixed_run<checksum_ctxt_s, show_checksum_info_cb>(this, k_legend, checksum_table_print);
}
