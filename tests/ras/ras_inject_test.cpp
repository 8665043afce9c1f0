// debug card internal ras inject event against the emulator: the request
// checked against the first card's catalogue (sub-block, method, address
// window, error types) before any card is sent it, then one INJECT_ERROR per
// card and one line each.
#include "tests/ras/ras_test_util.h"

namespace {

using rastest::RasCmd;

// Adds to the card fixture a runner that puts the inject command words in front, and a reader of
// the INJECT_ERROR requests each card received, so a test can prove which cards were or were not
// sent an injection.
class RasInject : public RasCmd {
  protected:
    // Only the options vary between cases; the six command words are put in front and no extra
    // environment is passed.
    testsupport::run_result inject(std::vector<std::string> args) {
        args.insert(args.begin(), {"debug", "card", "internal", "ras", "inject", "event"});
        return tarvok(args);
    }
    // Each element is one INJECT_ERROR request as recorded for that card on the RAS endpoint, in
    // the hex form request() builds; an empty vector means the card was never sent one.
    std::vector<std::string> injected(int card) { return sent(card, JVX_EP_RAS, RAS_INJECT_ERROR_OPCODE); }
    // The request as the card gets it: handle, method, 0, argument, 0.
    static std::string request(uint64_t handle, uint32_t method, uint64_t arg) {
        // Each value is written low byte first as two lower-case hex digits per byte, so handle
        // 0x1f becomes 1f00000000000000 and a whole request is 32 bytes, 64 digits.
        std::string hex;
        auto put = [&](uint64_t v, int bytes) {
            for (int i = 0; i < bytes; i++) {
                char b[3];
                // The shift picks byte i and the mask keeps it to two digits; the three-char
                // buffer holds them plus the terminator.
                snprintf(b, sizeof(b), "%02x", static_cast<unsigned>(v >> (8 * i)) & 0xff);
                hex += b;
            }
        };
        // The comma operator runs the puts left to right, which fixes the field order: handle 8
        // bytes, method 4, zero 4, argument 8, zero 8.
        put(handle, 8), put(method, 4), put(0, 4), put(arg, 8), put(0, 8);
        return hex;
    }
};

// Sub-block 0x1f: parity (1) by address in [0x1000, 0x1fff] aligned to
// 0x40, poison (2) by address without a window, interface (3) by error type,
// method 4 without argument, method 6 unnamed. Sub-block 0x2f: an alignment
// of 3, interface with no error types. Method 9 is named but beyond the
// properties' eight.
const std::string k_catalogue =
    "map 3 0 none\nmap 3 1 parity\nmap 3 2 poison\nmap 3 3 interface\nmap 3 4 reset\nmap 3 9 far\n"
    "block 0x10 B0 1\n"
    "sub 0x1f S1 1 0x25e\n"
    "method 1 1 0x1000 0x1fff 0x40\n"
    "method 2 1 0 0 0\n"
    "method 3 2 0 0 0\n"
    "method 4 0 0 0 0\n"
    "errtype 1 ecc_1b\nerrtype 7 \"\"\nerrtype 4294967295 big\n"
    "sub 0x2f S2 1 0xa errtypes=0\n"
    "method 1 1 0 0x100 3\n"
    "method 3 2 0 0 0\n";

// The statistics for handle 0x1f are read before and after, so the test shows the injection
// reached card 0 and raised its total from 4 to 5; both cards get the same request.
TEST_F(RasInject, InjectsOnEveryCardAndTheCounterMoves) {
    const std::string total = "  Total errors:      4\n";
    auto before = tarvok({"show", "card", "internal", "ras", "statistics", "--handle", "0x1f", "-c", uuid(0)});
    ASSERT_NE(before.out.find(total), std::string::npos) << before.out;

    // The method is given in capitals yet is sent as method 1, the parity id; method names match
    // regardless of case here, while error-type names do not (ECC_1B is refused below).
    auto r = inject({"-c", uuid(0) + "," + uuid(1), "--handle", "0x1f", "-m", "PARITY", "--address", "0x1040"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, prefix(0) + "RAS inject successful\n" + prefix(1) + "RAS inject successful\n");
    EXPECT_EQ(injected(0), (std::vector<std::string>{request(0x1f, 1, 0x1040)}));
    EXPECT_EQ(injected(1), (std::vector<std::string>{request(0x1f, 1, 0x1040)}));

    auto after = tarvok({"show", "card", "internal", "ras", "statistics", "--handle", "0x1f", "-c", uuid(0)});
    EXPECT_NE(after.out.find("  Total errors:      5\n"), std::string::npos) << after.out;
}

TEST_F(RasInject, ByNamesAndByErrorType) {
    load(0, k_catalogue);
    // With k_catalogue on card 0, block B0 and sub-block S1 resolve to handle 0x1f, interface to
    // method 3, and error type ecc_1b to argument 1.
    auto r = inject({"-c", uuid(0), "--block", "B0", "-s", "S1", "-m", "interface", "--error-type", "ecc_1b"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(injected(0).back(), request(0x1f, 3, 1));
    // An error id at the top of its range; a type whose name is empty is found by id.
    for (const auto& [id, arg] : std::vector<std::pair<std::string, uint64_t>>{{"4294967295", 0xffffffff}, {"7", 7}}) {
        // 31 is 0x1f in decimal, so the handle option takes decimal too.
        r = inject({"-c", uuid(0), "--handle", "31", "-m", "interface", "-i", id});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(injected(0).back(), request(0x1f, 3, arg));
    }
    // An address method without a window takes any address, or none.
    r = inject({"-c", uuid(0), "--handle", "0x1f", "-m", "poison"});
    // Poison's entry has a zero window and zero alignment, so a missing address goes out as
    // argument 0 and the largest 64-bit value passes unchanged.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(injected(0).back(), request(0x1f, 2, 0));
    r = inject({"-c", uuid(0), "--handle", "0x1f", "-m", "poison", "--address", "0xffffffffffffffff"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(injected(0).back(), request(0x1f, 2, UINT64_MAX));
    // The window's edges; an alignment of 3 is a remainder test.
    for (const auto& [args, want] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--handle", "0x1f", "-m", "parity", "--address", "0x1000"}, request(0x1f, 1, 0x1000)},
             {{"--handle", "0x1f", "-m", "parity", "--address", "0x1fc0"}, request(0x1f, 1, 0x1fc0)},
             {{"--handle", "0x2f", "-m", "parity", "--address", "0xff"}, request(0x2f, 1, 0xff)},
             {{"--handle", "0x1f", "-m", "reset"}, request(0x1f, 4, 0)},
         }) {
        // The card option goes after the case's own options; where it sits does not change the
        // request.
        std::vector<std::string> a = args;
        a.insert(a.end(), {"-c", uuid(0)});
        // 0x1fc0 is the last multiple of 0x40 inside a window ending at 0x1fff, and 0xff is 255, a
        // multiple of 3, so each reaches the card; reset, method 4, is sent with argument 0.
        r = inject(a);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(injected(0).back(), want);
    }
}

// Every case must fail without a card prefix except the last, whose unknown handle 0x99 is refused
// by card 0 itself with status 4 while its properties are read.
TEST_F(RasInject, RequestsRefusedBeforeAnyCardIsSentOne) {
    load(0, k_catalogue);
    struct refusal {
        std::vector<std::string> args;
        std::string err;
    };
    // The supported-method list prints unknown for an unnamed method and omits map id 0, while
    // far, a valid name, is still refused for 0x1f. Out-of-range wins over misalignment (0xfff is
    // both), 0x100 fails alignment 3 by remainder 1, 4294967296 overflows 32 bits, and error type
    // 7's empty name leaves two spaces between ecc_1b and big.
    const std::vector<refusal> cases = {
        {{}, "ERROR - Specify either --handle or both --block and --sub-block\n"},
        {{"--block", "B0"}, "ERROR - Specify either --handle or both --block and --sub-block\n"},
        {{"--handle", "0x1f", "-s", "S1"}, "ERROR - --handle and --block/--sub-block are mutually exclusive\n"},
        {{"--handle", "0x1fg"}, "ERROR - Invalid handle: 0x1fg\n"},
        {{"--block", "B0", "-s", "s1"}, "ERROR - Sub-block 's1' not found in block 'B0'\n"},
        {{"--handle", "0x1f"}, "ERROR - Specify --method (supported: parity poison interface reset unknown)\n"},
        {{"--handle", "0x1f", "-m", "bogus"}, "ERROR - Invalid injection method 'bogus' (valid: parity poison interface reset far)\n"},
        {{"--handle", "0x2f", "-m", "POISON"}, "ERROR - Sub-block does not support 'POISON' injection (supported: parity interface)\n"},
        {{"--handle", "0x1f", "-m", "far"},
         "ERROR - Sub-block does not support 'far' injection (supported: parity poison interface reset unknown)\n"},
        {{"--handle", "0x1f", "-m", "Parity"}, "ERROR - Parity injection requires --address\n"},
        {{"--handle", "0x1f", "-m", "parity", "--address", "0x1000x"}, "ERROR - Invalid address: 0x1000x\n"},
        {{"--handle", "0x1f", "-m", "parity", "--address", "0x2000"},
         "ERROR - Address 0x0000000000002000 out of range [0x0000000000001000, 0x0000000000001fff]\n"},
        {{"--handle", "0x1f", "-m", "parity", "--address", "0xfff"},
         "ERROR - Address 0x0000000000000fff out of range [0x0000000000001000, 0x0000000000001fff]\n"},
        {{"--handle", "0x1f", "-m", "parity", "--address", "0x1010"},
         "ERROR - Address 0x0000000000001010 is not aligned to 0x40\n"},
        {{"--handle", "0x2f", "-m", "parity", "--address", "0x100"},
         "ERROR - Address 0x0000000000000100 is not aligned to 0x3\n"},
        {{"--handle", "0x1f", "-m", "parity", "-i", "1"},
         "ERROR - --error-type/--error-id not applicable for parity injection (expects --address)\n"},
        {{"--handle", "0x1f", "-m", "Interface", "--address", "1"},
         "ERROR - --address not applicable for Interface injection (expects --error-type or --error-id)\n"},
        {{"--handle", "0x1f", "-m", "interface", "-i", "1", "--error-type", "ecc_1b"},
         "ERROR - --error-type and --error-id are mutually exclusive\n"},
        {{"--handle", "0x1f", "-m", "INTERFACE"},
         "ERROR - Specify either --error-type (name) or --error-id (numeric) for interface injection\n"},
        {{"--handle", "0x1f", "-m", "interface", "-i", "4294967296"}, "ERROR - Invalid error id: 4294967296\n"},
        {{"--handle", "0x1f", "-m", "interface", "-i", "2"},
         "ERROR - Sub-block does not support error id '2' for 'interface' injection (supported: 1 7 4294967295)\n"},
        {{"--handle", "0x1f", "-m", "interface", "--error-type", "ECC_1B"},
         "ERROR - Sub-block does not support error type 'ECC_1B' for 'interface' injection (supported: ecc_1b  big)\n"},
        {{"--handle", "0x2f", "-m", "interface", "-i", "1"},
         "ERROR - Sub-block does not support error id '1' for 'interface' injection (supported:)\n"},
        {{"--handle", "0x1f", "-m", "reset", "--address", "1"}, "ERROR - reset injection does not accept arguments\n"},
        {{"--handle", "0x99", "-m", "parity"}, prefix(0) + "ERROR - Failed to get sub-block properties, status : 4\n"},
    };
    // Both cards are selected so the closing checks can show neither got an INJECT_ERROR.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-c", uuid(0) + "," + uuid(1)});
        SCOPED_TRACE(c.err);
        auto r = inject(args);
        // 255 is the command's failure exit; stdout stays empty because no card is reported on.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(injected(0).empty());
    EXPECT_TRUE(injected(1).empty());
    // Only the first card's catalogue was read.
    EXPECT_TRUE(sent(1, JVX_EP_RAS, RAS_GET_SUB_BLOCK_PROPS_OPCODE).empty());
}

TEST_F(RasInject, ACardThatRefuses) {
    // Status 11 is success; another status fails that card alone.
    emu::ctl(emu::fault(0, k_ras_inject_error_msg, "status 11"));
    emu::ctl(emu::fault(1, k_ras_inject_error_msg, "status 5"));
    // Without -c both fixture cards are used; card 1's failure leaves card 0's success line on
    // stdout, puts card 1's error on stderr and makes the exit 255.
    auto r = inject({"--handle", "0x1f", "-m", "parity", "--address", "0x1040"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, prefix(0) + "RAS inject successful\n");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to inject RAS inject error, status : 5\n");

    emu::ctl("fault clear");
    // Card 1's response is cut to 3 bytes against the expected 4, a size error rather than a
    // status one.
    emu::ctl(emu::fault(1, k_ras_inject_error_msg, "size 3"));
    r = inject({"--handle", "0x1f", "-m", "parity", "--address", "0x1040"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - INJECT_ERROR IPC response size 3 doesn't match expected size 4\n");
}

}  // namespace
