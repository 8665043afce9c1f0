/*
 * Holds the --port flag of the PCIe port views and two card views. The statistics view has each
 * card's worker sample the chip's read and write byte counters one second apart and prints Mbps or
 * Gbps as text, or the raw rates as JSON. The header-table view has the worker list the card's
 * LIFs, optionally filtered to one. It then reads each LIF's six-word entry from the header table
 * and formats it into text, which is printed after the worker finishes. card_view_run drives both:
 * it fills the context, runs the worker under its time-out, then prints a row or text per card.
 */
#include "commands/pcie/show_pcie_internal.h"

#include <unistd.h>

#include <array>
#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/card_sdk.h"
#include "app/runtime/card_select.h"
#include "app/runtime/lif_cmd.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"

using Cobalt::detail::Command;

// --- the port views (their runs: commands/pcie/pcie_telemetry.cpp) ---

namespace {

constexpr Cobalt::FlagRule k_pcie_port_rules[] = {
    Cobalt::Required("port", "ERROR - --port is required\n"),
    Cobalt::Range("port", 1, k_pcie_port_count, "ERROR - Invalid value specified for \"--port\", must be 1-{max}\n"),
};

}  // namespace

void register_pcie_port_flag(Cobalt::detail::CommandObject object, uint32_t* port) {
    // With kDefault, a port left unset keeps k_pcie_port_none, which lies outside the 1-2 range.
    Command::AddFlag(object, port, "port",
                     {.shorthand = "p",
                      .usage = "Specify physical PCIe port number (starting from 1)",
                      .value_name = "1-2",
                      .default_value = k_pcie_port_none,
                      .unset = Cobalt::Unset::kDefault});
    Command::AddFlagRules(object, k_pcie_port_rules);
}

// --- statistics --rate ---

