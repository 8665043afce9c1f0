// tarvok show card interrupts and clear card interrupts against the emulator.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/card/show_card_interrupts.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;
using cardtest::like;

namespace fs = std::filesystem;

// Each label is padded to its column's width: 4+36 = 40 for the time, 4+61 = 65 for the name, then
// 7, 9 and 6 for count, severity and flags, and 11+34 = 45 for the description. That adds up to
// 172, the width of the dash rules in head().
const std::string k_header = "Time" + std::string(36, ' ') + "Name" + std::string(61, ' ') + "Count  Severity Flags " +
                             "Description" + std::string(34, ' ') + "\n";

// The expected block above the table rows: a blank line, the NIC line with the card's uuid and
// bdf, then the header framed by two dash rules.
std::string head(const std::string& uuid, const std::string& bdf) {
    return "\nNIC : " + uuid + " (" + bdf + ")\n" + dashes(172) + k_header + dashes(172);
}

// A table row with the time left to the pattern.
std::string row(const std::string& name, const char* count, const char* sev, const char* flags,
                const std::string& desc) {
    // The first line holds the first 45 description characters. Each further 45-character piece
    // goes on a line of its own, padded by 127 (40+65+7+9+6) blanks so it sits under the
    // Description column. A 100-character description gives pieces at 0, 45 and 90, so three
    // lines.
    char b[512];
    snprintf(b, sizeof(b), "%-40s%-65s%-7s%-9s%-6s%-45s\n", "[####-##-## ##:##:##.000]", name.c_str(), count, sev,
             flags, desc.substr(0, 45).c_str());
    std::string out = b;
    for (size_t at = 45; at < desc.size(); at += 45) {
        snprintf(b, sizeof(b), "%-127s%-45s\n", "", desc.substr(at, 45).c_str());
        out += b;
    }
    return out;
}

// Reads the whole file so it can be compared byte for byte with what the command printed.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The error_code overload turns a missing directory into an empty list instead of an exception.
// Sorting makes the order stable for comparisons.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Fifty characters, so in row() its last 5 characters spill onto a continuation line.
const std::string k_wr_error = "Write Round Trip Time exceed limit error interrupt";

class CardIntrCmd : public CardCmd {
  protected:
    // Starting without the operational directory means files_in() counts only the files this
    // test's commands write there.
    void SetUp() override {
        CardCmd::SetUp();
        fs::remove_all("/tmp/velnor");
    }
    // Registers are set through the emulator's control channel, not through the card API under
    // test.
    void reg_write(int card, uint64_t pa, uint32_t v) {
        emu::ctl({"reg", std::to_string(card), "write", std::to_string(pa), std::to_string(v)});
    }
    // The emulator replies in hex. stoul stops at the first character that is not a hex digit,
    // such as a trailing newline.
    uint32_t reg_read(int card, uint64_t pa) {
        return static_cast<uint32_t>(std::stoul(emu::ctl({"reg", std::to_string(card), "read", std::to_string(pa)}), nullptr, 16));
    }
};

// The expected cells follow from the record: count 0x100000001 keeps its low 32 bits, so "1";
// severity 7 prints as NONE; ignored set makes the middle flag T. A 100-character description
// gives 45+45+10, hence three newlines.
TEST(ShowCardIntrRows, DescriptionContinuesEvery45Characters) {
    const std::string desc(100, 'd');
    card_intr_view_s v{};
    v.rec.count = 0x100000001ull;  // the row shows the low 32 bits
    v.rec.severity = 7;
    v.rec.ignored = 1;
    v.name = "x.int_y_z";
    v.desc = desc;
    const std::string rows = card_intr_rows(v);
    EXPECT_TRUE(like(rows, row("x.int_y_z", "1", "NONE", "F/T/F", desc))) << rows;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3);

    // A name over 65 characters pushes the rest of its row to the right.
    const std::string name(70, 'n');
    // The 70-character name overruns its 65-wide column by 5, and %-65s does not cut it. The
    // expected line is 15 blanks after the 25-character time pattern, then the name, the fixed
    // cells, and "F/T/F" plus 46 blanks, which is the 6-wide flags cell and the empty 45-wide
    // description.
    v.name = name;
    v.desc = "";
    EXPECT_TRUE(like(card_intr_rows(v), "[####-##-## ##:##:##.000]" + std::string(15, ' ') + name + "1      NONE     F/T/F" +
                                            std::string(46, ' ') + "\n"));
}

