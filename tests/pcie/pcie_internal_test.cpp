// show pcie internal (latency buckets, the bandwidth rate, the header table),
// update pcie internal latency-bucket and the --port check of the PCIe port
// views, against the emulator's PCIe block.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "commands/pcie/pcie_latency_bucket.h"
#include "commands/pcie/show_pcie_internal.h"
#include "tests/pcie/pcie_cmd_util.h"

namespace {

using pcietest::PcieCmd;

// The JSON values of key, in document order.
std::vector<std::string> json_values(const std::string& out, const std::string& key) {
    // Each match of the quoted key followed by ": \"" yields the text from there up to the next
    // double quote; the leading quote in the pattern keeps a key such as id from matching the tail
    // of a longer key ending in id.
    std::vector<std::string> v;
    const std::string head = "\"" + key + "\": \"";
    // Searching again from at + 1 moves past the current match, so each occurrence is taken once
    // and in order.
    for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
        const size_t from = at + head.size();
        // Without a closing quote, find returns npos and substr takes the rest of the output.
        v.push_back(out.substr(from, out.find('"', from) - from));
    }
    return v;
}

class PcieInternal : public PcieCmd {
  protected:
    // Reads one 32-bit register of the emulated card through the emulator's control channel; the
    // address goes as 0x hex, and strtoul with base 0 lets the answer carry its own prefix.
    uint32_t reg(int card, uint64_t pa) {
        char addr[32];
        snprintf(addr, sizeof(addr), "0x%llx", static_cast<unsigned long long>(pa));
        return static_cast<uint32_t>(strtoul(emu::ctl({"reg", std::to_string(card), "read", addr}).c_str(), nullptr, 0));
    }
    // Writes a register the same way, address and value both in 0x hex, so a test can place a
    // counter or start a window before running tarvok.
    void reg_set(int card, uint64_t pa, uint32_t v) {
        char addr[32], val[32];
        snprintf(addr, sizeof(addr), "0x%llx", static_cast<unsigned long long>(pa));
        snprintf(val, sizeof(val), "0x%x", v);
        emu::ctl({"reg", std::to_string(card), "write", addr, val});
    }
};

TEST(PcieLatencyBounds, PackedInTwentyBitFieldsAndBack) {
    // Each bound takes 20 bits from bit 0 of a 64-bit pair: 50 = 0x32 fills bits 0-19, 100 = 0x64
    // at bit 20 gives 0x06400000 in w[0], and 150 = 0x96 at bit 40 is bit 8 of w[1], giving
    // 0x9600.
    const std::array<uint32_t, 2> w = pcie_latency_bounds_pack({50, 100, 150});
    EXPECT_EQ(w[0], 0x06400032u);
    EXPECT_EQ(w[1], 0x00009600u);
    // The three largest increasing bounds must survive pack and then unpack unchanged, so no field
    // spills into its neighbour.
    const std::array<uint32_t, 3> top = {k_pcie_latency_bound_max - 2, k_pcie_latency_bound_max - 1,
                                         k_pcie_latency_bound_max};
    EXPECT_EQ(pcie_latency_bounds_unpack(pcie_latency_bounds_pack(top)), top);
    EXPECT_EQ(pcie_latency_bounds_pack(top)[1] >> 28, 0u);  // bits 60-63 stay clear
}

