// show card flash partition|status-register|write-protect, update card flash,
// the hidden store nodes and the CMB workers, against the emulator.
#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_flash_msg.h"
#include "commands/card/update_card_cmb.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;

// Builds the partition table head: a 135-dash line, the seven column titles, then another 135-dash
// line. The field widths must stay equal to the ones in partition_row, or header and rows stop
// lining up in the expected text.
std::string partition_head() {
    char buf[256];
    snprintf(buf, sizeof(buf), "%-15s%-20s%-20s%-15s%-15s%-15s%-15s\n", "Id", "Name", "Type", "Size", "Running",
             "Startup", "Version");
    return dashes(135) + buf + dashes(135);
}

// Builds one row with the same widths as partition_head. Size is printed with %lu, so callers pass
// unsigned long; for example, 4u << 20 prints as 4194304.
std::string partition_row(int id, const char* name, const char* type, unsigned long size, const char* run,
                          const char* start, const char* version) {
    char buf[256];
    snprintf(buf, sizeof(buf), "%-15d%-20s%-20s%-15lu%-15s%-15s%-15s\n", id, name, type, size, run, start, version);
    return buf;
}

// INFO request payloads: the index, three zero bytes, kind 1.
std::string info_req(unsigned index) {
    char buf[24];
    // Sixteen hex characters plus the terminator fit the 24-byte buffer. Index 21 gives
    // "1500000001000000", which is what the second half of AsksOnlyForImagePartitions expects for
    // s[16].
    snprintf(buf, sizeof(buf), "%02x00000001000000", index);
    return buf;
}

using ShowFlashPartition = CardCmd;

