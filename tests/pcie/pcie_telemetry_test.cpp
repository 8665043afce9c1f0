// The PCIe telemetry views (show pcie internal statistics trox, show pcie
// ltssm, show pcie credit) against the emulator's telemetry service, their
// wire records, and the TROX event name table.
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cardmsg/jvx_pcie_msg.h"
#include "commands/pcie/pcie_trox_events.h"
#include "tests/pcie/pcie_cmd_util.h"

namespace {

using cardtest::dashes;
using pcietest::PcieCmd;

// --- the event name table ---

TEST(PcieTroxEvents, ListsPerSource) {
    // The expected name count of each source, indexed by source number, with one entry for each of
    // the twelve sources. They sum to 475 (28+52+154+13+0+14+8+100+8+24+15+59), the total checked
    // after the loop.
    const size_t counts[k_trox_source_count] = {28, 52, 154, 13, 0, 14, 8, 100, 8, 24, 15, 59};
    size_t all = 0;
    for (uint32_t s = 0; s < k_trox_source_count; s++) {
        SCOPED_TRACE(s);
        size_t n = 0;
        // Starting at 256 lets the first run begin at any 8-bit id up to 255.
        int below = 256;  // ids run downwards through a list: each run starts below the last
        for (const trox_run_s& run : k_trox_sources[s].runs) {
            EXPECT_LT(run.first, below);
            // A run of k names starting at first covers ids first down to first-k+1, so it needs k
            // <= first+1 to stay at or above 0.
            ASSERT_LE(run.names.size(), run.first + 1u);
            // Sets the next bound to the run's lowest id. For example, first 127 with 3 names
            // covers 127..125, so the next run must start at 124 or lower and runs never overlap.
            below = run.first - static_cast<int>(run.names.size()) + 1;
            n += run.names.size();
        }
        EXPECT_EQ(n, counts[s]);
        all += n;
    }
    EXPECT_EQ(all, 475u);
}

// Each case is a source index and an event id. A null shown means the lookup must return null.
// Source 4 has no names at all, and sources 12 and 0xFFFFFFFF lie past the table.
TEST(PcieTroxEvents, LookupAndDisplayName) {
    const struct {
        uint32_t source, id;
        const char* shown;  // null: no name
    } cases[] = {
        {11, 60, "LC_PERF_Total_Time_Cnt_By_80ns"},
        {11, 2, "LC_PERF_StateChange"},
        {1, 127, "SB_PERF_P_dat_ren"},
        {1, 218, "P_request_latency_slow_or_more"},
        {0, 127, "SB_PERF_P_dat_wen"},
        {2, 111, "TX_PERF_FC_tlp_used_merged_fc"},
        {7, 105, "RX_PERF_FM_DLLP_error"},
        {5, 114, "RXIDE_PERF_TXCLK_tdisp_rid_check_fail_A"},
        {9, 255, "TX_PERF_busIdle"},
        {4, 127, nullptr},
        {4, 0, nullptr},
        {9, 200, nullptr},
        {9, 104, nullptr},
        {0, 99, nullptr},
        {11, 1, nullptr},
        {11, 61, nullptr},
        {12, 127, nullptr},
        {0xFFFFFFFF, 60, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + "/" + std::to_string(c.id));
        // The raw table name is fetched first. Its display form is checked only when a name
        // exists, since display names are derived from the raw name.
        const char* name = trox_event_name(c.source, c.id);
        if (!c.shown) {
            EXPECT_EQ(name, nullptr);
            continue;
        }
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(trox_event_display_name(name), c.shown);
    }
    EXPECT_STREQ(trox_source_label(11), "LC-TX");
    // A source past the table gets an empty label rather than null, so callers can print it
    // directly.
    EXPECT_STREQ(trox_source_label(12), "");
}

// Shown by the cases: a trailing placeholder and the underscore before it are cut, and so is a
// trailing underscore. Only the last placeholder goes, and a name that would be left empty stays
// whole. A 63-character stem is stripped, but a 64-character one keeps its suffix.
TEST(PcieTroxEvents, DisplayNameRule) {
    const std::string long63(63, 'a'), long64(64, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {"SB_PERF_P_dat_wen_<port>", "SB_PERF_P_dat_wen"},
        {"LC_PERF_Total_Time_Cnt_By_80ns_$c$", "LC_PERF_Total_Time_Cnt_By_80ns"},
        {"RX_PERF_FM_DLLP_error_", "RX_PERF_FM_DLLP_error"},
        {"RXIDE_PERF_TXCLK_tdisp_rid_check_fail_A", "RXIDE_PERF_TXCLK_tdisp_rid_check_fail_A"},
        {"A_<x>_<y>", "A_<x>"},  // the last placeholder only
        {"A__<x>", "A"},
        {"_<port>", "_<port>"},  // nothing left: the whole name
        {"___", "___"},
        {"", ""},
        {long63 + "_<port>", long63},
        {long64 + "_<port>", long64 + "_<port>"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(trox_event_display_name(name), shown) << name;
}

// --- the wire records, each from bytes laid out as the firmware sends them ---

template <class T>
T from_bytes(std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> fields) {
    // Bytes not named in fields stay zero. Each (offset, bytes) pair must lie inside sizeof(T),
    // since nothing checks it. Multi-byte values are given little-endian, as the expected numbers
    // show.
    uint8_t b[sizeof(T)] = {};
    for (const auto& [at, bytes] : fields) memcpy(b + at, bytes.data(), bytes.size());
    T v;
    memcpy(&v, b, sizeof(T));
    return v;
}

TEST(PcieTelemetryRecords, FieldsFromTheirBytes) {
    // The entry layout as placed here is: source (4 bytes) at 0, sub_port at 4, event_id at 5,
    // value (8 bytes) at 16, kind (4 bytes) at 24 and overflow at 28.
    const auto entry = from_bytes<pcie_trox_entry_s>(
        {{0, {11, 0, 0, 0}}, {4, {2}}, {5, {60}}, {16, {7, 0, 0, 0, 0, 0, 0, 1}}, {24, {1, 0, 0, 0}}, {28, {1}}});
    EXPECT_EQ(entry.source, 11u);
    EXPECT_EQ(entry.sub_port, 2);
    EXPECT_EQ(entry.event_id, 60);
    // Bytes 07 00 00 00 00 00 00 01 read little-endian give 0x0100000000000007, which proves the
    // byte order and the offset of 16.
    EXPECT_EQ(entry.value, 0x0100000000000007ull);
    EXPECT_EQ(entry.kind, 1u);
    EXPECT_EQ(entry.overflow, 1);

    // Four 32-bit fields at 0, 4, 8 and 12, in the order duration, state, speed, width.
    const auto ltssm = from_bytes<pcie_ltssm_entry_s>({{0, {100}}, {4, {16}}, {8, {3}}, {12, {5}}});
    EXPECT_EQ(ltssm.duration_ns, 100u);
    EXPECT_EQ(ltssm.state, 16u);
    EXPECT_EQ(ltssm.speed, 3u);
    EXPECT_EQ(ltssm.width, 5u);

    // Six 16-bit counts in the order pd, ph, npd, nph, cpld, cplh. The last pair 60, 1 makes
    // 0x013c, which shows cplh is two bytes wide.
    const auto credit = from_bytes<pcie_credit_record_s>({{0, {10, 0, 20, 0, 30, 0, 40, 0, 50, 0, 60, 1}}});
    EXPECT_EQ(credit.pd, 10);
    EXPECT_EQ(credit.nph, 40);
    EXPECT_EQ(credit.cplh, 0x13c);

    // A size of 0xa8 0x04 reads as 0x04a8 = 1192, the size of a full TROX dataset.
    const auto poll = from_bytes<telemetry_poll_rsp_s>({{0, {1}}, {4, {0xa8, 0x04}}});
    EXPECT_EQ(poll.state, 1u);
    EXPECT_EQ(poll.size, 1192u);

    // Status at 0, total at 8, chunk_len at 12 (0x03d8 = 984) and the data from offset 16.
    const auto read = from_bytes<telemetry_read_rsp_s>({{0, {11}}, {8, {0xa8, 0x04}}, {12, {0xd8, 0x03}}, {16, {0x5a}}});
    EXPECT_EQ(read.status, 11u);
    EXPECT_EQ(read.total, 1192u);
    EXPECT_EQ(read.chunk_len, 984u);
    EXPECT_EQ(read.data[0], 0x5a);
}

// --- the views ---

std::string hex(const void* p, size_t n) {
    // Two lowercase digits per byte in memory order, high nibble first; for example, 0x5a gives
    // "5a". The sent_msg strings compared below use the same form.
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        const uint8_t b = static_cast<const uint8_t*>(p)[i];
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// A row of a view: each cell padded to its width, two blanks between cells.
std::string cells(const std::vector<std::pair<std::string, size_t>>& row) {
    // A cell longer than its width is not cut. The last cell is padded too, so every row keeps
    // trailing blanks.
    std::string line;
    for (const auto& [text, width] : row) {
        if (!line.empty()) line += "  ";
        line += text + std::string(text.size() < width ? width - text.size() : 0, ' ');
    }
    return line + "\n";
}

const std::string k_credit_legend =
    "\nLegend:\n\nPD  : Posted data credits available\nPH  : Posted header credits available\n"
    "NPD : Non-Posted data credits available\nNPH : Non-Posted header credits available\n"
    "CplD: Completion data credits available\nCplH: Completion header credits available\n";

// Builds the expected text of each view from the same pieces the command prints, so the tests can
// compare output byte for byte.
class PcieTelemetry : public PcieCmd {
  protected:
    // Hands the emulator the raw record for one port and dataset, as "port:dataset:hex bytes of
    // the record".
    template <class Record>
    void payload_set(int card, uint32_t port, uint32_t dataset, const Record& rec) {
        set(card, "pcie_tm_data", std::to_string(port) + ":" + std::to_string(dataset) + ":" + hex(&rec, sizeof(rec)));
    }
    std::string heading(int card) const { return "\nNIC : " + uuid(card) + " (" + cards[card].bdf + ")\n\n"; }
    std::string credit_block(int card, const std::vector<std::string>& counts) const {
        std::vector<std::pair<std::string, size_t>> head, row;
        for (const char* h : {"PD", "PH", "NPD", "NPH", "CplD", "CplH"}) head.push_back({h, 8});
        for (const std::string& n : counts) row.push_back({n, 8});
        return heading(card) + dashes(56) + cells(head) + dashes(56) + cells(row) + dashes(56) + "\n";
    }
    // The LTSSM widths 25+6+6+16 plus three two-blank gaps make 59, the length of its rules. Rows
    // are passed in already formatted.
    std::string ltssm_view(int card, const std::vector<std::string>& rows) const {
        std::string text = heading(card) + dashes(59) +
                           cells({{"LTSSM State", 25}, {"Speed", 6}, {"Width", 6}, {"Duration (ns)", 16}}) + dashes(59);
        for (const std::string& r : rows) text += r;
        return text + dashes(59) + "\n";
    }
};

// Byte for byte, trailing blanks included; the one trigger, poll and read
// ask for dataset 9 of port 1, the read from offset 0 for 984 bytes.
TEST_F(PcieTelemetry, CreditView) {
    // The six counts follow the record's field order, pd through cplh.
    payload_set(0, 1, TELEMETRY_DATASET_CREDIT, pcie_credit_record_s{10, 20, 30, 40, 50, 60});
    auto r = tarvok({"show", "pcie", "credit", "--port", "1", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, k_credit_legend + credit_block(0, {"10", "20", "30", "40", "50", "60"}));
    // Each message is two little-endian 32-bit words: dataset 9 and then port 1. For the read, the
    // words are offset 0 and length 0x3d8 = 984.
    EXPECT_EQ(sent_msg(0, k_telemetry_trigger_msg), std::vector<std::string>{"0900000001000000"});
    EXPECT_EQ(sent_msg(0, k_telemetry_poll_msg), std::vector<std::string>{"0900000001000000"});
    EXPECT_EQ(sent_msg(0, k_telemetry_read_msg), std::vector<std::string>{"00000000d8030000"});

    // Port 2 was never set: its credits are zeros.
    r = tarvok({"show", "pcie", "credit", "-p", "2", "-b", cards[1].bdf});
    // The second card is chosen by its bus address instead of its uuid, and its trigger names port
    // 2.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, k_credit_legend + credit_block(1, {"0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(sent_msg(1, k_telemetry_trigger_msg), std::vector<std::string>{"0900000002000000"});
}

// A full TROX dataset (1192 bytes) takes reads at 0 and 984. An entry count
// of 40 shows at most the record's 36 entries, less those that give no row.
TEST_F(PcieTelemetry, TroxView) {
    // The count of 40 exceeds PCIE_TROX_ENTRY_MAX, so the view must clamp it to the record's
    // entries.
    pcie_trox_record_s rec{};
    rec.count = 40;
    // Setting sub_port to the index makes each row's Sub-Port column show the entry's slot.
    auto entry = [&](size_t i, uint32_t source, uint8_t id, uint64_t value, uint32_t kind = 0, uint8_t overflow = 0) {
        rec.entries[i].source = source;
        rec.entries[i].sub_port = static_cast<uint8_t>(i);
        rec.entries[i].event_id = id;
        rec.entries[i].value = value;
        rec.entries[i].kind = kind;
        rec.entries[i].overflow = overflow;
    };
    entry(0, 11, 60, 7);
    // The MEXA kind changes the label to ZORL-MEXA and hides the sub-port and event as "-".
    // Overflow 1 shows as T.
    entry(1, 3, 0, 9, PCIE_TROX_KIND_MEXA, 1);
    // Kind 5 labels the row ZORL-DL. The maximum 64-bit value must print in full, as
    // 18446744073709551615.
    entry(2, 3, 0, 18446744073709551615ull, 5);
    entry(3, 4, 3, 0);   // unnamed, nothing counted: no row
    entry(4, 4, 3, 5);   // unnamed: its id
    entry(5, 13, 7, 3);  // no such source: no label
    entry(6, 0, 99, 0);  // no row
    // Fills slots 7 through 35, giving 29 rows of one named event whose value equals the slot.
    for (size_t i = 7; i < PCIE_TROX_ENTRY_MAX; i++) entry(i, 2, 111, i);
    payload_set(0, 2, TELEMETRY_DATASET_TROX, rec);

    auto r = tarvok({"show", "pcie", "internal", "statistics", "trox", "--port", "2", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Both reads ask for 984 bytes, at offsets 0 and 984 (0x3d8), because 1192 bytes do not fit in
    // one chunk.
    EXPECT_EQ(sent_msg(0, k_telemetry_read_msg), (std::vector<std::string>{"00000000d8030000", "d8030000d8030000"}));
    const size_t legend_end = r.out.find("F : counter has not overflowed\n\n");
    ASSERT_NE(legend_end, std::string::npos) << r.out;
    // An rfind at position 0 is a starts-with test: the legend must open the output.
    EXPECT_EQ(r.out.rfind("\nLegend:\n\nSource:\nRXTL-TX : RX TL buffer occupancy (TX core clock) RXTL-LC : ", 0), 0u);
    // The view proper starts right after the legend's last line and its blank line.
    const std::string view = r.out.substr(legend_end + strlen("F : counter has not overflowed\n\n"));
    const auto row = [](const std::string& source, const std::string& sub, const std::string& event,
                        const std::string& value, const char* overflow) {
        // The widths 10+8+40+20+8 plus four two-blank gaps make 94, the length of the TROX rules.
        return cells({{source, 10}, {sub, 8}, {event, 40}, {value, 20}, {overflow, 8}});
    };
    // Slots 3 and 6 give no row. The unnamed id 3 shows as "#3", and source 13 shows an empty
    // label.
    std::string rows = row("LC-TX", "0", "LC_PERF_Total_Time_Cnt_By_80ns", "7", "F") +
                       row("ZORL-MEXA", "-", "-", "9", "T") +
                       row("ZORL-DL", "-", "-", "18446744073709551615", "F") + row("RCB-LC", "4", "#3", "5", "F") +
                       row("", "5", "#7", "3", "F");
    for (size_t i = 7; i < PCIE_TROX_ENTRY_MAX; i++) {
        rows += row("TXTL-LC", std::to_string(i), "TX_PERF_FC_tlp_used_merged_fc", std::to_string(i), "F");
    }
    EXPECT_EQ(view, heading(0) + dashes(94) + row("Source", "Sub-Port", "Event", "Value", "Overflow") + dashes(94) +
                        rows + dashes(94) + "\n");
}

TEST_F(PcieTelemetry, LtssmView) {
    pcie_ltssm_record_s rec{};
    rec.count = 3;
    // State 16, speed 3 and width 5 show as RX_L0_TX_L0, Gen4 and x12.
    rec.entries[0] = {1500, 16, 3, 5};
    // State, speed and width out of range each show "-". The largest 32-bit duration still prints
    // in full.
    rec.entries[1] = {4294967295u, 62, 6, 7};
    rec.entries[2] = {0, 9, 0, 3};
    // Lies past count 3, so it must not appear.
    rec.entries[3] = {1, 1, 1, 1};  // beyond the count
    payload_set(1, 1, TELEMETRY_DATASET_LTSSM, rec);
    auto r = tarvok({"show", "pcie", "ltssm", "--port", "1", "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ltssm_view(1, {cells({{"RX_L0_TX_L0", 25}, {"Gen4", 6}, {"x12", 6}, {"1500", 16}}),
                                    cells({{"-", 25}, {"-", 6}, {"-", 6}, {"4294967295", 16}}),
                                    cells({{"CONFIGURATION_STEP1", 25}, {"Gen1", 6}, {"x4", 6}, {"0", 16}})}));

    // A count past the record's 64 entries shows 64; a count of 0 the frame alone.
    rec.count = 1000;
    payload_set(1, 1, TELEMETRY_DATASET_LTSSM, rec);
    r = tarvok({"show", "pcie", "ltssm", "--port", "1", "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    // The rows lie between the second rule and the third.
    std::vector<size_t> rules;
    // Counts the output lines that equal a 59-dash rule. The leading newline of the heading shifts
    // the indexes, but only their difference is used.
    std::istringstream out(r.out);
    size_t at = 0;
    for (std::string line; std::getline(out, line); at++) {
        if (line == std::string(59, '-')) rules.push_back(at);
    }
    ASSERT_EQ(rules.size(), 3u) << r.out;
    // The rules above and below the header are the first two and the closing rule is the third, so
    // for example rules at 3, 5 and 70 give 64 rows.
    const size_t lines = rules[2] - rules[1] - 1;
    EXPECT_EQ(lines, 64u) << r.out;
    // Port 2 was never set on this card, so its count is 0 and only the frame is printed.
    r = tarvok({"show", "pcie", "ltssm", "--port", "2", "-c", uuid(1)});
    EXPECT_EQ(r.out, ltssm_view(1, {}));
}

// The firmware may need up to four polls 120 ms apart; pending after the
// fourth, the card fails. Other failures of the collection, each the card's
// own text (the view prints nothing of it on stdout), and what passes.
TEST_F(PcieTelemetry, CollectionOutcomes) {
    // Each case starts from a reset emulator, runs the LTSSM view on card 0 port 1, and expects
    // either the empty frame or the card's error alone.
    const struct {
        const char* what;
        std::vector<std::string> setup;  // ctl lines on card 0
        std::vector<std::string> env;
        const char* err;  // null: the view succeeds
    } cases[] = {
        {"three pending polls", {"set 0 pcie_tm_pending 3"}, {}, nullptr},
        {"four pending polls", {"set 0 pcie_tm_pending 4"}, {}, "ERROR - Telemetry data not ready after 4 polls (480 ms)"},
        {"trigger status 1", {"set 0 pcie_tm_trigger_status 1"}, {}, nullptr},
        {"trigger status 2", {"set 0 pcie_tm_trigger_status 2"}, {}, "ERROR - Telemetry trigger rejected, status: 2"},
        {"poll error", {emu::fault(0, k_telemetry_poll_msg, "status 5")}, {}, "ERROR - Telemetry poll error, status: 5"},
        {"poll size 32", {"set 0 pcie_tm_poll_size 32"}, {}, "ERROR - Telemetry dataset too small"},
        {"poll size 33", {"set 0 pcie_tm_poll_size 33"}, {}, nullptr},
        {"poll size past the record", {"set 0 pcie_tm_poll_size 1061"}, {},
         "ERROR - Telemetry payload (1029 bytes) exceeds destination buffer (1028 bytes)"},
        {"chunk length 0", {"set 0 pcie_tm_chunk 0"}, {},
         "ERROR - Telemetry read chunk length 0 at offset 0 does not fit the dataset of 1060 bytes"},
        {"chunk length 2000", {"set 0 pcie_tm_chunk 2000"}, {},
         "ERROR - Telemetry read chunk length 2000 at offset 0 does not fit the dataset of 1060 bytes"},
        {"chunk past the total", {"set 0 pcie_tm_chunk 984", "set 0 pcie_tm_poll_size 1060"}, {},
         "ERROR - Telemetry read chunk length 984 at offset 984 does not fit the dataset of 1060 bytes"},
        {"read status 11", {emu::fault(0, k_telemetry_read_msg, "status 11")}, {}, nullptr},
        {"read status 3", {emu::fault(0, k_telemetry_read_msg, "status 3")}, {},
         "ERROR - Failed to read telemetry data, status : 3"},
        {"read card errno", {emu::fault(0, k_telemetry_read_msg, "errno 5")}, {},
         "ERROR - Failed to read telemetry data, err : 5"},
        {"read card errno ignored", {emu::fault(0, k_telemetry_read_msg, "errno 5")}, {"IGNORE_IPC_ERR=1"}, nullptr},
        {"read reply short", {emu::fault(0, k_telemetry_read_msg, "size 999")}, {"IGNORE_IPC_ERR=1"},
         "ERROR - TELEMETRY_READ_IMMEDIATE_RESULT IPC response size 999 doesn't match expected size 1000"},
        // Trigger and poll fail only when the exchange itself does, whatever
        // IGNORE_IPC_ERR says.
        {"trigger card errno", {emu::fault(0, k_telemetry_trigger_msg, "errno 5")}, {}, nullptr},
        {"trigger exchange failed", {emu::fault(0, k_telemetry_trigger_msg, "fail")}, {},
         "ERROR - Telemetry trigger IPC failed, err: 0"},
        {"poll exchange failed", {emu::fault(0, k_telemetry_poll_msg, "fail")}, {"IGNORE_IPC_ERR=1"},
         "ERROR - Telemetry poll IPC failed, err: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emu::reset();
        for (const std::string& line : c.setup) emu::ctl(line);
        const auto r = tarvok({"show", "pcie", "ltssm", "--port", "1", "-c", uuid(0)}, c.env);
        if (!c.err) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, ltssm_view(0, {}));
            continue;
        }
        // Failures exit with 255. The error goes to stderr with the card's prefix, and nothing is
        // printed to stdout.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(0) + c.err + "\n");
        EXPECT_EQ(r.out, "");
    }
    // Three pending answers and then a ready one make four polls, the most that still succeeds.
    emu::reset();
    emu::ctl("set 0 pcie_tm_pending 3");
    ASSERT_EQ(tarvok({"show", "pcie", "ltssm", "--port", "1", "-c", uuid(0)}).status, 0);
    EXPECT_EQ(sent_msg(0, k_telemetry_poll_msg).size(), 4u);
}

// A card that answers after the fixed 600 ms is late whatever
// TARVOK_CMD_TIMEOUT says; the other card is still shown, after the late
// card's text in card order, and the legend comes first.
TEST_F(PcieTelemetry, LateCardAmongOthers) {
    // A 700 ms delay on the trigger exceeds the fixed 600 ms wait.
    emu::ctl(emu::fault(0, k_telemetry_trigger_msg, "delay 700"));
    // With no card option, every card is queried. The larger timeout in the environment must not
    // lengthen the per-card wait.
    const auto r = tarvok({"show", "pcie", "credit", "--port", "1"}, {"TARVOK_CMD_TIMEOUT=60"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Connection timed out\n");
    EXPECT_EQ(r.out, k_credit_legend + credit_block(1, {"0", "0", "0", "0", "0", "0"}));
}

// The port is checked before any card is selected or the legend printed.
TEST_F(PcieTelemetry, PortRefusedFirst) {
    // The cases are a missing port, port 3, and an unknown card with a valid port. Each must fail
    // before any trigger reaches card 0.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"show", "pcie", "credit"},
             {"show", "pcie", "internal", "statistics", "trox", "--port", "3"},
             {"show", "pcie", "credit", "--port", "1", "-c", "no-such-card"}}) {
        const auto r = tarvok(words);
        EXPECT_EQ(r.status, 255) << words.back();
        EXPECT_EQ(r.out.find("Legend"), std::string::npos) << words.back();
        EXPECT_TRUE(sent_msg(0, k_telemetry_trigger_msg).empty());
    }
}

}  // namespace
