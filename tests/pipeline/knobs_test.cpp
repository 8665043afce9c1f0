// The pipeline's debug knobs against the emulator: the RDMA drop test, auto-clear
// and the RSQ ring over the pipeline service (what each sends, what the card
// then shows, the refused flags), and the chip's datapath knobs written from
// the host (the register bits, the lines, a card whose register access fails).
#include <algorithm>

#include "app/runtime/card_sdk.h"
#include "asicpd_ostrel/asicpd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "commands/pipeline/chip_knob.h"
#include "tests/card/card_test_util.h"
#include "tests/pal/pal_test_util.h"
#include "tests/support/pal_record.h"

namespace {

using cardtest::CardCmd;
using strings = std::vector<std::string>;

// Tests the pipeline debug knobs against the emulated cards, through the same entry point as the
// command line. knob() and show() build the argument lists. The RDMA drop, auto-clear and RSQ ring
// tests check the payloads each card was sent on the pipeline endpoint, the text printed from the
// values the emulator holds, and refusals that send nothing. The datapath knob tests first put
// known words into emulated registers with reg_set, then run the command and read the words back
// with reg. The last two tests skip the parser: they call chip_knob_cb with a context built by
// hand, to make a register read or the mapping fail.
const strings k_internal = {"debug", "update", "pipeline", "internal"};

// Takes words by value, so k_internal and every other caller's vector stay unchanged and can be
// reused by each test.
strings with(strings words, const strings& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}
// For example, knob("rsq-ring", {"--size", "1"}) gives {"debug", "update", "pipeline", "internal",
// "rsq-ring", "--size", "1"}.
strings knob(const std::string& name, const strings& flags) { return with(with(k_internal, {name}), flags); }
// With no flags there is no -c, so the show runs on every card.
strings show(const std::string& name, const strings& flags = {}) {
    return with({"show", "pipeline", "internal", name}, flags);
}

// The helpers build expected result lines and go through emu::ctl to reach one card's registers.
// Everything else (uuid, prefix, cards, sent, set, tarvok) comes from CardCmd.
class PipelineKnobs : public CardCmd {
protected:
    // Commands differ in whether "Successful" has a trailing space. The tests pass blank=true for
    // rdma-drop, rsq-ring, packet-drop and invalidate-coalesce, and false for auto-clear and
    // dcache-update.
    std::string ok(int card, bool blank) { return prefix(card) + (blank ? "Successful \n" : "Successful\n"); }
    // Returns the emulator's reply exactly as given, trailing newline included, which is why the
    // expectations read like "0x80001001\n".
    std::string reg(int card, uint64_t pa) {
        char b[32];
        snprintf(b, sizeof(b), "0x%lx", static_cast<unsigned long>(pa));
        return emu::ctl({"reg", std::to_string(card), "read", b});
    }
    // Address and value are sent in decimal, whereas reg sends the address in hex.
    void reg_set(int card, uint64_t pa, uint32_t v) {
        emu::ctl({"reg", std::to_string(card), "write", std::to_string(pa), std::to_string(v)});
    }
};

// --- RDMA drop test ---

TEST_F(PipelineKnobs, RdmaDropSetThenShown) {
    auto r = tarvok(knob("rdma-drop", {"--enable", "--drop-type", "cont", "--cont-drop-count", "5", "--drop-after",
                                       "10", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + ok(0, true) + "\n");
    EXPECT_EQ(r.err, "");
    // Only card 0, the one selected by -c, gets the update, and it gets exactly one.
    EXPECT_EQ(sent(0, JVX_EP_PIPELINE, RDMA_DROP_UPDATE_OPCODE), strings{"0100000000ff0302050000000a00000000"});
    EXPECT_TRUE(sent(1, JVX_EP_PIPELINE, RDMA_DROP_UPDATE_OPCODE).empty());

    set(0, "rdma_drop_counters", "5000000000,77,3,1,9");
    // The counters are set after the update. The configuration lines show the updated values
    // (cont, 5, 10), and packet types read 0x03ff even though no --packet-types was given. From
    // the set values, 5000000000 is printed whole as processed, 77 as dropped, 3 as cont dropped,
    // 1 as "yes" for cont active and 9 as retx dropped.
    r = tarvok(show("rdma-drop", {"-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\nNIC " + uuid(0) + " (" + cards[0].bdf +
                         "):\n"
                         "  Enabled:               yes\n"
                         "  Drop type:             cont\n"
                         "  Drop frequency:        0\n"
                         "  Packet types:          0x03ff\n"
                         "  Continuous drop count: 5\n"
                         "  Drop after:            10\n"
                         "  Ignore retx:            Disabled\n"
                         "  --- Counters ---\n"
                         "  Total pkts processed:  5000000000\n"
                         "  Total pkts dropped:    77\n"
                         "  Total Retx pkts dropped:    9\n"
                         "  Cont dropped pkts:     3\n"
                         "  Cont drop active:      yes\n"
                         "\n");
    // The show sends a single get request to the selected card.
    EXPECT_EQ(sent(0, JVX_EP_PIPELINE, RDMA_DROP_GET_OPCODE), strings{"00"});
}

// Every refusal comes after the selection and before any card is sent the
// update.
TEST_F(PipelineKnobs, RdmaDropRefusals) {
    struct case_s {
        strings flags;
        std::string err;
    };
    // The mode checks come first. A missing --drop-type, a wrong-case "RAND", a zero frequency for
    // rand and a zero count for cont are each refused. The 24-bit limit of 16777215 is then
    // checked on every value given, even one the chosen mode does not use.
    const case_s cases[] = {
        {{"--enable"}, "ERROR - Specify --drop-type ('rand' or 'cont') when enabling\n"},
        {{"--enable", "--drop-type", "RAND", "--frequency", "5"},
         "ERROR - Invalid --drop-type 'RAND', use 'rand' or 'cont'\n"},
        {{"--enable", "--drop-type", "rand"}, "ERROR - --frequency must be > 0 for --drop-type rand\n"},
        {{"--enable", "--drop-type", "cont"}, "ERROR - --cont-drop-count must be > 0 for --drop-type cont\n"},
        // The limits hold whichever mode uses the value.
        {{"--enable", "--drop-type", "cont", "--cont-drop-count", "5", "--frequency", "20000000"},
         "ERROR - --frequency 20000000 exceeds 24-bit P4 limit (16777215)\n"},
        {{"--enable", "--drop-type", "rand", "--frequency", "5", "--cont-drop-count", "16777216"},
         "ERROR - --cont-drop-count 16777216 exceeds 24-bit P4 limit (16777215)\n"},
        {{"--enable", "--drop-type", "rand", "--frequency", "5", "--drop-after", "16777216"},
         "ERROR - --drop-after 16777216 exceeds 24-bit P4 limit (16777215)\n"},
        {{"--enable", "--drop-type", "rand", "--frequency", "5", "--ignore-retx", "2"},
         "ERROR - --ignore-retx 2 exceeds 0 or 1 (1)\n"},
        // Cut to 16 bits it would be 0, every type.
        {{"--enable", "--drop-type", "rand", "--frequency", "5", "--packet-types", "0x10000"},
         "ERROR - Invalid value specified for \"--packet-types\", max allowed is 65535\n"},
        {{"--enable", "--disable", "--drop-type", "rand", "--frequency", "5"},
         "ERROR - Specify only either --enable or --disable\n"},
        {{}, "ERROR - Specify either --enable or --disable\n"},
    };
    // Each refusal exits 255 with nothing on stdout, only its own error line on stderr.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        auto r = tarvok(knob("rdma-drop", c.flags));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // Checked once after the loop: none of the eleven refused runs reached either card.
    EXPECT_TRUE(sent(0, JVX_EP_PIPELINE, RDMA_DROP_UPDATE_OPCODE).empty());
    EXPECT_TRUE(sent(1, JVX_EP_PIPELINE, RDMA_DROP_UPDATE_OPCODE).empty());

    // A bad card name is reported first, whatever the flags.
    auto r = tarvok(knob("rdma-drop", {"--enable", "-c", "nosuchcard"}));
    // With no --drop-type the flags alone would be refused. The error not mentioning that shows
    // the card name is resolved before the flags are checked.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.find("Specify --drop-type"), std::string::npos) << r.err;
}

// Disabling checks nothing else and carries the values as given.
TEST_F(PipelineKnobs, RdmaDropDisableCarriesTheValues) {
    // Every one of these values would be refused with --enable: frequency 0, ignore-retx 7 and
    // packet types 0x10000. With --disable the command still exits 0 and sends them to card 1.
    auto r = tarvok(knob("rdma-drop", {"--disable", "--frequency", "0", "--ignore-retx", "7", "--packet-types",
                                       "0x10000", "-c", uuid(1)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sent(1, JVX_EP_PIPELINE, RDMA_DROP_UPDATE_OPCODE), strings{"0000000000000000000000000000000007"});
}

// Card 0 shows a record of all zeros as "no", "none" and 0x0000. Card 1 gets a short reply, 46
// bytes against the 48 expected. It prints "Status: Failed" in its place, and its error goes to
// stderr indented by two spaces. The run exits 255 although card 0 succeeded.
TEST_F(PipelineKnobs, RdmaDropShowsAnEmptyRecordAndAFailedCard) {
    set(0, "rdma_drop", "0,0,0,0,0,0,0");
    set(0, "rdma_drop_counters", "0,0,0,0,0");
    emu::ctl(emu::fault(1, k_rdma_drop_get_msg, "size 46"));
    auto r = tarvok(show("rdma-drop"));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\nNIC " + uuid(0) + " (" + cards[0].bdf +
                         "):\n"
                         "  Enabled:               no\n"
                         "  Drop type:             none\n"
                         "  Drop frequency:        0\n"
                         "  Packet types:          0x0000\n"
                         "  Continuous drop count: 0\n"
                         "  Drop after:            0\n"
                         "  Ignore retx:            Disabled\n"
                         "  --- Counters ---\n"
                         "  Total pkts processed:  0\n"
                         "  Total pkts dropped:    0\n"
                         "  Total Retx pkts dropped:    0\n"
                         "  Cont dropped pkts:     0\n"
                         "  Cont drop active:      no\n"
                         "NIC " +
                         uuid(1) + " (" + cards[1].bdf + "):\n  Status: Failed\n\n");
    EXPECT_EQ(r.err, "  " + prefix(1) + "ERROR - RDMA_DROP_GET IPC response size 46 doesn't match expected size 48\n");
}

// --- auto-clear ---

TEST_F(PipelineKnobs, AutoClearSetAndShown) {
    // Without -c the enable goes to both cards, and their result lines come in card order.
    auto r = tarvok(knob("auto-clear", {"--enable"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + ok(0, false) + ok(1, false) + "\n");
    EXPECT_EQ(sent(0, JVX_EP_PIPELINE, AUTO_CLEAR_UPD_OPCODE), strings{"01"});
    r = tarvok(knob("auto-clear", {"--disable", "-c", uuid(1)}));
    EXPECT_EQ(r.status, 0) << r.err;
    // Card 1's log keeps the enable from the first run ahead of this disable, since nothing
    // cleared the log in between.
    EXPECT_EQ(sent(1, JVX_EP_PIPELINE, AUTO_CLEAR_UPD_OPCODE), (strings{"01", "00"}));

    // The flags byte: bit 0 says the setting is valid, bit 1 that it is on.
    struct case_s {
        const char* flags;
        const char* shown;
    };
    // Traced from the bits: 1 is valid and off, so "Disable"; 3 is valid and on, so "Enable". 2 is
    // on without the valid bit and 0 has neither, so both show "-".
    const case_s cases[] = {{"1", "Disable"}, {"3", "Enable"}, {"2", "-"}, {"0", "-"}};
    char head[128];
    // The column widths 40 + 15 + 20 make the 75 that the dashes lines match.
    snprintf(head, sizeof(head), "%-40s%-15s%-20s\n", "NIC", "PCIe BDF", "Auto-Clear");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        set(0, "auto_clear", c.flags);
        r = tarvok(show("auto-clear", {"-c", uuid(0)}));
        EXPECT_EQ(r.status, 0) << r.err;
        char row[128];
        snprintf(row, sizeof(row), "%-40s%-15s%-20s\n", uuid(0).c_str(), cards[0].bdf.c_str(), c.shown);
        EXPECT_EQ(r.out, "\n" + cardtest::dashes(75) + head + cardtest::dashes(75) + row);
    }

    // Both flags, or neither, are refused with the auto-clear wording, which says "enable" without
    // the leading dashes.
    r = tarvok(knob("auto-clear", {"--enable", "--disable"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Specify only either enable or disable\n");
    r = tarvok(knob("auto-clear", {}));
    EXPECT_EQ(r.err, "ERROR - Specify either enable or disable\n");
}

// A short reply fails its card: no row, the size text; the other card shown.
TEST_F(PipelineKnobs, AutoClearShortReply) {
    // A reply of 4 bytes against the 8 expected.
    emu::ctl(emu::fault(0, k_auto_clear_get_msg, "size 4"));
    auto r = tarvok(show("auto-clear"));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - AUTO_CLEAR_GET IPC response size 4 doesn't match expected size 8\n");
    // The failed card gets no row at all, not a placeholder row, while card 1's row is still
    // printed.
    EXPECT_EQ(r.out.find(uuid(0)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(uuid(1)), std::string::npos) << r.out;
}

// --- RSQ ring ---

TEST_F(PipelineKnobs, RsqRingSizeAsAPowerOfTwo) {
    // 0 and 3 are refused, and so is 48, which is even but not a power of two; no update is sent
    // for any of them.
    for (const char* size : {"0", "48", "3"}) {
        auto r = tarvok(knob("rsq-ring", {"--size", size}));
        EXPECT_EQ(r.status, 255) << size;
        EXPECT_EQ(r.err, "ERROR - Specify valid rsq ring size value > 0 and power of 2\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(sent(0, JVX_EP_PIPELINE, RSQ_RING_UPD_OPCODE).empty());

    struct case_s {
        const char* size;
        const char* data;
    };
    // The payload carries the exponent, not the size. 1 = 2^0 gives 00, 2048 = 2^11 gives 0x0b,
    // and 65536 = 2^16 gives 0x10.
    const case_s cases[] = {{"1", "00000000"}, {"2048", "0b000000"}, {"65536", "10000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Clears the log so that sent() sees only this run's message.
        emu::ctl("log clear");
        auto r = tarvok(knob("rsq-ring", {"--size", c.size, "-c", uuid(0)}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "\n" + ok(0, true) + "\n");
        EXPECT_EQ(sent(0, JVX_EP_PIPELINE, RSQ_RING_UPD_OPCODE), strings{c.data});
    }

    tarvok(knob("rsq-ring", {"--size", "2048", "-c", uuid(0)}));
    set(1, "rsq_ring", "35");  // taken modulo 32
    // Card 0 shows the 2048 it was just sent. Card 1's stored 35 leaves 3 after the modulo, so it
    // shows 2^3 = 8.
    auto r = tarvok(show("rsq-ring"));
    EXPECT_EQ(r.status, 0) << r.err;
    char rows[512];
    snprintf(rows, sizeof(rows), "%-40s%-15s%-20s\n%-40s%-15s%-20u\n%-40s%-15s%-20u\n", "NIC", "PCIe BDF",
             "RSQ-Ring-Size", uuid(0).c_str(), cards[0].bdf.c_str(), 2048u, uuid(1).c_str(), cards[1].bdf.c_str(), 8u);
    const std::string text = rows;
    // Cuts the built text after the header line so that a dashes line can go between the header
    // and the rows.
    const size_t first_row = text.find('\n') + 1;
    EXPECT_EQ(r.out,
              "\n" + cardtest::dashes(75) + text.substr(0, first_row) + cardtest::dashes(75) + text.substr(first_row));
}

// The refusal comes before any card is reached: stdout is empty and the emulator's log stays empty
// after the clear.
TEST_F(PipelineKnobs, CreditAccountingIsNotSupported) {
    emu::ctl("log clear");
    auto r = tarvok(knob("pb-to-p4dma-credit-accounting", {"--enable", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR - Not supported\n");
    EXPECT_EQ(emu::ctl("log"), "");
}

// --- the chip's datapath knobs ---

constexpr uint64_t k_table_constant = 0x41950080;

// Bit 12 of the first word enables the drop; bits 59-70 hold its frequency,
// every other bit is kept.
TEST_F(PipelineKnobs, PacketDropWritesItsBits) {
    // Three words preset to 0x80000001, so bits outside each field can be seen to survive.
    for (uint64_t w = 0; w < 3; w++) reg_set(0, k_table_constant + 4 * w, 0x80000001);
    auto r = tarvok(knob("packet-drop", {"--enable", "--frequency", "100", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Update on NIC: " + uuid(0) + " " + cards[0].bdf + "\n\n" + ok(0, true) + "\n");
    // Traced: 0x80000001 plus bit 12 (0x1000) gives 0x80001001. 100 = 3 * 32 + 4, so the second
    // word's bits 27-31 take 4 (0x20000000), which clears its preset bit 31. The third word's bits
    // 0-6 take 3, over the kept bit 31.
    EXPECT_EQ(reg(0, k_table_constant), "0x80001001\n");
    EXPECT_EQ(reg(0, k_table_constant + 4), "0x20000001\n");  // 100's low 5 bits in 27-31
    EXPECT_EQ(reg(0, k_table_constant + 8), "0x80000003\n");  // the rest in 0-6

    // A disable without a frequency clears the enable bit alone.
    r = tarvok(knob("packet-drop", {"--disable", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The disable clears bit 12 and leaves the frequency bits from the enable as they were.
    EXPECT_EQ(reg(0, k_table_constant), "0x80000001\n");
    EXPECT_EQ(reg(0, k_table_constant + 4), "0x20000001\n");

    // Both cards: their Update lines in any order, before the results.
    r = tarvok(knob("packet-drop", {"--enable", "--frequency", "4095"}));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string u0 = "Update on NIC: " + uuid(0) + " " + cards[0].bdf + "\n";
    const std::string u1 = "Update on NIC: " + uuid(1) + " " + cards[1].bdf + "\n";
    const std::string results = "\n" + ok(0, true) + ok(1, true) + "\n";
    // The test accepts either order for the two Update lines. Both must come before the blank line
    // and the results, which are in card order.
    EXPECT_TRUE(r.out == u0 + u1 + results || r.out == u1 + u0 + results) << r.out;
}

TEST_F(PipelineKnobs, ChipKnobRefusals) {
    struct case_s {
        strings words;
        std::string err;
    };
    // Unlike rdma-drop, invalidate-coalesce range-checks --timeout even with --disable.
    const case_s cases[] = {
        {knob("packet-drop", {"--enable"}), "ERROR - Specify valid frequency value > 0\n"},
        // Its 12 bits would keep 1 of it.
        {knob("packet-drop", {"--enable", "--frequency", "4097"}),
         "ERROR - Invalid value specified for \"--frequency\", max allowed is 4095\n"},
        {knob("packet-drop", {"--enable", "--disable", "--frequency", "5"}),
         "ERROR - Specify only either enable or disable\n"},
        {knob("packet-drop", {}), "ERROR - Specify either enable or disable\n"},
        {knob("invalidate-coalesce", {"--enable"}), "ERROR - Specify valid timeout value > 0\n"},
        // 16 bits of 2 ns: 131072 would be 0.
        {knob("invalidate-coalesce", {"--disable", "--timeout", "131072"}),
         "ERROR - Invalid value specified for \"--timeout\", max allowed is 131071\n"},
        {knob("dcache-update", {"--enable", "--dynamic"}), "ERROR - Not supported\n"},
        {knob("dcache-update", {"--enable", "--disable"}), "ERROR - Specify only either enable or disable\n"},
    };
    // Zeroed first, so the check after the loop shows that no refused run wrote the table
    // constant.
    reg_set(0, k_table_constant, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto r = tarvok(c.words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(reg(0, k_table_constant), "0x00000000\n");

    // Both --card and --bdf: the selection's refusal, not a flag's.
    auto r = tarvok(knob("dcache-update", {"--dynamic", "-c", uuid(0), "-b", cards[0].bdf}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.find("Not supported"), std::string::npos) << r.err;
}

TEST_F(PipelineKnobs, DcacheAndInvalidateCoalesceRegisters) {
    const uint64_t dcache[] = {0x55880800, 0x55880804, 0x55880808, 0x22680804, 0x22680808, 0x3130083c, 0x3140083c,
                               0x31100840, 0x31200840, 0x30c8083c, 0x30c80840, 0x30480840, 0x30480844};
    // Card 1's thirteen data cache control words are set to all ones. The disable clears bit 3 in
    // each one, giving 0xfffffff7.
    for (uint64_t pa : dcache) reg_set(1, pa, 0xffffffff);
    auto r = tarvok(knob("dcache-update", {"--disable", "-c", uuid(1)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Update on NIC: " + uuid(1) + " " + cards[1].bdf + "\n\n" + ok(1, false) + "\n");
    for (uint64_t pa : dcache) EXPECT_EQ(reg(1, pa), "0xfffffff7\n") << std::hex << pa;

    // A disable without a time-out writes 0 into every timer field.
    for (uint64_t k = 0; k < 16; k++) {
        reg_set(1, 0x31420818 + 0x100000 * k, 0xffffffff);
        reg_set(1, 0x31482058 + 0x100000 * k, 0xffffffff);
    }
    r = tarvok(knob("invalidate-coalesce", {"--disable", "-c", uuid(1)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Update on NIC: " + uuid(1) + " " + cards[1].bdf + "\n\n" + ok(1, true) + "\n");
    for (uint64_t k = 0; k < 16; k++) {
        EXPECT_EQ(reg(1, 0x31420818 + 0x100000 * k), "0xff0000ff\n") << k;
        EXPECT_EQ(reg(1, 0x31482058 + 0x100000 * k), "0xffffffcf\n") << k;
    }
    // 131071 ns is 65535 units of 2 ns, which fills the 16-bit field with ones, so both words read
    // all ones again.
    r = tarvok(knob("invalidate-coalesce", {"--enable", "--timeout", "131071", "-c", uuid(1)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reg(1, 0x31420818), "0xffffffff\n");  // 65535 units of 2 ns
    EXPECT_EQ(reg(1, 0x31482058), "0xffffffff\n");
}

// A register the knob cannot read fails the card, with the knob's name.
TEST_F(PipelineKnobs, AKnobWhoseRegisterFailsFailsItsCard) {
    // The context is filled by hand so that the knob runs against card 0 without the command's
    // parser.
    chip_knob_ctxt_s ctxt;
    ctxt.card = paltest::card_record(cards[0]);
    std::string err;
    // The SDK must initialize successfully, so that the failure comes from the read below and not
    // from setup.
    ASSERT_EQ(card_sdk_init(ctxt.card, err), 0) << err;
    ctxt.enable = 1;
    ctxt.value = 100;
    ctxt.name = "packet-drop";
    ctxt.knob = [](const chip_knob_ctxt_s& c) { return asic_set_packet_drop(c.enable != 0, c.value); };
    paltest::pal_recorder rec;
    // Every register read now fails. Packet-drop reads the table constant before writing, so it
    // stops at that read with ret -1, and the recorder sees no write.
    sdk::lib::gl_pal_info.reg_read = [](uint64_t, uint32_t*, uint32_t) { return sdk::lib::PAL_RET_NOK; };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    chip_knob_cb(ctxt);
    // The Update line on stdout is captured only to keep it out of the test's output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to read table constant:ret-1\n");
    EXPECT_EQ(ctxt.status, -1);
    // The error names the knob from ctxt.name, and status is -1.
    EXPECT_EQ(ctxt.error, prefix(0) + "ERROR - Failed to update packet-drop\n");
    EXPECT_TRUE(rec.writes().empty());
}

// A card whose register window cannot be mapped fails alone.
TEST_F(PipelineKnobs, AnUnmappableCardFailsAlone) {
    chip_knob_ctxt_s ctxt;
    ctxt.card = paltest::card_record(cards[0]);
    // A resource address whose register window the test expects cannot be mapped; card_sdk_init is
    // not called here.
    ctxt.card.rsc_bdf = "0000:ff:1f.7";
    ctxt.name = "dcache-update";
    ctxt.knob = [](const chip_knob_ctxt_s& c) { return asic_set_dcache_update(c.enable != 0); };
    testing::internal::CaptureStdout();
    chip_knob_cb(ctxt);
    // The Update line is printed before the mapping is tried, so it appears even though the card
    // fails.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Update on NIC: " + uuid(0) + " " + cards[0].bdf + "\n");
    EXPECT_EQ(ctxt.status, -1);
    EXPECT_EQ(ctxt.error.rfind(prefix(0) + "ERROR - Failed to initialize PAL with resource device ", 0), 0u)
        << ctxt.error;
}

}  // namespace