// The default emulator answers one COUNT request, and the tool then sends INFO only for the listed
// indices. Indices 2, 14, 15 and 16 are never requested, so the expected list is exactly one COUNT
// plus these fifteen payloads, in this order.
TEST_F(ShowFlashPartition, AsksOnlyForImagePartitions) {
    auto r = tarvok({"show", "card", "flash", "partition", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> want = {"0000000000000000"};  // COUNT
    for (unsigned i : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18}) want.push_back(info_req(i));
    EXPECT_EQ(sent(0, JVX_EP_FLASH, FLASH_PARTITION_OPCODE), want);
    // Partition 18 must be followed directly by the closing frame line. That pins it as the last
    // row of card 0's table.
    EXPECT_NE(r.out.find(partition_row(18, "soc-uboottpl", "soc", 4u << 20, "A", "A", "1.0.18") + dashes(135) + "\n"),
              std::string::npos)
        << r.out;

    // Past the partitions this host knows, every index is asked for.
    emu::ctl("log clear");
    set(0, "flash_partitions", "23");
    r = tarvok({"show", "card", "flash", "partition", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = sent(0, JVX_EP_FLASH, FLASH_PARTITION_OPCODE);
    // With a count of 23 the tool sends 1 COUNT, the same 15 known indices, then 21 and 22, for 18
    // messages in all. Indices 19 and 20 are not requested either.
    ASSERT_EQ(s.size(), 18u);
    EXPECT_EQ(s[16], info_req(21));
    EXPECT_EQ(s[17], info_req(22));
}

// Card 0 reports three partitions. Partition 0 is overridden, partition 1 tests escaping and comma
// handling, and partition 2 keeps the emulator default. Card 1 reports none, so it gets a head and
// a closing frame with no rows.
TEST_F(ShowFlashPartition, TableAndJson) {
    set(0, "flash_partitions", "3");
    set(0, "flash_partition_0", "7,suc-boot,suc,65536,2,3,0.9.1");
    // A name that fills its field and carries a control byte; a version with commas.
    set(0, "flash_partition_1", "-1,abcdefghijklmnopqrstuvwxyz01234\x01,t,0,1,0,v,2");
    set(1, "flash_partitions", "0");
    auto r = tarvok({"show", "card", "flash", "partition"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Running/startup codes map as 2→"G", 3→"NA", 1→"B" and 0→"A". Everything after the sixth
    // comma stays in the version, so "v,2" survives whole. The control byte in the name is printed
    // as the four characters \x01.
    EXPECT_EQ(r.out, "NIC  : " + uuid(0) + " (" + cards[0].bdf + ")\n\n" + partition_head() +
                         partition_row(7, "suc-boot", "suc", 65536, "G", "NA", "0.9.1") +
                         partition_row(-1, "abcdefghijklmnopqrstuvwxyz01234\\x01", "t", 0, "B", "A", "v,2") +
                         dashes(135) + "\n" + "NIC  : " + uuid(1) + " (" + cards[1].bdf + ")\n\n" + partition_head() +
                         dashes(135) + "\n");

    set(0, "flash_partition_1", "");
    r = tarvok({"show", "card", "flash", "partition", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Every JSON value is a string. A card with no partitions gets "partition": "" rather than an
    // empty array, and the document ends with one blank line.
    EXPECT_EQ(r.out, "{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) +
                         "\",\n            \"partition\": [\n"
                         "                {\n"
                         "                    \"id\": \"7\",\n"
                         "                    \"name\": \"suc-boot\",\n"
                         "                    \"size\": \"65536\",\n"
                         "                    \"image_type\": \"suc\",\n"
                         "                    \"running\": \"G\",\n"
                         "                    \"startup\": \"NA\",\n"
                         "                    \"version\": \"0.9.1\"\n"
                         "                },\n"
                         "                {\n"
                         "                    \"id\": \"1\",\n"
                         "                    \"name\": \"suc-app\",\n"
                         "                    \"size\": \"2097152\",\n"
                         "                    \"image_type\": \"suc\",\n"
                         "                    \"running\": \"A\",\n"
                         "                    \"startup\": \"A\",\n"
                         "                    \"version\": \"1.0.1\"\n"
                         "                }\n"
                         "            ]\n        },\n        {\n            \"id\": \"" +
                         uuid(1) + "\",\n            \"partition\": \"\"\n        }\n    ]\n}\n\n");
}

// Each case faults only card 0's partition exchanges, once ("times=1"). "skip=N" lets N exchanges
// pass before the fault applies. So "short 1 skip=1" lets COUNT succeed and cuts the first INFO
// response from 158 to 157 bytes, while the two unskipped cases fail the COUNT itself.
TEST_F(ShowFlashPartition, FailedCardLeavesTheOthers) {
    struct case_s {
        const char* fault;
        std::string err;
    };
    const std::vector<case_s> cases = {
        {"short 1 skip=1", "ERROR - FLASH_PARTITION INFO IPC response size 157 doesn't match expected size 158\n"},
        {"errno 5 skip=4", "ERROR - Failed to get card flash partition information, err : 5\n"},
        {"errno 5", "ERROR - Failed to get card flash partition count information, err : 5\n"},
        {"size 0", "ERROR - FLASH_PARTITION COUNT IPC response size 0 doesn't match expected size 1\n"},
    };
    for (const auto& c : cases) {
        // Faults from the previous case are cleared first, so each case sees only its own fault.
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, k_flash_partition_count_msg, "") + c.fault + " times=1");
        auto r = tarvok({"show", "card", "flash", "partition"});
        EXPECT_EQ(r.status, 255) << c.fault;
        EXPECT_EQ(r.err, prefix(0) + c.err) << c.fault;
        // rfind(..., 0) == 0 is a starts-with check. Card 0 writes nothing to stdout, and card 1's
        // table still opens the output.
        EXPECT_EQ(r.out.rfind("NIC  : " + uuid(1) + " (" + cards[1].bdf + ")\n\n" + partition_head(), 0), 0u)
            << c.fault << r.out;
    }
    emu::ctl("fault clear");
    // With card index -1 the fault reaches the cards at large. In JSON mode the command then
    // prints nothing to stdout at all.
    emu::ctl(emu::fault(-1, k_flash_partition_count_msg, "short 1 skip=1"));
    auto r = tarvok({"show", "card", "flash", "partition", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
}

// --- status register and write protection ---

using ShowFlashProtect = CardCmd;

// In the table, a zero register value prints as "0" and a nonzero one as 0x-prefixed hex: 2 prints
// as "0x2", and card 1's default register 1 prints as "0x1c". The JSON view prints the values
// without the 0x prefix.
TEST_F(ShowFlashProtect, TablesAndJson) {
    set(0, "flash_status_reg1", "2");
    set(0, "flash_status_reg2", "0");
    set(1, "flash_status_reg2", "0xa5");
    auto r = tarvok({"show", "card", "flash", "status-register"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, dashes(82) + cardtest::fmt("%-40s%-15s%-15s%-12s\n", {"Id", "PCIe BDF", "Status Reg 1",
                                                                             "Status Reg 2"}) +
                         dashes(82) + cardtest::fmt("%-40s%-15s%-15s%-12s\n", {uuid(0), cards[0].bdf, "0x2", "0"}) +
                         cardtest::fmt("%-40s%-15s%-15s%-12s\n", {uuid(1), cards[1].bdf, "0x1c", "0xa5"}));
    // Card 0 gets exactly one status-register GET, and its payload is compared as hex text.
    EXPECT_EQ(sent(0, JVX_EP_FLASH, FLASH_STATUS_REG_GET_OPCODE), std::vector<std::string>{"03000000"});
    r = tarvok({"show", "card", "flash", "status-register", "-j", "-c", uuid(0)});
    EXPECT_EQ(r.out, "{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) + "\",\n            \"bdf\": \"" +
                         cards[0].bdf +
                         "\",\n            \"status_reg_1\": \"2\",\n            \"status_reg_2\": \"0\"\n"
                         "        }\n    ]\n}\n\n");

    set(0, "flash_write_protect", "5");
    set(1, "flash_write_protect", "0");
    r = tarvok({"show", "card", "flash", "write-protect"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, dashes(75) + cardtest::fmt("%-40s%-15s%-20s\n", {"Id", "PCIe BDF", "Write Protect Status"}) +
                         dashes(75) + cardtest::fmt("%-40s%-15s%-20s\n", {uuid(0), cards[0].bdf, "Enabled"}) +
                         cardtest::fmt("%-40s%-15s%-20s\n", {uuid(1), cards[1].bdf, "Disabled"}));
    r = tarvok({"show", "card", "flash", "write-protect", "-j"});
    EXPECT_NE(r.out.find("\"write_protect\": \"enabled\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"write_protect\": \"disabled\""), std::string::npos) << r.out;
}

// frame is the dash width of the view's table (82 or 75), and it is used to locate the rows. An
// empty err marks a fault status that the command treats as success.
TEST_F(ShowFlashProtect, FailedCard) {
    struct case_s {
        const char* view;
        int frame;
        const card_msg_s& msg;
        const char* fault;
        std::string err;
    };
    const std::vector<case_s> cases = {
        {"status-register", 82, k_flash_status_reg_get_msg, "status 1",
         "ERROR - Failed to get card flash status register, status : 1\n"},
        {"status-register", 82, k_flash_status_reg_get_msg, "status 11", ""},
        {"write-protect", 75, k_flash_write_protect_get_msg, "size 4",
         "ERROR - FLASH_WRITE_PROTECT IPC response size 4 doesn't match expected size 8\n"},
        {"write-protect", 75, k_flash_write_protect_get_msg, "errno 3",
         "ERROR - Failed to get card flash write protect, err : 3\n"},
    };
    for (const auto& c : cases) {
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, c.msg, c.fault));
        auto r = tarvok({"show", "card", "flash", c.view});
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 0) << c.fault << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 255) << c.fault;
        // A failed GET leaves an extra newline after its message on stderr.
        EXPECT_EQ(r.err, prefix(0) + c.err + "\n") << c.fault;
        // The head once, then the card that answered.
        EXPECT_EQ(r.out.rfind(dashes(c.frame), 0), 0u) << r.out;
        // The failing card has no row, and the answering card's row begins right after the last
        // dash line. For the 82-wide view, that is 82 dashes plus the newline, so 83 characters
        // on.
        EXPECT_EQ(r.out.find(uuid(0)), std::string::npos) << r.out;
        const size_t row = r.out.find(uuid(1));
        EXPECT_EQ(r.out.rfind(dashes(c.frame)) + c.frame + 1, row) << r.out;
    }
    emu::ctl("fault clear");
    // If write-protect fails with "-j", stdout stays empty rather than holding a partial document.
    emu::ctl(emu::fault(-1, k_flash_write_protect_get_msg, "status 1"));
    auto r = tarvok({"show", "card", "flash", "write-protect", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
}

// --- update card flash ---

using UpdateFlash = CardCmd;

// Giving both flags, or neither, is refused before any card is contacted, which the empty emulator
// log at the end proves. The first message ends with a space before the newline, and the expected
// text keeps it.
TEST_F(UpdateFlash, EnableOrDisableExactlyOnce) {
    for (const char* node : {"status-register", "write-protect"}) {
        auto r = tarvok({"update", "card", "flash", node, "--enable", "--disable"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "ERROR - Cannot specify both \"--enable\" and \"--disable\" \n");
        EXPECT_EQ(r.out, "");
        r = tarvok({"update", "card", "flash", node});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "ERROR - \"--enable\" or \"--disable\" flag is mandatory\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(emu::ctl("log"), "");
}

// The update persists in the emulator, so the later show on card 0 reads "Disabled". Card 1 is
// then chosen by BDF through -b instead of by id.
TEST_F(UpdateFlash, ChangesWhatTheViewsShow) {
    auto r = tarvok({"update", "card", "flash", "write-protect", "--disable", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    EXPECT_EQ(sent(0, JVX_EP_FLASH, FLASH_WRITE_PROTECT_UPDATE_OPCODE), std::vector<std::string>{"02000000"});
    r = tarvok({"show", "card", "flash", "write-protect", "-c", uuid(0)});
    EXPECT_NE(r.out.find("Disabled"), std::string::npos) << r.out;

    set(1, "flash_status_reg1", "0x41");
    r = tarvok({"update", "card", "flash", "status-register", "--enable", "-b", cards[1].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sent(1, JVX_EP_FLASH, FLASH_STATUS_REG_UPDATE_OPCODE), std::vector<std::string>{"01000000"});
    // The emulator prints decimal: 0x41 | 0x1c = 0x5d = 93, where 0x1c is card 1's default
    // register 1 seen in TablesAndJson.
    EXPECT_EQ(emu::ctl("get 1 flash_status_reg1"), "93\n");  // 0x41 with the block-protect bits
}

// Every card gets a Successful or Unsuccessful line on stdout, in card order. Only the failing
// card's reason goes to stderr, and any failure makes the exit status 255.
TEST_F(UpdateFlash, FailedCardIsReported) {
    emu::ctl(emu::fault(1, k_flash_write_protect_update_msg, "status 5"));
    auto r = tarvok({"update", "card", "flash", "write-protect", "--enable"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to update card flash write protect, status : 5\n");

    emu::ctl("fault clear");
    // Status 11 on card 0 still counts as Successful, matching how the status-register view treats
    // it.
    emu::ctl(emu::fault(0, k_flash_status_reg_update_msg, "status 11"));
    emu::ctl(emu::fault(1, k_flash_status_reg_update_msg, "status 5"));
    r = tarvok({"update", "card", "flash", "status-register", "--disable"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to update card flash status register, status : 5\n");
}

// --- the store nodes and the node listings ---

TEST_F(CardCmd, StoreNodesRefuse) {
    for (const char* node : {"config-store", "oper-store"}) {
        auto r = tarvok({"update", "card", node, "--dir", "/tmp"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "ERROR - Not implemented\n\n");
        EXPECT_EQ(r.out, "");
        r = tarvok({"update", "card", node});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "ERROR - Failed to specify required flag \"--dir\"\n");
        EXPECT_NE(r.out.find("--dir, -d <directory-path>"), std::string::npos) << r.out;
    }
    EXPECT_EQ(emu::ctl("log"), "");

    // The store nodes are hidden: update card's help lists flash but never mentions "store".
    auto r = tarvok({"update", "card", "--help"});
    EXPECT_NE(r.out.find("  flash "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("store"), std::string::npos) << r.out;
    // "update card flash" with no node exits 255. It lists status-register before write-protect
    // and prints no "Flags:" section.
    r = tarvok({"update", "card", "flash"});
    EXPECT_EQ(r.status, 255);
    const size_t sr = r.out.find("  status-register "), wp = r.out.find("  write-protect ");
    EXPECT_NE(sr, std::string::npos) << r.out;
    EXPECT_LT(sr, wp) << r.out;
    EXPECT_EQ(r.out.find("Flags:"), std::string::npos) << r.out;
}

// --- CMB workers ---

using CmbWorkers = CardCmd;

// Calls the CMB workers directly, with no command line. Each iteration clears the log, so sent()
// sees only that iteration's LIF update, whose one-byte payload is "00" or "01".
TEST_F(CmbWorkers, UpdateAndRead) {
    const jvx_card_handle_s handle{uuid(0), cards[0].bdf};
    for (uint8_t enable : {0, 1}) {
        emu::ctl("log clear");
        card_cmb_update_ctxt_s up;
        up.handle = handle;
        up.request = {handle, enable};
        handle_card_cmb_update_cb(up);
        EXPECT_EQ(up.status, 0) << up.error;
        EXPECT_EQ(sent(0, JVX_EP_LIF, CMB_UPDATE_OPCODE), std::vector<std::string>{enable ? "01" : "00"});
        EXPECT_EQ(emu::ctl("get 0 cmb"), std::to_string(enable) + "\n");

        card_cmb_get_ctxt_s get;
        get.handle = handle;
        // Preset to 7 so that the comparison with 0 or 1 proves the worker overwrote the field
        // from the card's answer.
        get.enabled = 7;
        handle_card_cmb_get_cb(get);
        EXPECT_EQ(get.status, 0) << get.error;
        EXPECT_EQ(get.enabled, enable);
    }

    emu::ctl(emu::fault(0, k_cmb_update_msg, "status 3"));
    card_cmb_update_ctxt_s up;
    up.handle = handle;
    up.request = {handle, 1};
    handle_card_cmb_update_cb(up);
    // A non-zero card status turns into status -1 and an error text that starts with the card's
    // prefix and "ERROR - ".
    EXPECT_EQ(up.status, -1);
    EXPECT_EQ(up.error.rfind(prefix(0) + "ERROR - ", 0), 0u) << up.error;

    // The update fault stays set. This step faults the get message as well and checks that a wrong
    // response size is reported the same way.
    emu::ctl(emu::fault(0, k_cmb_get_msg, "size 4"));
    card_cmb_get_ctxt_s get;
    get.handle = handle;
    handle_card_cmb_get_cb(get);
    EXPECT_EQ(get.status, -1);
    EXPECT_EQ(get.error.rfind(prefix(0) + "ERROR - ", 0), 0u) << get.error;
}

}  // namespace
