/*
 * Programs and reads the chip's latency buckets through register accesses after card_sdk_init.
 * Each direction's three bounds are 20-bit values in hundredths of a microsecond, packed into two
 * words; the four counters are read after a reset and a 100 ms sleep. The update command checks
 * the list on the host, and each card's worker then writes the bounds of the one direction. The
 * show command's worker either reads one window under the programmed bounds or, with --detail,
 * steps through four fixed bound sets and puts the saved bounds back; latency_bucket_row turns the
 * ranges and counts into rows.
 */
#include "commands/pcie/pcie_latency_bucket.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/runtime/card_run.h"
#include "app/runtime/card_sdk.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"
#include "base/round_half_up.h"

using Cobalt::detail::Command;

// Word 0 holds bound 0 in bits 0-19 and the low 12 bits of bound 1 in bits 20-31; word 1 holds the
// top 8 bits of bound 1 in bits 0-7 and bound 2 in bits 8-27. For {50, 100, 150}, word 0 is 50 |
// 100 << 20 = 0x06400032 and word 1 is 0 | 150 << 8 = 0x9600. Each bound is masked to 20 bits
// first, so a larger value loses its high bits.
std::array<uint32_t, 2> pcie_latency_bounds_pack(const std::array<uint32_t, 3>& h) {
    const uint32_t b0 = h[0] & k_pcie_latency_bound_max;
    const uint32_t b1 = h[1] & k_pcie_latency_bound_max;
    const uint32_t b2 = h[2] & k_pcie_latency_bound_max;
    return {b0 | (b1 << 20), ((b1 >> 12) & 0xFF) | ((b2 << 8) & 0x0FFFFF00)};
}

std::array<uint32_t, 3> pcie_latency_bounds_unpack(const std::array<uint32_t, 2>& w) {
    // The reverse of the packing: 0x06400032 and 0x9600 give back {50, 100, 150}.
    return {w[0] & k_pcie_latency_bound_max, (w[0] >> 20) | ((w[1] & 0xFF) << 12),
            (w[1] >> 8) & k_pcie_latency_bound_max};
}

int32_t pcie_latency_item_parse(const std::string& item, int64_t* hundredths, std::string* why) {
    double v = 0;
    const std::string invalid = "ERROR - Invalid latency value " + item + " specified\n";
    // "inf" and "-inf" also parse: inf is refused by the range check below, and -inf becomes 0,
    // which is left to the caller's lower limit.
    if (sscanf(item.c_str(), "%lf", &v) != 1 || std::isnan(v)) {
        *why = invalid;
        return -1;
    }
    // Rounded to the nearest hundredth in double precision, so that 0.53
    // programs 53 and not the 52 its single-precision product truncates to;
    // a bound past the chip's 20-bit field is refused rather than cut to it.
    const double scaled = v * 100.0;
    // The limit of 0xFFFFF + 0.5 lets through exactly what rounds to the largest field value: a
    // scaled value of 1048575.4 is kept as 1048575, while one of 1048575.5 is refused.
    if (scaled >= static_cast<double>(k_pcie_latency_bound_max) + 0.5) {
        *why = invalid;
        return -1;
    }
    *hundredths = scaled <= 0 ? 0 : round_half_up(scaled);
    return 0;
}