namespace {

// The chip's byte counters: read, 50 bits, and write, 40 bits, each two
// words (low word first) that only ever count up and wrap.
constexpr uint64_t k_pcie_rd_bytes = 0x55A48968;
constexpr uint64_t k_pcie_wr_bytes = 0x55A48960;
// The masks keep each counter at its width: 50 bits for read, 40 bits for write.
constexpr uint64_t k_pcie_rd_bytes_mask = (1ull << 50) - 1;
constexpr uint64_t k_pcie_wr_bytes_mask = (1ull << 40) - 1;

struct pcie_stats_rate_get_ctxt_s : card_thread_ctxt_s {
    bool rate = false;
    uint64_t read_bytes = 0;
    double read_mbps = 0;
    uint64_t write_bytes = 0;
    double write_mbps = 0;
};

uint64_t byte_counter_read(uint64_t pa, uint64_t mask) {
    std::array<uint32_t, 2> w{};
    pal_reg_rd32w(pa, w.data(), 2);
    // The high word is shifted above the low word, and the mask drops any bits above the counter's
    // width.
    return ((static_cast<uint64_t>(w[1]) << 32) | w[0]) & mask;
}

// A second, whole even when a signal interrupts the sleep.
void second_sleep() {
    timespec left{1, 0};
    // nanosleep writes the unslept time into left, so a retry after EINTR sleeps only the
    // remainder; any other error ends the wait early.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The bytes counted over one second; a counter that wrapped in between is
// taken modulo its width, so the wrap costs nothing.
uint64_t bytes_per_second(uint64_t pa, uint64_t mask) {
    const uint64_t first = byte_counter_read(pa, mask);
    second_sleep();
    // Subtracting and masking gives the difference modulo the width: with the 40-bit mask, first =
    // 2^40 - 100 and a second read of 50 give 150.
    return (byte_counter_read(pa, mask) - first) & mask;
}

void pcie_stats_rate_get_cb(pcie_stats_rate_get_ctxt_s& ctxt) {
    if (card_sdk_init(ctxt.card, ctxt.error) < 0) {
        ctxt.status = -1;
        return;
    }
    // Run's fill always sets rate; without it, the rates stay 0.
    if (ctxt.rate) {
        ctxt.read_bytes = bytes_per_second(k_pcie_rd_bytes, k_pcie_rd_bytes_mask);
        // Bytes times 8 over 10^6 gives Mbps: 125000000 bytes in a second is 1000 Mbps.
        ctxt.read_mbps = static_cast<double>(ctxt.read_bytes * 8) / 1000000.0;
        // Write is sampled over its own second after read, so a run takes about two seconds of its
        // 10-second time-out.
        ctxt.write_bytes = bytes_per_second(k_pcie_wr_bytes, k_pcie_wr_bytes_mask);
        ctxt.write_mbps = static_cast<double>(ctxt.write_bytes * 8) / 1000000.0;
    }
    ctxt.status = 0;
}

void bandwidth_line(const char* label, double mbps) {
    // At 1000 Mbps and above, the value is shown in Gbps: 2500 Mbps prints as 2.50 (Gbps).
    if (mbps >= 1000) {
        printf("%-25s: %.2f (Gbps)\n", label, mbps / 1000);
    } else {
        printf("%-25s: %.2f (Mbps)\n", label, mbps);
    }
}

void pcie_stats_rate_print(const pcie_stats_rate_get_ctxt_s& c) {
    printf("NIC  : %s (%s)\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    print_separator(58, stdout);
    bandwidth_line("Read bandwidth", c.read_mbps);
    bandwidth_line("Write bandwidth", c.write_mbps);
    printf("\n");
}

void pcie_stats_rate_json(out_fields_s& out, const pcie_stats_rate_get_ctxt_s& c) {
    out_field(out, nullptr, "id", c.card.uuid);
    // Every JSON value is quoted; the reals use %.17g so a double keeps its full precision.
    out_field(out, nullptr, "read_bandwidth_bytes_per_sec", out_val_s::num(c.read_bytes).quoted());
    out_field(out, nullptr, "read_bandwidth_mbps", out_val_s::real(c.read_mbps, "%.17g").quoted());
    out_field(out, nullptr, "write_bandwidth_bytes_per_sec", out_val_s::num(c.write_bytes).quoted());
    out_field(out, nullptr, "write_bandwidth_mbps", out_val_s::real(c.write_mbps, "%.17g").quoted());
}

}  // namespace

void ShowPcieInternalStatisticsCommand::RegisterFlags() {
    Command::AddFlag(this, &rate, "rate", {.shorthand = "r", .usage = "Show PCIe statistics rate information"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show PCIe statistics rate in json format"});
}

int ShowPcieInternalStatisticsCommand::Run(const std::vector<std::string>& args) {
    // Without --rate, no card is touched: the error goes to stderr, then a blank line and the help
    // go out and -1 is returned.
    if (!rate) {
        fputs("ERROR - \"--rate\" flag must be specified\n", stderr);
        fputs("\n", stdout);
        talkback->Help();
        return -1;
    }
    return card_view_run<pcie_stats_rate_get_ctxt_s>(this, {
        .work = {.cb = pcie_stats_rate_get_cb, .timeout_s = 10, .fill = [](auto& c) { c.rate = true; }},
        .errors = {.blank_after_errors = true},
        .row = pcie_stats_rate_json,
        .text = pcie_stats_rate_print,
        .result_last_failed = true,
    });
}

// --- header-table ---

namespace {

constexpr uint64_t k_pcie_hdr_table = 0x55A49000;
// An entry starts at table base + hw_id * 32, and its first six 32-bit words are read.
constexpr uint64_t k_pcie_hdr_entry_size = 32;

struct pcie_header_table_get_ctxt_s : card_thread_ctxt_s {
    std::string lif_uuid;
    // 0xFFFF means no hardware-id filter.
    uint16_t lif_hw_id = 0xFFFF;
    std::string text;  // every LIF's entry, in the card's order
};

struct hdr_field_s {
    const char* label;
    uint32_t word;
    uint32_t shift;
    uint32_t bits;
};

// The entry's fields within one word; the PASID value and the user fields,
// which straddle words, are put together where they are printed.
constexpr hdr_field_s k_hdr_word0[] = {
    {"  Valid", 0, 0, 1},
    {"  BDF", 0, 1, 16},
    {"  PASID enable", 0, 17, 1},
    {"  PASID source", 0, 18, 3},
};
constexpr hdr_field_s k_hdr_word1_2[] = {
    {"  PASID exec permission", 1, 9, 1},
    {"  PASID privileged mode", 1, 10, 1},
    {"  Traffic class", 1, 11, 3},
    {"  Write link number attributes", 1, 14, 1},
    {"  Read link number attributes", 1, 15, 1},
    {"  TPH enable", 1, 16, 1},
    {"  TPH source", 1, 17, 1},
    {"  TPH value", 1, 18, 8},
    {"  TPH reserved", 1, 26, 5},
    {"  ATS attribute storage", 1, 31, 1},
    {"  ATS write transaction origin", 2, 0, 2},
    {"  ATS write translation attributes", 2, 2, 2},
    {"  ATS read transaction origin", 2, 4, 2},
    {"  ATS read translation attributes", 2, 6, 2},
    {"  ATS Disable for MSI-X", 2, 8, 1},
    {"  Write relaxed ordering", 2, 9, 1},
    {"  Write relaxed ordering attributes", 2, 10, 1},
    {"  Read relaxed ordering", 2, 11, 1},
    {"  Read relaxed ordering attributes", 2, 12, 1},
    {"  MSI-X write relaxed ordering", 2, 13, 1},
    {"  MSI-X write relaxed ordering attributes", 2, 14, 1},
    {"  Pass posted-write response source", 2, 15, 1},
    {"  Pass posted-write response value", 2, 16, 1},
};
constexpr hdr_field_s k_hdr_word5[] = {
    {"  Routing/translation group ID", 5, 1, 1},
    {"  Reserved", 5, 2, 4},
    {"  Error Correction Code", 5, 6, 9},
};

void hdr_line(std::string& text, const char* label, uint64_t value) {
    char line[128];
    snprintf(line, sizeof(line), "%-42s : 0x%lx\n", label, static_cast<unsigned long>(value));
    text += line;
}

void hdr_fields(std::string& text, const std::array<uint32_t, 6>& w, std::span<const hdr_field_s> fields) {
    // The mask (1 << bits) - 1 keeps the field: BDF, shift 1 and 16 bits, is word 0 bits 1-16.
    for (const hdr_field_s& f : fields) hdr_line(text, f.label, (w[f.word] >> f.shift) & ((1ull << f.bits) - 1));
}

}  // namespace

// One LIF's header-table entry as text, from its six words.
std::string pcie_header_entry_text(const std::string& lif_uuid, uint32_t hw_id, const std::array<uint32_t, 6>& w) {
    std::string text;
    char line[160];
    snprintf(line, sizeof(line), "LIF: %s (%u)\n", text_safe(lif_uuid).c_str(), hw_id);
    text += line;
    hdr_fields(text, w, k_hdr_word0);
    // Word 0 bits 21-31 give the low 11 bits, and word 1 bits 0-8 are placed above them, making a
    // 20-bit value.
    hdr_line(text, "  PASID value", (w[0] >> 21) | ((w[1] & 0x1FF) << 11));
    hdr_fields(text, w, k_hdr_word1_2);
    // 80 bits: word 2 bits 17-31 are bits 0-14, words 3 and 4 bits 15-78,
    // word 5 bit 0 bit 79.
    const uint64_t low = (w[2] >> 17) | (static_cast<uint64_t>(w[3]) << 15) | (static_cast<uint64_t>(w[4]) << 47);
    // high holds word 4 bits 17-31, which the shift by 47 pushed out of low, as user bits 64-78,
    // plus word 5 bit 0 at bit 15 as bit 79.
    const uint64_t high = (w[4] >> 17) | ((w[5] & 1ull) << 15);
    // high then low, each as 16 hex digits, print the 80 bits as one 32-digit number.
    snprintf(line, sizeof(line), "%-42s : 0x%016lx%016lx\n", "  User fields", static_cast<unsigned long>(high),
             static_cast<unsigned long>(low));
    text += line;
    hdr_fields(text, w, k_hdr_word5);
    text += "\n\n";
    return text;
}

namespace {

void handle_pcie_header_table_get_cb(pcie_header_table_get_ctxt_s& ctxt) {
    ctxt.status = 0;
    std::vector<lif_filter_s> filters;
    // A filter is added only when a uuid or a hardware id was given; otherwise every LIF the card
    // lists is read.
    if (!ctxt.lif_uuid.empty() || ctxt.lif_hw_id != 0xFFFF) filters.push_back({ctxt.lif_hw_id, ctxt.lif_uuid});
    card_cmd_ctxt_s list{0, "", ctxt.card};
    std::vector<jvx_lif_info_s> lifs;
    card_lif_list_get(list, filters, &lifs);
    // A failed list passes its own code and error text on as the card's result.
    if (list.rc != 0) {
        ctxt.status = list.rc;
        ctxt.error = list.err;
        return;
    }
    // A card with no matching LIF is a failure, and no register is read.
    if (lifs.empty()) {
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - No lifs found");
        return;
    }
    // The SDK is set up only once there is at least one LIF to read.
    if (card_sdk_init(ctxt.card, ctxt.error) < 0) {
        ctxt.status = -1;
        return;
    }
    for (const jvx_lif_info_s& lif : lifs) {
        std::array<uint32_t, 6> w{};
        const uint32_t hw_id = lif.desc.hw_id;
        pal_reg_rd32w(k_pcie_hdr_table + hw_id * k_pcie_hdr_entry_size, w.data(), 6);
        // Entries are appended in the order the card listed the LIFs.
        ctxt.text += pcie_header_entry_text(lif.lif_uuid, hw_id, w);
    }
}

void pcie_header_table_print(const pcie_header_table_get_ctxt_s& c) {
    printf("NIC  : %s (%s)\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    print_separator(64, stdout);
    fwrite(c.text.data(), 1, c.text.size(), stdout);
    printf("\n");
}

}  // namespace

void ShowPcieInternalHeaderTableCommand::RegisterFlags() {
    register_lif_flags(this);
    Command::AddFlagRules(this, k_lif_rules);
}

int ShowPcieInternalHeaderTableCommand::Run(const std::vector<std::string>& args) {
    // Narrowing to 16 bits keeps the unset 0xFFFF as the no-filter value the worker checks for.
    const uint16_t hw_id = static_cast<uint16_t>(lif_hw_id);
    return card_view_run<pcie_header_table_get_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIF},
        .work = {.cb = handle_pcie_header_table_get_cb,
                 .timeout_s = 10,
                 .fill = [this, hw_id](auto& c) {
                     c.lif_uuid = lif;
                     c.lif_hw_id = hw_id;
                 }},
        .errors = {.blank_first = true},
        .text = pcie_header_table_print,
        .result_last_failed = true,
    });
}