// Records are built by the same printer the command uses as its callback, so the parser is tested
// against the real encoding.
TEST(ShowCardIntrRows, MalformedResultsAreRefused) {
    std::string good;
    jvx_card_interrupt_info_s info;
    info.name = "a.int_b_c";
    info.desc = "d";
    // The printer appends one encoded record to the string passed as its context.
    print_card_interrupts(&info, &good);
    std::vector<card_intr_view_s> v;
    const std::string two = good + good;
    ASSERT_TRUE(card_intr_records_parse(two, &v));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].name, "a.int_b_c");
    EXPECT_EQ(v[1].desc, "d");
    // One byte short of a whole record must fail, not yield a partial view.
    EXPECT_FALSE(card_intr_records_parse(good.substr(0, good.size() - 1), &v));
    std::string huge = good;
    // Overwriting a byte of name_len makes the record claim more bytes than the buffer holds.
    huge[offsetof(card_intr_rec_s, name_len) + 3] = 0x7f;  // a length far past the result
    EXPECT_FALSE(card_intr_records_parse(huge, &v));
}

// One leaf with two bits set: the default listing shows the error only; --all
// adds the ignored INFO field; the table also goes to a file in the
// operational directory.
TEST_F(CardIntrCmd, ShowTableOnScreenAndInFile) {
    // Bit 0 is the ERROR field and bit 1 the ignored INFO timeout, so only bit 0 shows without
    // --all.
    reg_write(0, 0x55a82130, 0x3);
    auto r = tarvok({"show", "card", "interrupts", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string want = head(uuid(0), cards[0].bdf) + row("pn.pni.pnirtt.int_rtt_wr_error", "1", "ERROR", "F/F/F",
                                                               k_wr_error) + "\n";
    EXPECT_TRUE(like(r.out, want)) << r.out;
    // Exactly one file appears, named after the card's bdf plus a time stamp, and it holds the
    // same text as stdout.
    auto files = files_in("/tmp/velnor");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(like(files[0], "interrupts_" + cards[0].bdf + "_* ##:##:## ####_*.txt")) << files[0];
    EXPECT_EQ(slurp("/tmp/velnor/" + files[0]), r.out);

    // The second run adds the timeout row; the error row is still listed with count 1.
    r = tarvok({"show", "card", "interrupts", "-c", uuid(0), "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(like(r.out, head(uuid(0), cards[0].bdf) +
                                row("pn.pni.pnirtt.int_rtt_wr_error", "1", "ERROR", "F/F/F", k_wr_error) +
                                row("pn.pni.pnirtt.int_rtt_wr_timeout", "1", "INFO", "F/T/F",
                                    "Write Round Trip Time status available") +
                                "\n"))
        << r.out;
}

// With no card chosen, both cards are listed, and a quiet card's interrupts value is an empty
// string rather than an array.
TEST_F(CardIntrCmd, ShowJson) {
    auto r = tarvok({"show", "card", "interrupts", "-j", "--out-dir", "/tmp/jsondir"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\n    \"nic\": [\n"
                     "        {\n            \"id\": \"" + uuid(0) + "\",\n            \"interrupts\": \"\"\n        },\n"
                     "        {\n            \"id\": \"" + uuid(1) + "\",\n            \"interrupts\": \"\"\n        }\n"
                     "    ]\n}\n\n");
    // With -j, neither the named --out-dir nor the default operational directory gets created or
    // written to.
    EXPECT_FALSE(fs::exists("/tmp/jsondir"));
    EXPECT_TRUE(files_in("/tmp/velnor").empty());

    reg_write(1, 0x55a82130, 0x1);
    // -b chooses the card by bdf, so only card 1 appears in the array.
    r = tarvok({"show", "card", "interrupts", "-j", "-b", cards[1].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    // The JSON writer escapes "/" as "\/", so the flags come out as F\/F\/F.
    EXPECT_TRUE(like(r.out, "{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(1) + "\",\n"
                            "            \"interrupts\": [\n                {\n"
                            "                    \"name\": \"pn.pni.pnirtt.int_rtt_wr_error\",\n"
                            "                    \"severity\": \"ERROR\",\n"
                            "                    \"count\": \"1\",\n"
                            "                    \"flag\": \"F\\/F\\/F\",\n"
                            "                    \"description\": \"" + k_wr_error + "\",\n"
                            "                    \"timestamp\": \"[####-##-## ##:##:##.000]\"\n"
                            "                }\n            ]\n        }\n    ]\n}\n\n"))
        << r.out;
}

TEST_F(CardIntrCmd, ShowWithACardThatCannotBeMapped) {
    // Removing card 0's resource file makes its mapping fail, while card 1 can still be read.
    ASSERT_EQ(unlink(("/sys/bus/pci/devices/" + cards[0].rsc + "/resource0").c_str()), 0);
    reg_write(1, 0x10580320, 0x2);  // ecc: correctable (ERROR)
    auto r = tarvok({"show", "card", "interrupts"});
    // The command exits with 255 when any card fails, yet it still prints the table for the cards
    // that worked.
    EXPECT_EQ(r.status, 255);
    // After the mapping layer's own note of the missing file.
    EXPECT_TRUE(like(r.err, "*resource0: No such file or directory\n" + prefix(0) + "ERROR - Failed to get interrupts\n"))
        << r.err;
    EXPECT_TRUE(like(r.out, head(uuid(1), cards[1].bdf) +
                                row("ms.intr.int_intr_ecc_intr_state_correctable", "1", "ERROR", "F/F/F",
                                    "ecc correctable single bit SRAM error") +
                                "\n"))
        << r.out;
}

// The directory is made without a shell: its name is only a name.
TEST_F(CardIntrCmd, OutDirIsNotAShellLine) {
    // Working in a directory of its own lets the test check that no file named x appeared next to
    // the output directory.
    const std::string cwd = "/tmp/outdir-test";
    fs::create_directories(cwd);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    auto r = tarvok({"show", "card", "interrupts", "-c", uuid(0), "--out-dir", "d;touch x"});
    // The working directory is restored before any assertion, so a failed check cannot leave later
    // tests running in it.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(r.status, 0) << r.err;
    // The only entry is the directory named literally "d;touch x", so the text after ";" was never
    // run.
    EXPECT_EQ(files_in(cwd), std::vector<std::string>{"d;touch x"});
    EXPECT_EQ(files_in(cwd + "/d;touch x").size(), 1u);
}

// Through the card's telnet console the status registers are
// write-1-to-clear: one write per leaf, and the set bits are gone.
TEST_F(CardIntrCmd, ClearThroughTelnet) {
    reg_write(0, 0x55a82130, 0x3);
    const std::string port = emu::ctl("telnet 0");
    // The emulator's reply ends with one extra character, which is removed before the port is
    // used.
    const std::vector<std::string> env = {"PAL_TELNET_IPADDR=127.0.0.1", "PAL_TELNET_PORT=" + port.substr(0, port.size() - 1)};
    // Clearing the log makes the counts below cover only this clear command.
    emu::ctl("log clear");
    auto r = tarvok({"clear", "card", "interrupts", "-c", uuid(0)}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    std::istringstream log(emu::ctl("log 0"));
    size_t writes = 0, reads = 0;
    for (std::string line; std::getline(log, line);) {
        // A devmem write line has one more token (the value) than a read, so a line with 5 spaces
        // counts as a write. There is one read and one write for each of the 1269 leaves.
        if (line.find(" telnet devmem 0x") == std::string::npos) continue;
        (std::count(line.begin(), line.end(), ' ') == 5 ? writes : reads)++;
    }
    EXPECT_EQ(writes, 1269u);
    EXPECT_EQ(reads, 1269u);
    EXPECT_EQ(reg_read(0, 0x55a82130), 0u);

    // A set bit whose field clears by writing 0 gets the leaf written with 0:
    // that bit goes, a write-1-to-clear bit beside it stays until the next
    // clear writes it back.
    reg_write(0, 0x22f860d0, 0x3);
    r = tarvok({"clear", "card", "interrupts", "-c", uuid(0)}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reg_read(0, 0x22f860d0), 0x2u);
    r = tarvok({"clear", "card", "interrupts", "-c", uuid(0)}, env);
    EXPECT_EQ(reg_read(0, 0x22f860d0), 0u);
}

// A card that cannot be mapped is reported Unsuccessful alongside the others, and the exit status
// is 255.
TEST_F(CardIntrCmd, ClearReportsEachCard) {
    ASSERT_EQ(unlink(("/sys/bus/pci/devices/" + cards[1].rsc + "/resource0").c_str()), 0);
    auto r = tarvok({"clear", "card", "interrupts"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Unsuccessful\n\n\n");
    EXPECT_TRUE(like(r.err, "*resource0: No such file or directory\n" + prefix(1) +
                                "ERROR - Failed to initialize PAL with resource device " + cards[1].rsc + "\n"))
        << r.err;

    // An unknown card is refused before any per-card output is printed.
    r = tarvok({"clear", "card", "interrupts", "--card", "not-a-card"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
}

}  // namespace