namespace {

float bound_us(uint32_t hundredths) { return static_cast<float>(hundredths) / 100.0f; }

void bounds_set(const pcie_latency_block_s& blk, const std::array<uint32_t, 3>& h) {
    const std::array<uint32_t, 2> words = pcie_latency_bounds_pack(h);
    // Writing the bounds also zeroes the four counters, so counts made under the old bounds never
    // mix with counts under the new ones.
    pal_reg_wr32w(blk.bounds, words.data(), 2);
    for (uint64_t i = 0; i < 4; i++) pal_reg_wr32(blk.counters + 4 * i, 0);
}

std::array<uint32_t, 3> bounds_get(const pcie_latency_block_s& blk) {
    std::array<uint32_t, 2> words{};
    pal_reg_rd32w(blk.bounds, words.data(), 2);
    return pcie_latency_bounds_unpack(words);
}

void counters_reset(const pcie_latency_block_s& blk) {
    // Bit 31 of ctrl_a is set and then cleared, with the other bits kept as read; bit 1 of ctrl_b
    // is then set and left set.
    const uint32_t a = pal_reg_rd32(blk.ctrl_a);
    pal_reg_wr32(blk.ctrl_a, a | 0x80000000u);
    pal_reg_wr32(blk.ctrl_a, a & 0x7FFFFFFFu);
    const uint32_t b = pal_reg_rd32(blk.ctrl_b);
    pal_reg_wr32(blk.ctrl_b, b | 0x2u);
}

std::array<uint64_t, 4> counters_get(const pcie_latency_block_s& blk) {
    std::array<uint64_t, 4> c{};
    for (uint64_t i = 0; i < 4; i++) c[i] = pal_reg_rd32(blk.counters + 4 * i);
    return c;
}

// One counting window: a signal that cuts the sleep short does not shorten it.
void window_sleep() {
    timespec left{0, 100'000'000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void pcie_latency_bucket_upd_cb(pcie_latency_bucket_upd_ctxt_s& ctxt) {
    if (card_sdk_init(ctxt.card, ctxt.error) < 0) {
        ctxt.status = -1;
        return;
    }
    bounds_set(ctxt.read ? k_pcie_latency_rd : k_pcie_latency_wr, ctxt.bounds);
    ctxt.status = 0;
}

void latency_detail_get(pcie_latency_bucket_get_ctxt_s& ctxt, const pcie_latency_block_s& blk) {
    static constexpr std::array<std::array<uint32_t, 3>, 4> k_sweep = {{
        {50, 100, 150},
        {150, 200, 250},
        {250, 300, 400},
        {400, 500, 600},
    }};
    // The programmed bounds are read first and written back at the end, so the sweep leaves the
    // card's bounds as they were, though that last write zeroes the counters once more.
    const std::array<uint32_t, 3> saved = bounds_get(blk);
    std::array<uint64_t, 4> counts{};
    for (size_t w = 0; w < k_sweep.size(); w++) {
        bounds_set(blk, k_sweep[w]);
        counters_reset(blk);
        window_sleep();
        counts = counters_get(blk);
        const std::array<uint32_t, 3> back = bounds_get(blk);
        // Each window after the first starts at the bound the window before ended on, so its bound
        // 0 and counter 0 would repeat what is already recorded and are skipped. Traced: window 0
        // adds 50, 100 and 150; windows 1 to 3 add 200 and 250, then 300 and 400, then 500 and
        // 600. That makes nine bounds and nine counts, each count taken from the window its range
        // lies in.
        for (size_t i = w == 0 ? 0 : 1; i < 3; i++) {
            ctxt.ranges.push_back(bound_us(back[i]));
            ctxt.transactions.push_back(counts[i]);
        }
    }
    // The tenth count, for everything above 6 us, comes from the last window's counter 3; counter
    // 3 of the earlier windows is not kept.
    ctxt.transactions.push_back(counts[3]);
    bounds_set(blk, saved);
}

void pcie_latency_bucket_get_cb(pcie_latency_bucket_get_ctxt_s& ctxt) {
    if (card_sdk_init(ctxt.card, ctxt.error) < 0) {
        ctxt.status = -1;
        return;
    }
    const pcie_latency_block_s& blk = ctxt.read ? k_pcie_latency_rd : k_pcie_latency_wr;
    if (ctxt.detail) {
        latency_detail_get(ctxt, blk);
    } else {
        counters_reset(blk);
        window_sleep();
        const std::array<uint64_t, 4> counts = counters_get(blk);
        // The three ranges are the bounds as read back after the window, and the four counts
        // follow them, one more than the ranges, as latency_bucket_row expects.
        for (uint32_t b : bounds_get(blk)) ctxt.ranges.push_back(bound_us(b));
        ctxt.transactions.assign(counts.begin(), counts.end());
    }
    ctxt.status = 0;
}

// The buckets of one card: a table of latency ranges in text, each range's
// bounds apart in JSON (its lower bound cut to whole microseconds, as the
// JSON has always had it).
void latency_bucket_row(out_fields_s& out, const pcie_latency_bucket_get_ctxt_s& c) {
    out_field(out, nullptr, "id", c.card.uuid);
    out_textf(out, "NIC  : %s (%s)\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    table_s table{.frame = 52,
                  .cols = {{"Latency Range", -27}, {"No.of Transactions", -25}},
                  .head = "Latency Range              No.of Transactions       \n"
                          "(in usecs)                                          \n"};
    if (out_is_text(out)) table_header(table);
    const out_list_s list = out_list(out, {.key = "latency", .table = &table});
    float low = 0;
    char range[32];
    // There is one row per count; the row whose index has no range is the last one, running from
    // the last bound to max. With ranges 0.5, 1 and 1.5 the rows read 0.00 - 0.50, 0.50 - 1.00,
    // 1.00 - 1.50 and 1.50 - max.
    for (size_t i = 0; i < c.transactions.size(); i++) {
        const bool last = i >= c.ranges.size();
        out_item(out, list, [&] {
            if (last) {
                snprintf(range, sizeof(range), "%.2f - max", low);
            } else {
                snprintf(range, sizeof(range), "%.2f - %.2f", low, c.ranges[i]);
            }
            out_field(out, "Latency Range", nullptr, range);
            out_field(out, nullptr, "low", out_val_s::num(static_cast<int64_t>(low)).quoted());
            out_field(out, nullptr, "high", last ? out_val_s("max") : out_val_s::real(c.ranges[i], "%.9g").quoted());
            out_field(out, "No.of Transactions", "transactions", out_val_s::num(c.transactions[i]).quoted());
        });
        if (!last) low = c.ranges[i];
    }
    out_textf(out, "\n");
}

// "Only one" or "Either" when read and write are not exactly one.
const char* direction_error(bool read, bool write) {
    if (read && write) return "ERROR - Only one of read or write flag can be specified\n";
    if (!read && !write) return "ERROR - Either read or write flag must be specified\n";
    return nullptr;
}

int help_refuse(Cobalt::Talkback node, const std::string& message) {
    fputs(message.c_str(), stderr);
    fputs("\n", stdout);
    node->Help();
    return -1;
}

}  // namespace

void UpdatePcieInternalLatencyBucketCommand::RegisterFlags() {
    Command::AddFlag(this, &read, "read",
                     {.shorthand = "r",
                      .usage = "Comma separated list of 3 read latency bucket values (in microseconds)",
                      .value_name = "PCIe latency list"});
    Command::AddFlag(this, &write, "write",
                     {.shorthand = "w",
                      .usage = "Comma separated list of 3 write latency bucket values (in microseconds)",
                      .value_name = "PCIe latency list"});
}

int UpdatePcieInternalLatencyBucketCommand::Run(const std::vector<std::string>& args) {
    // read and write are strings here, so a direction counts as given when its list is not empty.
    if (const char* e = direction_error(!read.empty(), !write.empty())) return help_refuse(talkback, e);
    const bool rd = !read.empty();
    std::vector<uint32_t> bounds;
    int64_t prev = 0;
    for (const std::string& item : Cobalt::detail::SplitList(rd ? read : write)) {
        int64_t h = 0;
        std::string why;
        if (pcie_latency_item_parse(item, &h, &why) != 0) return help_refuse(talkback, why);
        // This check refuses zero and below with its own message; the next one needs each value to
        // be above the one before it, so "1,1,2" fails on the second 1, and "0.001" fails here
        // because it rounds to 0.
        if (h <= 0) return help_refuse(talkback, "ERROR - Latency must be more than 0\n");
        if (h <= prev) return help_refuse(talkback, "ERROR - Latency bucket values must be in increasing order\n");
        // A fourth item and beyond need not be kept: the count alone refuses them.
        if (bounds.size() < 4) bounds.push_back(static_cast<uint32_t>(h));
        prev = h;
    }
    // A list of two, or of four or more, ends here after each of its values has passed; with more
    // than four only four are kept, but the size is still not 3.
    if (bounds.size() != 3) {
        fprintf(stderr, "ERROR - No.of latencies specified should be %u\n", 3u);
        return -1;
    }
    const std::array<uint32_t, 3> b = {bounds[0], bounds[1], bounds[2]};
    return card_action_run<pcie_latency_bucket_upd_ctxt_s>(this, {
        .work = {.cb = pcie_latency_bucket_upd_cb,
                 .timeout_s = 10,
                 .fill = [rd, b](auto& c) {
                     c.read = rd;
                     c.bounds = b;
                 }},
        .line =
            [](const pcie_latency_bucket_upd_ctxt_s& c) {
                return nic_msg_format(c.card, c.status == 0 ? "PCIe latency bucket update Successful\n"
                                                            : "PCIe latency bucket update Unsuccessful\n");
            },
        .lines_blank = {.before = false, .after = false},
        .errors = {},
        .result_last_failed = true,
    });
}

void ShowPcieInternalLatencyBucketCommand::RegisterFlags() {
    Command::AddFlag(this, &read, "read", {.shorthand = "r", .usage = "Show PCIe read latency bucket information"});
    Command::AddFlag(this, &write, "write",
                     {.shorthand = "w", .usage = "Show PCIe write latency bucket information"});
    Command::AddFlag(this, &detail, "detail",
                     {.shorthand = "d", .usage = "Show PCIe latency bucket detailed information"});
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show PCIe internal latency bucket information in json format"});
}

int ShowPcieInternalLatencyBucketCommand::Run(const std::vector<std::string>& args) {
    if (const char* e = direction_error(read, write)) return help_refuse(talkback, e);
    const bool rd = read;
    const bool det = detail;
    return card_view_run<pcie_latency_bucket_get_ctxt_s>(this, {
        .work = {.cb = pcie_latency_bucket_get_cb,
                 .timeout_s = 10,
                 .fill = [rd, det](auto& c) {
                     c.read = rd;
                     c.detail = det;
                 }},
        .errors = {.blank_after_errors = true},
        .row = latency_bucket_row,
        .result_last_failed = true,
    });
}
