// The packet-buffer views that take id lists: buffer-config, accounting-group
// and shared-pool from the chip's registers, and every list's refusals.
#include "tests/qos/qos_pb_util.h"

namespace qostest {
namespace {

// Base of packet-buffer port 0's input-queue configuration; each queue has one 64-bit word, 8
// bytes apart, so queue 3 sits at offset 24.
constexpr uint64_t IQ_CONFIG_PB0 = 0x41e42200;

// One seeded queue checks the field layout in the table and in JSON; the id-list runs then check
// which ports are chosen and in what order.
TEST_F(ShowQosPb, BufferConfig) {
    // Six fields packed high to low: 5, 3, 100, 10, 20 and 30. The expected row lists them in the
    // same order, so 10, 20 and 30 must show as 80, 40 and 120 in the last three threshold
    // columns.
    const uint64_t q3 = 5ull << 57 | 3ull << 54 | 100ull << 39 | 10ull << 26 | 20ull << 13 | 30;
    // reg64 records both halves, so TearDown zeroes them and later tests see queue 3 unset again.
    reg64(0, IQ_CONFIG_PB0 + 8 * 3, q3);
    auto r = pb({"buffer-config", "-c", uuid(0), "--pb-port", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const char* row = "%-15u%-15u%-15u%-15u%-20u%-18u%-18u%-20u\n";
    std::string want = fill("\nNIC  : @U1@ (@B1@)\n") + dashes(130) +
                       "Port           Input queue    Accounting     Alpha          Admit          shared pool       "
                       "  Xoff                Maximum             \n" +
                       fmt("%35s%30s%20s%18s%20s\n", {"group", "offset", "threshold", "threshold", "threshold"}) +
                       fmt("%84s%18s%19s\n", {"(cells)", "(cells)", "(cells)"}) + dashes(130);
    for (unsigned q = 0; q < 32; q++) {
        // Every column of the other 31 queues stays zero; only the queue id shows.
        want += q == 3 ? row_u(row, {0, 3, 5, 3, 100, 80, 40, 120}) : row_u(row, {0, q, 0, 0, 0, 0, 0, 0});
    }
    EXPECT_EQ(r.out, want + dashes(130) + "\n");

    r = pb({"buffer-config", "-c", uuid(0), "-j", "--pb-port", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto nic = items(json(r.out).get_child("nic"));
    ASSERT_EQ(nic.size(), 1u);
    // Index 3 works only if the JSON array keeps queue order, with one entry per queue 0 to 31.
    auto e = items(nic[0].get_child("buffer_config"))[3];
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"pb_port", "0"}, {"pb_input_queue", "3"}, {"accounting_group", "5"}, {"alpha", "3"},
             {"admit_offset", "100"}, {"shared_pool_threshold", "80"}, {"xoff_threshold", "40"},
             {"max_threshold", "120"}}) {
        EXPECT_EQ(e.get<std::string>(key), value) << key;
    }

    // Without --pb-port: ports 0, 2, 3, 4, 5, 32 queues each; listed ports in
    // the order they first appear.
    r = pb({"buffer-config", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    // Counting starts at the rule just above the first port-0 row, so the header's own rules are
    // not counted. Five ports of 32 queues give the 160 rows.
    const auto rows = lines_from(r.out.substr(r.out.find(dashes(130) + "0 ")), "");
    EXPECT_EQ(rows.size(), 160u + 3);  // rows and the rules around them, the blank line
    // No row may start with "1 ", so port 1 is skipped by default.
    EXPECT_EQ(lines_from(r.out, "1 ").size(), 0u);
    r = pb({"buffer-config", "-c", uuid(0), "--pb-port", "3,2-3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 3 is listed twice ("3" and the range "2-3"), yet it yields 32 rows, so a repeated port is
    // shown once.
    EXPECT_EQ(lines_from(r.out, "3 ").size(), 32u);
    EXPECT_EQ(lines_from(r.out, "2 ").size(), 32u);
    // Port 3 was named first, so its block must come before port 2's even though 2 is the lower
    // number.
    EXPECT_LT(r.out.find("\n3  "), r.out.find("\n2  "));

    // A port above 5 fails each card with the API's text.
    r = pb({"buffer-config", "--pb-port", "6"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    const std::string text = "ERROR - Invalid packet-buffer port value 6, please specify values between 0 and 5\n";
    // No card was selected, so both cards run and each one repeats the same text under its own
    // prefix.
    EXPECT_EQ(r.err, prefix(0) + text + prefix(1) + text);
}

// The id lists of the four views that take them, and --port, refused before
// the card is asked anything.
TEST_F(ShowQosPb, BadIdLists) {
    // One refused invocation: the arguments after "show qos packet-buffer" and the whole stderr
    // expected.
    struct case_s {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string usage = "ERROR - Incorrect usage, \"--port\" is not applicable. Please use \"--card\" or "
                              "\"--bdf\" option to picka card\n";
    // Reversed ranges, bad tokens, out-of-range numbers and --port for each view. Two of the four
    // list views are also asked with --port, which must win over their lists.
    const std::vector<case_s> cases = {
        {{"buffer-config", "--pb-port", "5-2"}, "ERROR - Invalid packet-buffer port range 5-2 specified\n"},
        {{"buffer-config", "--pb-port", "2,x"}, "ERROR - Invalid packet-buffer port(s) 2,x specified\n"},
        // Port 1 has no buffer configuration of its own.
        {{"buffer-config", "--pb-port", "1"}, "ERROR - Invalid packet-buffer port(s) 1 specified\n"},
        {{"buffer-config", "--pb-port", "0-2"}, "ERROR - Invalid packet-buffer port(s) 0-2 specified\n"},
        // Above 255: refused before a range is walked, never wrapped to 0.
        {{"buffer-config", "--pb-port", "0-4294967295"},
         "ERROR - Invalid packet-buffer port(s) 0-4294967295 specified\n"},
        {{"buffer-config", "--pb-port", "4294967296"}, "ERROR - Invalid packet-buffer port(s) 4294967296 specified\n"},
        {{"buffer-config", "--pb-port", "256"}, "ERROR - Invalid packet-buffer port(s) 256 specified\n"},
        {{"buffer-config", "-p", port(0, 1)}, usage},
        {{"headroom-map", "--pb-port", "3-2"}, "ERROR - Invalid packet-buffer port range 3-2 specified\n"},
        {{"headroom-map", "--pb-iq", "1,x"}, "ERROR - Invalid packet-buffer input queue(s) 1,x specified\n"},
        {{"headroom-map", "--pb-iq", "300-2"}, "ERROR - Invalid packet-buffer input queue(s) 300-2 specified\n"},
        {{"headroom-map", "-p", port(0, 1)}, usage},
        {{"accounting-group", "-g", "9-2"}, "ERROR - Invalid group range 9-2 specified\n"},
        {{"accounting-group", "-g", "3,,4"}, "ERROR - Invalid group(s) 3,,4 specified\n"},
        {{"accounting-group", "-g", "2,-1"}, "ERROR - Invalid group(s) 2,-1 specified\n"},
        {{"accounting-group", "-p", port(0, 1), "-g", "x"}, usage},
        {{"shared-pool", "--pool", "7-1"}, "ERROR - Invalid pool range 7-1 specified\n"},
        {{"shared-pool", "--pool", "1,256"}, "ERROR - Invalid pool(s) 1,256 specified\n"},
        {{"xoff", "-p", "x"}, usage},
    };
    for (const auto& c : cases) {
        // Clearing the emulator log first lets requests() count only what this case sent.
        emu::ctl("log clear");
        auto r = pb(c.args);
        // args[2] is the list or port value, and it labels a failure with the input that caused
        // it.
        EXPECT_EQ(r.status, 255) << c.args[2];
        EXPECT_EQ(r.err, c.err) << c.args[2];
        EXPECT_EQ(r.out, "") << c.args[2];
        // The --port refusal and the port and queue lists come before the
        // selection; only group and pool lists are read after it.
        if (c.args[0] != "accounting-group" && c.args[0] != "shared-pool") {
            // A zero request count proves these cases were refused in the tool itself, before any
            // card was asked.
            EXPECT_EQ(requests(), 0u) << c.args[2];
        }
    }
    // The selection first: a bad card alone is reported, not the bad group.
    auto r = pb({"accounting-group", "-c", "nope", "-g", "x"});
    EXPECT_EQ(r.status, 255);
    // "group" must not appear anywhere in stderr, so the group list was never parsed.
    EXPECT_EQ(r.err.find("group"), std::string::npos) << r.err;
}

TEST_F(ShowQosPb, AccountingGroupAndSharedPool) {
    // Group 7's word. The expected row below reads it as pool 2, alpha 4 and maximum 400.
    reg(0, 0x41e42480 + 4 * 7, 0x28064);
    reg(0, 0x41e42660 + 4 * 2, 0x12345);
    // "7,3-5,4" becomes 7, 3, 4, 5: first-appearance order, and the repeated 4 is dropped.
    auto r = pb({"accounting-group", "-c", uuid(0), "-g", "7,3-5,4"});
    ASSERT_EQ(r.status, 0) << r.err;
    const char* row = "%-20u%-20u%-20u%-20u\n";
    EXPECT_EQ(r.out, fill("\nNIC  : @U1@ (@B1@)\n") + dashes(80) +
                         fmt("%-20s%-20s%-20s%-20s\n", {"Accounting", "Shared", "Alpha", "Maximum"}) +
                         fmt("%5s%20s%44s\n", {"group", "pool", "threshold"}) + fmt("%68s\n", {"(cells)", ""}) +
                         dashes(80) + row_u(row, {7, 2, 4, 400}) + row_u(row, {3, 0, 0, 0}) +
                         row_u(row, {4, 0, 0, 0}) + row_u(row, {5, 0, 0, 0}) + dashes(80) + "\n");
    r = pb({"accounting-group", "-c", uuid(0), "-j"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto groups = items(items(json(r.out).get_child("nic"))[0].get_child("accounting_group"));
    // Without -g every group from 0 to 31 is listed, so index 7 is group 7.
    ASSERT_EQ(groups.size(), 32u);
    EXPECT_EQ(groups[7].get<std::string>("id"), "7");
    EXPECT_EQ(groups[7].get<std::string>("shared_pool"), "2");
    EXPECT_EQ(groups[7].get<std::string>("alpha"), "4");
    EXPECT_EQ(groups[7].get<std::string>("max_threshold"), "400");

    r = pb({"shared-pool", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string rows;
    // Only the low part 0x345 of the seeded 0x12345 counts, times four (3348). The other seven
    // pools read zero.
    for (unsigned p = 0; p < 8; p++) rows += row_u("%-20u%-20u\n", {p, p == 2 ? 0x345u * 4 : 0});
    EXPECT_EQ(r.out, fill("\nNIC  : @U1@ (@B1@)\n") + dashes(35) + fmt("%-20s%-20s\n", {"Shared", "Maximum"}) +
                         fmt("%-20s%-18s\n", {"pool-id", "threshold"}) + fmt("%28s\n", {"(cells)", ""}) +
                         dashes(35) + rows + dashes(35) + "\n");
    // Only pool 2 is asked for, so the array holds one entry.
    r = pb({"shared-pool", "-c", uuid(0), "--pool", "2", "-j"});
    auto pools = items(items(json(r.out).get_child("nic"))[0].get_child("shared_pool"));
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].get<std::string>("max_threshold"), std::to_string(0x345 * 4));

    // Out of the chip's range: the API's text per card; no table, no document.
    r = pb({"accounting-group", "-c", uuid(0), "-g", "32", "-j"});
    EXPECT_EQ(r.status, 255);
    // The JSON flag changes nothing here: a refused card writes nothing at all to stdout.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Invalid accounting group value 32, please specify values between 0 and 31\n");
    r = pb({"shared-pool", "-c", uuid(0), "--pool", "8"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Invalid pool value 8, please specify values between 0 and 7\n");
}

}  // namespace
}  // namespace qostest
