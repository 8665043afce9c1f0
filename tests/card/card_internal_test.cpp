// show card hardware-config and the show card internal views (register
// --cpld, dtb) against the emulator.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include "cardmsg/boardcfg_msg.h"
#include "cardmsg/card_cmd_msg.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;

// Pads the label to 30 columns, then " : " and the value. This is the layout of every
// hardware-config line.
std::string line(const char* label, const std::string& value) {
    char buf[160];
    snprintf(buf, sizeof(buf), "%-30s : %s\n", label, value.c_str());
    return buf;
}
// Numbers print in decimal through the string overload, so 0x42 + 1 prints as 67.
std::string line(const char* label, unsigned v) { return line(label, std::to_string(v)); }
std::string freq(unsigned v) {
    char buf[16];
    // Right-aligns into ten columns, so 800 prints as seven spaces then "800".
    snprintf(buf, sizeof(buf), "%10u", v);
    return buf;
}

using HardwareConfig = CardCmd;

// The emulator's record of card i, of the given version.
std::string hw_block(const std::string& uuid, const std::string& bdf, unsigned i, unsigned version, unsigned core,
                     const std::string& name) {
    char hex[16];
    // Builds the expected block for card i. The fields are gated cumulatively by version: version
    // 5, for example, has the manufacturing, console/key, DDR-table and gold lines, but no board
    // ids. Per-card values are offset by i.
    std::string b = "\n" + line("Card", uuid) + line("PCIe BDF", bdf) + line("Header version", 1) +
                    line("Header size", 204) + line("Total size", 65536) + line("Magic", "0x43464742");
    // "0x%08x" needs 10 characters, which fits the 16-byte buffer.
    snprintf(hex, sizeof(hex), "0x%08x", 0x5eed0000 + i);
    b += line("CRC", hex) + line("Version", version);
    // A core frequency of 0 replaces the name, config number and three frequency lines with the
    // single board-defaults line. The name argument is then unused.
    if (core == 0) {
        b += line("Config number", "u-boot sets to board defaults");
    } else {
        b += line("Name", name) + line("Config number", 7 + i) + line("Core Frequency", freq(core)) +
             line("Stage Frequency", freq(800)) + line("CPU Frequency", freq(2000 + i));
    }
    if (version > 1) b += line("Manfacturing config number", 3);
    if (version > 2) {
        b += line("Console header", 1) + line("Signal check", 0) + line("Key name", "velnor-key-" + std::to_string(i));
    }
    if (version > 3) b += line("DDR table offset", 4096) + line("DDR table size", 2048);
    if (version > 4) {
        // The answer is "Yes" for odd i, so card 1 shows Yes and card 0 shows No.
        b += line("Gold on stop", 1) + line("No host interface on gold", i % 2 ? "Yes" : "No") + line("Gold OOB", 0);
    }
    if (version > 5) {
        b += line("Board id", 0x42 + i) + line("PCI vendor id", 0x1dd8) + line("PCI subvendor id", 0x1dd8) +
             line("PCI subsystem id", 0x5000 + i);
    }
    if (version > 6) b += line("Public key certificate offset", 8192) + line("Public key certificate size", 1024);
    if (version > 10) b += line("Gold diag mode", 0);
    if (version > 11) b += line("Secure mode", 1) + line("CPLD access", 1);
    // Only version 13 and later end the block with an extra blank line. A version-12 block ends
    // straight after "CPLD access".
    if (version > 12) b += line("VELNOR mode", 2) + "\n";
    return b;
}