// Items in hundredths, rounded to the nearest; none cut to the field.
TEST(PcieLatencyBounds, ItemsParsed) {
    // Rounding is half up at the third decimal, so 0.005 gives 1 and 0.004 gives 0; a trailing us
    // is accepted; 10485.75 is 1048575 = 0xFFFFF, the largest 20-bit value, while 10485.76 needs
    // 21 bits and is refused rather than cut.
    const struct {
        const char* item;
        int64_t hundredths;  // -1: refused
    } cases[] = {
        {"0.53", 53}, {"0.005", 1}, {"0.004", 0}, {"1.5us", 150}, {"10485.75", 1048575},
        {"10485.76", -1}, {"20000", -1}, {"1e300", -1}, {"", -1}, {"abc", -1}, {"nan", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // -7 is neither a valid result nor the refused marker, so a success that leaves h
        // unwritten fails the check.
        int64_t h = -7;
        std::string why;
        const int32_t rc = pcie_latency_item_parse(c.item, &h, &why);
        if (c.hundredths < 0) {
            EXPECT_EQ(rc, -1);
            // The refusal quotes the item verbatim, so the empty item leaves two spaces between
            // value and specified.
            EXPECT_EQ(why, std::string("ERROR - Invalid latency value ") + c.item + " specified\n");
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(h, c.hundredths);
        }
    }
}

// show pcie must list its four children; show pcie internal alone is a group node and fails with
// its usage; the port views take --port only as 1 or 2.
TEST_F(PcieInternal, NodesAndPortCheck) {
    const std::string listing = help({"show", "pcie"});
    // Matching a line feed, two spaces and a trailing space picks out a listed command name, not
    // the same word inside another line.
    for (const char* n : {"ats", "credit", "internal", "ltssm"}) EXPECT_NE(listing.find("\n  " + std::string(n) + " "), std::string::npos) << n;
    auto r = tarvok({"show", "pcie", "internal"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.rfind("Usage:\n  tarvok show pcie internal [flags]\n", 0), 0u) << r.out;
    EXPECT_NE(help({"show", "pcie", "internal", "statistics", "trox"}).find("--port, -p <1-2>"), std::string::npos);
    const struct {
        std::vector<std::string> words;
        const char* err;
    } cases[] = {
        {{"show", "pcie", "ltssm"}, "ERROR - --port is required\n"},
        {{"show", "pcie", "ltssm", "--port", "0"}, "ERROR - Invalid value specified for \"--port\", must be 1-2\n"},
        {{"show", "pcie", "ltssm", "--port", "3"}, "ERROR - Invalid value specified for \"--port\", must be 1-2\n"},
        {{"show", "pcie", "internal", "statistics", "trox", "-p", "3"},
         "ERROR - Invalid value specified for \"--port\", must be 1-2\n"},
    };
    // Port refusals print only the error, with stdout empty, unlike the latency-bucket refusals
    // below that add the node's help.
    for (const auto& c : cases) {
        r = tarvok(c.words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(PcieInternal, LatencyBucketUpdate) {
    // 0.5, 1 and 1.5 become 50, 100 and 150 hundredths, so the two read-bound registers hold the
    // same words as in the packing test.
    auto r = tarvok({"update", "pcie", "internal", "latency-bucket", "--read", "0.5,1,1.5", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, prefix(0) + "PCIe latency bucket update Successful\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(reg(0, 0x55A820B8), 0x06400032u);
    EXPECT_EQ(reg(0, 0x55A820BC), 0x00009600u);

    r = tarvok({"update", "pcie", "internal", "latency-bucket", "-w", "0.53,1,2", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first write bound sits in the low 20 bits of its register: 0.53 becomes 53 hundredths.
    EXPECT_EQ(reg(0, 0x55A82030) & 0xFFFFF, 53u);
    EXPECT_EQ(reg(0, 0x55A820B8), 0x06400032u);  // the other direction untouched

    const std::string usage = help({"update", "pcie", "internal", "latency-bucket"});
    const struct {
        std::vector<std::string> flags;
        const char* err;
        // help marks the refusals that print a blank line and the node's usage on stdout; a wrong
        // number of values prints the error alone.
        bool help;
    } cases[] = {
        {{"--write", "2,1,3"}, "ERROR - Latency bucket values must be in increasing order\n", true},
        {{"--write", "1,1,3"}, "ERROR - Latency bucket values must be in increasing order\n", true},
        {{"--write", "0,1,2"}, "ERROR - Latency must be more than 0\n", true},
        {{"--read", "0.004,1,2"}, "ERROR - Latency must be more than 0\n", true},
        {{"--read", "1,2,20000"}, "ERROR - Invalid latency value 20000 specified\n", true},
        {{"--read", "1,,2"}, "ERROR - Invalid latency value  specified\n", true},
        {{"--read", "1,2", "--write", "1,2,3"}, "ERROR - Only one of read or write flag can be specified\n", true},
        {{}, "ERROR - Either read or write flag must be specified\n", true},
        {{"--write", "1,2"}, "ERROR - No.of latencies specified should be 3\n", false},
        {{"--write", "1,2,3,4"}, "ERROR - No.of latencies specified should be 3\n", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"update", "pcie", "internal", "latency-bucket"};
        words.insert(words.end(), c.flags.begin(), c.flags.end());
        // Every case targets card 0, whose write register is checked after the loop.
        words.insert(words.end(), {"-c", uuid(0)});
        SCOPED_TRACE(testing::PrintToString(c.flags));
        r = tarvok(words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.help ? "\n" + usage : "");
    }
    // The write register still holds 53 after every refused line, so none of them changed the
    // card.
    EXPECT_EQ(reg(0, 0x55A82030) & 0xFFFFF, 53u);
}

// Every transaction of the emulated chip takes 0.7 us.
TEST_F(PcieInternal, LatencyBucketShow) {
    // With read bounds 0.5, 1 and 1.5, every 0.7 us transaction falls in the 0.50 - 1.00 range and
    // the other three rows stay 0.
    auto r = tarvok({"update", "pcie", "internal", "latency-bucket", "--read", "0.5,1,1.5", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    r = tarvok({"show", "pcie", "internal", "latency-bucket", "--read", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string head = "NIC  : " + uuid(0) + " (" + cards[0].bdf + ")\n" + std::string(52, '-') +
                             "\nLatency Range              No.of Transactions       \n(in usecs)" +
                             std::string(42, ' ') + "\n" + std::string(52, '-') + "\n";
    // A row is the label padded to 27 columns and the count padded to 25; a count of 25 or more
    // characters gets no padding.
    const auto row = [](const char* label, const std::string& n) {
        return std::string(label) + std::string(27 - strlen(label), ' ') + n + std::string(n.size() < 25 ? 25 - n.size() : 0, ' ') + "\n";
    };
    const size_t at = r.out.find("0.50 - 1.00");
    ASSERT_NE(at, std::string::npos) << r.out;
    // The count is read from column 27 up to the next space, since it keeps growing while the chip
    // runs; the test only needs it nonzero.
    const std::string count = r.out.substr(at + 27, r.out.find(' ', at + 27) - at - 27);
    EXPECT_NE(count, "0");
    EXPECT_EQ(r.out, head + row("0.00 - 0.50", "0") + row("0.50 - 1.00", count) + row("1.00 - 1.50", "0") +
                         row("1.50 - max", "0") + "\n");

    r = tarvok({"update", "pcie", "internal", "latency-bucket", "--write", "1,2,3", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    const uint32_t lo = reg(0, 0x55A82030), hi = reg(0, 0x55A82034);
    r = tarvok({"show", "pcie", "internal", "latency-bucket", "--write", "--detail", "-j", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lows = json_values(r.out, "low"), highs = json_values(r.out, "high"),
                                   counts = json_values(r.out, "transactions");
    // With write bounds 1, 2 and 3, --detail shows ten ranges ending in max; only index 1, the
    // range whose high is 1, holds the 0.7 us transactions.
    EXPECT_EQ(lows, (std::vector<std::string>{"0", "0", "1", "1", "2", "2", "3", "4", "5", "6"})) << r.out;
    EXPECT_EQ(highs, (std::vector<std::string>{"0.5", "1", "1.5", "2", "2.5", "3", "4", "5", "6", "max"}));
    ASSERT_EQ(counts.size(), 10u);
    for (size_t i = 0; i < counts.size(); i++) EXPECT_EQ(counts[i] != "0", i == 1) << i;
    // Showing the detail leaves both write-bound registers as the update set them.
    EXPECT_EQ(reg(0, 0x55A82030), lo);
    EXPECT_EQ(reg(0, 0x55A82034), hi);

    const std::string usage = help({"show", "pcie", "internal", "latency-bucket"});
    r = tarvok({"show", "pcie", "internal", "latency-bucket"});
    EXPECT_EQ(r.status, 255);
    // The show node, like the update node, needs one of --read or --write and prints its usage
    // when neither is given.
    EXPECT_EQ(r.err, "ERROR - Either read or write flag must be specified\n");
    EXPECT_EQ(r.out, "\n" + usage);
}

// Returns the read rate in Mbps: the number after the label, times 1000 when its unit is Gbps, so
// 1.00 (Gbps) gives 1000; -1 when the label is missing.
double read_rate_mbps(const std::string& out) {
    const std::string label = "Read bandwidth           : ";
    const size_t at = out.find(label);
    if (at == std::string::npos) return -1;
    size_t used = 0;
    const double v = std::stod(out.substr(at + label.size()), &used);
    return out.compare(at + label.size() + used, 7, " (Gbps)") == 0 ? v * 1000 : v;
}

// 125,000,000 bytes a second is 1 Gbps, also when the 50-bit counter wraps
// between the two samples.
TEST_F(PcieInternal, BandwidthRate) {
    const std::string usage = help({"show", "pcie", "internal", "statistics"});
    // Without --rate, statistics fails with the error and the node's usage, even when -j is given.
    auto r = tarvok({"show", "pcie", "internal", "statistics", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - \"--rate\" flag must be specified\n");
    EXPECT_EQ(r.out, "\n" + usage);

    // Bits 32-49 of the 50-bit read counter are all set; with the low word below, the counter is
    // 0x3B9AC60 = 62,499,936 bytes short of 2^50.
    reg_set(0, 0x55A4896C, 0x3FFFF);  // half a second before the wrap
    reg_set(0, 0x55A48968, 0xFC4653A0);
    set(0, "pcie_rd_rate", "125000000");
    r = tarvok({"show", "pcie", "internal", "statistics", "--rate", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    const double mbps = read_rate_mbps(r.out);
    // 900 to 1100 Mbps allows 10 percent either side of 1000.
    EXPECT_GT(mbps, 900);
    EXPECT_LT(mbps, 1100) << r.out;
    // No write rate was set, so the write line reads 0.00 in Mbps.
    EXPECT_NE(r.out.find("\nWrite bandwidth          : 0.00 (Mbps)\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("NIC  : " + uuid(0) + " (" + cards[0].bdf + ")\n" + std::string(58, '-') + "\n", 0), 0u);
    EXPECT_LT(reg(0, 0x55A4896C), 0x3FFFFu);  // it did wrap

    r = tarvok({"show", "pcie", "internal", "statistics", "--rate", "-j", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json_values(r.out, "id"), std::vector<std::string>{uuid(0)}) << r.out;
    const std::vector<std::string> rd = json_values(r.out, "read_bandwidth_bytes_per_sec");
    ASSERT_EQ(rd.size(), 1u);
    // JSON gives bytes per second: 112e6 to 138e6 brackets 125,000,000 by about 10 percent.
    EXPECT_GT(std::stod(rd[0]), 112e6);
    EXPECT_LT(std::stod(rd[0]), 138e6);
    EXPECT_EQ(json_values(r.out, "write_bandwidth_bytes_per_sec"), std::vector<std::string>{"0"});
    EXPECT_EQ(json_values(r.out, "write_bandwidth_mbps"), std::vector<std::string>{"0"});
}

// A reset gives the card new BAR files: the chip counts in those, at the
// rates set since, and a reset in the middle of its counting neither stops
// nor stalls it.
TEST_F(PcieInternal, ChipCountsOnTheNewCardAfterReset) {
    // Each round starts from a fresh reset, so counting must resume on new BAR files three times
    // over.
    for (int round = 0; round < 3; round++) {
        emu::reset();
        set(1, "pcie_wr_rate", "1000000");
        reg_set(1, 0x55A82004, 0x2);  // a write-latency window from zero
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Polls every 10 ms, for at most 5 seconds, while bit 0x2 is still set or either count is
        // still zero; the checks after the loop turn a timeout into failures rather than a hang.
        while ((reg(1, 0x55A82004) & 0x2 || reg(1, 0x55A48960) == 0 || reg(1, 0x55A8203C) == 0) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_NE(reg(1, 0x55A48960), 0u) << round;
        EXPECT_NE(reg(1, 0x55A8203C), 0u) << round;  // 0.7 us between 0.5 and 1
        EXPECT_EQ(reg(1, 0x55A82004) & 0x2, 0u) << round;
        EXPECT_EQ(reg(0, 0x55A48960), 0u) << round;  // card 0 writes nothing
    }
}

TEST(PcieHeaderEntry, FieldsFromTheWords) {
    // User fields with only bit 79 set; PASID value across words 0 and 1.
    const std::string t = pcie_header_entry_text("u", 3, {0xFFE00000u, 0x1FFu, 0, 0, 0, 1});
    // Word 0's bits 21-31 (11 bits) and word 1's bits 0-8 (9 bits) make 20 set bits, shown as
    // 0xfffff.
    EXPECT_NE(t.find("  PASID value                              : 0xfffff\n"), std::string::npos) << t;
    EXPECT_NE(t.find("  User fields                              : 0x00000000000080000000000000000000\n"),
              std::string::npos);
    // Word 2's bits 17-31 (15 bits) and words 3 and 4 (64 bits) fill user-field bits 0-78, 79 set
    // bits; word 5's bit 0 is then bit 79, as in t.
    const std::string u = pcie_header_entry_text("u", 3, {0, 0, 0xFFFE0000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0});
    EXPECT_NE(u.find("  User fields                              : 0x0000000000007fffffffffffffffffff\n"),
              std::string::npos)
        << u;
    // 0x30 sets word 2's bits 4 and 5, shown as the read origin 0x3, while the translation
    // attributes stay 0.
    const std::string a = pcie_header_entry_text("u", 3, {0, 0, 0x30u, 0, 0, 0});
    EXPECT_NE(a.find("  ATS read transaction origin              : 0x3\n"), std::string::npos) << a;
    EXPECT_NE(a.find("  ATS read translation attributes          : 0x0\n"), std::string::npos);
    // The text opens with the LIF name and its number in parentheses.
    EXPECT_EQ(t.rfind("LIF: u (3)\n", 0), 0u);
    EXPECT_EQ(t.substr(t.size() - 2), "\n\n");
    size_t lines = 0;
    for (char ch : t) lines += ch == '\n';
    EXPECT_EQ(lines, 1u + 32u + 2u);  // the LIF, every field, two blank lines
}

TEST_F(PcieInternal, HeaderTable) {
    auto r = tarvok({"show", "pcie", "internal", "header-table", "--lif-hw-id", "3", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\nNIC  : " + uuid(0) + " (" + cards[0].bdf + ")\n" + std::string(64, '-') + "\nLIF: ", 0),
              0u)
        << r.out;
    // Card 0's LIF 3 is valid with BDF 0x1003, and its user fields have only bit 79 set, the same
    // value the unit test above builds.
    EXPECT_NE(r.out.find(" (3)\n  Valid                                    : 0x1\n  BDF                                      : 0x1003\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  User fields                              : 0x00000000000080000000000000000000\n"),
              std::string::npos);
    // The entry's text ends in two line feeds; one more follows it.
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "\n\n\n");

    // The LIF UUID of card 1's LIF 3 finds card 1 alone.
    r = tarvok({"show", "pcie", "internal", "header-table", "--lif-hw-id", "3", "-c", uuid(1)});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("LIF: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // The LIF name lies between "LIF: " and " (3)"; looked up with --lif alone it must find card 1
    // and never mention card 0.
    const std::string lif1 = r.out.substr(at + 5, r.out.find(" (3)", at) - at - 5);
    r = tarvok({"show", "pcie", "internal", "header-table", "--lif", lif1});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("NIC  : " + uuid(1)), std::string::npos);
    EXPECT_EQ(r.out.find(uuid(0)), std::string::npos);

    const struct {
        std::vector<std::string> flags;
        const char* err;
    } cases[] = {
        {{"--lif-hw-id", "5"}, "ERROR - Card uuid/BDF is mandatory with lif h/w id\n"},
        {{"--lif", lif1, "--lif-hw-id", "3"}, "ERROR - Specify only one of lif uuid or h/w id\n"},
        {{"--lif", lif1, "-c", uuid(1)}, "ERROR - Specify only either lif or card uuid/BDF, not both\n"},
        {{"--lif-hw-id", "70000", "-c", uuid(0)},
         "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n"},
    };
    // Each combination fails with its error and nothing on stdout; 70000 exceeds the 16-bit
    // maximum of 65535.
    for (const auto& c : cases) {
        std::vector<std::string> words = {"show", "pcie", "internal", "header-table"};
        words.insert(words.end(), c.flags.begin(), c.flags.end());
        r = tarvok(words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }

    // A LIF the card lacks: its line on stderr, without a line feed.
    r = tarvok({"show", "pcie", "internal", "header-table", "--lif-hw-id", "9", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - No lifs found");
    EXPECT_EQ(r.out, "\n");
}

}  // namespace