// Card 1's 16-character name is expected in full. Card 0 uses core 1100 and the default name; card
// 1 uses core 1200.
TEST_F(HardwareConfig, EachCardShowsItsOwnRecord) {
    set(1, "hwcfg_name", "abcdefghijklmnop");  // 16 characters, no terminator
    auto r = tarvok({"show", "card", "hardware-config"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, hw_block(uuid(0), cards[0].bdf, 0, 13, 1100, "velnor-0") +
                         hw_block(uuid(1), cards[1].bdf, 1, 13, 1200, "abcdefghijklmnop"));
}

TEST_F(HardwareConfig, VersionsAndBoardDefaults) {
    // These versions fall on both sides of the gates in hw_block. SCOPED_TRACE tags any failure
    // with the version that caused it.
    for (unsigned version : {1u, 2u, 5u, 7u, 11u, 12u}) {
        SCOPED_TRACE(version);
        set(0, "hwcfg_version", std::to_string(version));
        auto r = tarvok({"show", "card", "hardware-config", "-c", uuid(0)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, hw_block(uuid(0), cards[0].bdf, 0, version, 1100, "velnor-0"));
    }
    set(0, "hwcfg_version", "13");
    set(0, "hwcfg_core_freq", "0");
    auto r = tarvok({"show", "card", "hardware-config", "-c", uuid(0)});
    EXPECT_EQ(r.out, hw_block(uuid(0), cards[0].bdf, 0, 13, 0, ""));
}

// When part 0 cannot be read, the record is taken from part 1 and the output is identical.
TEST_F(HardwareConfig, UnreadablePartsAndCards) {
    // Part 0 fails, part 1 holds the record too.
    set(0, "hwcfg_part0_fail", "1");
    auto r = tarvok({"show", "card", "hardware-config", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, hw_block(uuid(0), cards[0].bdf, 0, 13, 1100, "velnor-0"));

    // Every part fails: the last one is named; the other card is still shown.
    emu::ctl(emu::fault(1, k_boardcfg_read_msg, "errno 5"));
    r = tarvok({"show", "card", "hardware-config"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Failed to read board config for part id 2\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "\n\n" + hw_block(uuid(0), cards[0].bdf, 0, 13, 1100, "velnor-0"));

    // The earlier read fault is still set. Failing the part count instead gives a message with no
    // "ERROR - " prefix, and stdout holds just two newlines.
    emu::ctl(emu::fault(1, k_boardcfg_nparts_msg, "errno 5"));
    r = tarvok({"show", "card", "hardware-config", "-c", uuid(1)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Failed find number of board config parts\n");
    EXPECT_EQ(r.out, "\n\n");
}

// --- register --cpld ---

using CpldRegisters = CardCmd;

// Builds the expected dump: one line per byte offset, with the offset as left-aligned hex in eight
// columns and the value as two hex digits. For example, i = 0x1a with value 0x2a gives "  0x1a
// : 0x2a". The dump closes with 85 dashes.
std::string cpld_dump(const std::string& uuid, const std::string& bdf, const std::vector<unsigned>& values) {
    std::string s = "NIC : " + uuid + " (" + bdf + ")\n\nCPLD registers : \n  Register   : Value\n  --------   : -----\n";
    char buf[64];
    for (size_t i = 0; i < values.size(); i++) {
        snprintf(buf, sizeof(buf), "  0x%-8zx : 0x%02x\n", i, values[i]);
        s += buf;
    }
    return s + dashes(85) + "\n";
}

TEST_F(CpldRegisters, ChunksIntoOneTable) {
    set(0, "cpld_space", "512");
    set(0, "cpld_chunk", "256");
    auto r = tarvok({"show", "card", "internal", "register", "--cpld", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // 512 bytes in 256-byte chunks take two requests, and the results are merged into a single
    // table.
    EXPECT_EQ(sent(0, JVX_EP_COREDUMP, CPLD_REGISTER_GET_OPCODE), (std::vector<std::string>{"0000", "0001"}));
    std::vector<unsigned> values(512);
    // The first 256 values stay 0 from the vector's initialization. Past that, i = 257 gives 3341
    // & 0xff = 13.
    for (unsigned i = 256; i < 512; i++) values[i] = (i * 13) & 0xff;  // the emulator's pattern past its registers
    EXPECT_EQ(r.out, "\n" + cpld_dump(uuid(0), cards[0].bdf, values));

    // An empty first chunk: the heads alone.
    set(1, "cpld_space", "0");
    r = tarvok({"show", "card", "internal", "register", "--cpld", "-c", uuid(1)});
    // A card whose CPLD space is 0 still prints the heading and the closing frame, with no rows.
    EXPECT_EQ(r.out, "\n" + cpld_dump(uuid(1), cards[1].bdf, {}));
}

TEST_F(CpldRegisters, Failures) {
    // With no register type flag the command fails before anything is sent to a card.
    auto r = tarvok({"show", "card", "internal", "register"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Please specify a register type flag (e.g., --cpld)\n");
    EXPECT_EQ(sent(0, JVX_EP_COREDUMP, CPLD_REGISTER_GET_OPCODE).size(), 0u);

    // A card that never says "done" fails well before the deadline.
    set(0, "cpld_endless", "1");
    emu::ctl(emu::fault(1, k_cpld_register_get_msg, "size 4"));
    r = tarvok({"show", "card", "internal", "register", "--cpld"});
    EXPECT_EQ(r.status, 255);
    // Card 0 keeps reporting more data, and the tool gives up past offset 65535. Card 1 fails on
    // size. stdout holds just a newline.
    EXPECT_EQ(r.err, prefix(0) + "ERROR - CPLD_REGISTER_GET more data past offset 65535\n\n" + prefix(1) +
                         "ERROR - CPLD_REGISTER_GET IPC response size 4 doesn't match expected size 8\n\n");
    EXPECT_EQ(r.out, "\n");

    // A count beyond the bytes that arrived.
    emu::ctl("fault clear");
    set(0, "cpld_endless", "0");
    // The faulted response is 10 bytes short, 253 against 263, and is refused.
    emu::ctl(emu::fault(0, k_cpld_register_get_msg, "short 10"));
    r = tarvok({"show", "card", "internal", "register", "--cpld", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - CPLD_REGISTER_GET IPC response size 253 doesn't match expected size 263\n\n");

    // Hidden from show card, run all the same.
    r = tarvok({"show", "card", "--help"});
    EXPECT_EQ(r.out.find("  internal "), std::string::npos) << r.out;
    r = tarvok({"show", "card", "internal", "ras"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.rfind("Usage:\n  tarvok show card internal ras", 0), 0u) << r.out;
}

// --- dtb ---

using CardDtb = CardCmd;

// Counts the .dtb files left in /tmp/velnor and returns 0 when the directory does not exist. The
// tests use it to check that no temporary tree remains after a command.
size_t oper_dtb_files() {
    size_t n = 0;
    if (DIR* d = opendir("/tmp/velnor")) {
        while (dirent* e = readdir(d)) n += std::string(e->d_name).ends_with(".dtb");
        closedir(d);
    }
    return n;
}

// The device tree comes back as fdtdump text: NIC line, "/dts-v1/;", card 0's serial number, and a
// closing "};" followed by a blank line.
TEST_F(CardDtb, DecodedByFdtdump) {
    auto r = tarvok({"show", "card", "internal", "dtb", "--device", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\nNIC " + uuid(0) + " (" + cards[0].bdf + ")\n/dts-v1/;\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("serial-number = \"" + cards[0].serial + "\";"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("};\n\n")) << r.out;
    EXPECT_EQ(oper_dtb_files(), 0u);

    // A size of 0: counted good, the decoder fails on the empty file.
    set(1, "dtb_size_claim", "0");
    r = tarvok({"show", "card", "internal", "dtb", "--p4-table", "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_NE(r.err.find(prefix(1) + "ERROR - Failed to decode DTB\n"), std::string::npos) << r.err;
    EXPECT_EQ(oper_dtb_files(), 0u);

    // A size past what is ever allocated is refused.
    set(1, "dtb_size_claim", std::to_string(64u << 20));
    r = tarvok({"show", "card", "internal", "dtb", "--catalog"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind(prefix(1) + "ERROR - Failed to allocate DTB buffer of size 67108864\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out.rfind("\n\nNIC " + uuid(0) + " (" + cards[0].bdf + ")\n/dts-v1/;", 0), 0u) << r.out;
}

// Names in a card's tree are card text: on the terminal a control byte is
// shown as \xNN.
TEST_F(CardDtb, CardNamesAreEscaped) {
    set(0, "dtb_node", "hex:1b5b324a070d6e6f6465");  // ESC [2J BEL CR "node"
    // All three views escape card names. find_first_of with an explicit length of 3 checks that no
    // raw ESC, BEL or CR reaches stdout.
    for (const char* flag : {"--device", "--catalog", "--p4-table"}) {
        SCOPED_TRACE(flag);
        auto r = tarvok({"show", "card", "internal", "dtb", flag, "-c", uuid(0)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\\x1b[2J\\x07\\x0dnode {"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find_first_of(std::string("\x1b\x07\r", 3)), std::string::npos) << r.out;
    }
}

TEST_F(CardDtb, OptionsAndTheHostFile) {
    // Two view flags at once, or none, are refused before any card is named in stdout. The
    // expected text must match the tool's message exactly, spacing included.
    struct {
        std::vector<std::string> flags;
        std::string err;
    } cases[] = {
        {{"--device", "--p4-table"},
         "ERROR - Incorrect usage, only one of the \"device\", \"catalog\", \"datapath-memory\", \"p4-label\", and "
         "\"p4-table\"options is supported at a time\n"},
        {{"--p4-table", "--catalog"},
         "ERROR - Incorrect usage, only one of the \"device\", \"catalog\", \"datapath-memory\", \"p4-label\", and "
         "\"p4-table\"options is supported at a time\n"},
        {{}, "ERROR - Incorrect usage, missing mandatory inputs\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"show", "card", "internal", "dtb"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.find("NIC "), std::string::npos) << r.out;
    }
    // The usage printed for a bare dtb still lists --datapath-memory.
    EXPECT_NE(tarvok({"show", "card", "internal", "dtb"}).out.find("  --datapath-memory"), std::string::npos);

    emu::ctl("log clear");
    auto r = tarvok({"show", "card", "internal", "dtb", "--datapath-memory", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    // --datapath-memory reads a host file rather than the card. Without that file the command
    // fails, naming mem_reg.dtb.
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to open file mem_reg.dtb\n");
    EXPECT_EQ(r.out, "\n\n");

    // The host's own file: no exchange with the card.
    const std::string dir = "/etc/korvex/velnor/" + cards[0].bdf;
    // Compiles a small tree into the host path with dtc, so dtc must be on PATH. ASSERT stops the
    // test if the file could not be made.
    ASSERT_EQ(system(("mkdir -p " + dir + " && echo '/dts-v1/; / { region = \"dp\"; };' | dtc -q -I dts -O dtb -o " +
                      dir + "/mem_reg.dtb")
                         .c_str()),
              0);
    emu::ctl("log clear");
    r = tarvok({"show", "card", "internal", "dtb", "--datapath-memory", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\nNIC " + uuid(0) + " (" + cards[0].bdf + ")\n/dts-v1/;\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("region = \"dp\";"), std::string::npos) << r.out;
    // Reading the host file sends nothing on any DTB route and leaves no temporary file behind.
    for (const auto& route : DTB_ROUTES) EXPECT_EQ(sent(0, route.endpoint, route.summary_opcode).size(), 0u);
    EXPECT_EQ(oper_dtb_files(), 0u);
}

}  // namespace
