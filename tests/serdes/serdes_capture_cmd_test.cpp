// The serdes captures as the program runs them: gta-log, anlt, ykscan and adc
// against the emulator, their files and summaries; the arguments, ports and
// paths they refuse before a card is asked (a file already there is left as
// it was), the card that fails (the file is emptied) and the file that cannot
// be written (the command fails).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cardmsg/jvx_serdes_msg.h"
#include "tests/serdes/serdes_test_util.h"

namespace {

using namespace serdestest;
using strings = std::vector<std::string>;

class SerdesCaptureCmd : public SerdesViews {
  protected:
    void SetUp() override {
        SerdesViews::SetUp();
        char dir[] = "/tmp/serdes_capture_cmd.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        tmp = dir;
    }
    void TearDown() override {
        SerdesViews::TearDown();
        (void)!system(("rm -rf " + tmp).c_str());
    }
    // tarvok show port internal serdes <words>.
    testsupport::run_result serdes_run(const strings& words) {
        strings args = {"show", "port", "internal", "serdes"};
        args.insert(args.end(), words.begin(), words.end());
        return tarvok(args);
    }
    // The same under a file size limit of 0 with SIGXFSZ ignored, as a shell
    // that ignores the signal leaves a command after `ulimit -f 0`.
    testsupport::run_result serdes_run_no_room(const strings& words) {
        strings args = {"sh", "-c", "ulimit -f 0 && trap '' XFSZ && exec \"$@\"", "sh", testsupport::built("tarvok"),
                        "show", "port", "internal", "serdes"};
        args.insert(args.end(), words.begin(), words.end());
        return testsupport::run(args);
    }
    static std::string file_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void file_put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // The request-log notes (the decoded request fields) of the message's
    // requests to card 0.
    static strings notes(const card_msg_s& msg) {
        const std::string head = cfmt(" ep=%u op=0x%x ", msg.endpoint, msg.opcode);
        strings out;
        std::istringstream log(emu::ctl(std::string("log 0")));
        for (std::string line; std::getline(log, line);) {
            if (line.find(head) == std::string::npos) continue;
            const size_t from = line.find(' ', line.find(" len=") + 1) + 1;
            out.push_back(line.substr(from, line.find(" data=") - from));
        }
        return out;
    }
    // Capture requests either card got, of any of the four kinds.
    size_t captures_sent() const {
        const card_msg_s* const msgs[] = {&k_port_serdes_gta_log_get_msg, &k_port_serdes_anlt_get_msg,
                                          &k_port_serdes_yk_scan_get_msg, &k_port_serdes_adc_info_get_msg};
        size_t n = 0;
        for (int card : {0, 1}) {
            for (const card_msg_s* m : msgs) {
                n += sent(card, m->endpoint, m->opcode).size();
            }
        }
        return n;
    }
    static std::string lane_line(uint32_t lane) { return cfmt("  %-40s : %u\n", "Lane", lane); }
    static std::string samples_line(unsigned n) {
        return cfmt("    %-40s : %u\n", "No. of samples written to the file", n);
    }
    // The ANLT record the emulator sends for a lane: word w reads lane << 16 | w.
    static std::string anlt_bytes(uint8_t lane) {
        std::string s;
        for (uint32_t w = 0; w < PORT_SERDES_ANLT_WORDS; w++) {
            s += {static_cast<char>(w), 0, static_cast<char>(lane), 0};
        }
        return s;
    }
    // Samples 0 to n - 1 as the emulator numbers them, 2 bytes each.
    static std::string sample_bytes(uint32_t n) {
        std::string s;
        for (uint32_t i = 0; i < n; i++) s += {static_cast<char>(i & 0xff), static_cast<char>(i >> 8 & 0xff)};
        return s;
    }
    std::string tmp;
};

// The ANLT record of one lane, exactly 328 bytes over what the file held;
// lane 8 goes to the card; --card does not choose the card, the port does.
TEST_F(SerdesCaptureCmd, AnltRecordToTheFile) {
    const std::string f = tmp + "/anlt.bin";
    file_put(f, std::string(1000, 'x'));
    auto r = serdes_run({"anlt", "-p", port_uuid(0, 1), "-l", "0", "-o", f});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string ok = "    ANLT data successfully written to " + f + "\n";
    EXPECT_EQ(r.out, "\n" + nic2(0) + port_line(0, 1) + lane_line(0) + ok);
    EXPECT_EQ(file_of(f).size(), 328u);
    EXPECT_EQ(file_of(f), anlt_bytes(0));

    emu::ctl("log clear");
    r = serdes_run({"anlt", "-p", port_uuid(0, 2), "-l", "8", "-o", f, "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + nic2(0) + port_line(0, 2) + lane_line(8) + ok);
    EXPECT_EQ(notes(k_port_serdes_anlt_get_msg), strings{"lane=8"});
    EXPECT_EQ(file_of(f), anlt_bytes(8));
}

// The most samples and the highest lane reach the card; the file holds the
// samples the card sent, two bytes each. ADC replies need the card's fwctl
// function.
TEST_F(SerdesCaptureCmd, SamplesToTheFile) {
    const std::string f = tmp + "/samples.bin";
    auto r = serdes_run({"ykscan", "-p", port_uuid(0, 1), "-l", "8", "-n", "800", "-o", f});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + nic2(0) + port_line(0, 1) + lane_line(8) + samples_line(800));
    EXPECT_EQ(notes(k_port_serdes_yk_scan_get_msg),
              (strings{"lane=8 first=0 wanted=800", "lane=8 first=200 wanted=600", "lane=8 first=400 wanted=400",
                       "lane=8 first=600 wanted=200"}));
    EXPECT_EQ(file_of(f), sample_bytes(800));

    r = serdes_run({"ykscan", "-p", port_uuid(0, 1), "-l", "0", "-n", "1", "-o", f});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_of(f), sample_bytes(1));

    emu::ctl("bind 0 grell off");
    r = serdes_run({"adc", "-p", port_uuid(0, 1), "-l", "8", "-o", f});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + nic2(0) + port_line(0, 1) + lane_line(8) + samples_line(450));
    EXPECT_EQ(notes(k_port_serdes_adc_info_get_msg), strings{"lane=8 first=0"});
    EXPECT_EQ(file_of(f), sample_bytes(450));
}

// The GTA log as text: only the sections with entries, in the file and in
// the summary; a UPI2 lane's first address is 0xD600.
TEST_F(SerdesCaptureCmd, GtaLogToTheFile) {
    serdes(0, "1 gta1=2 gta2=3");
    const std::string g = tmp + "/gta.txt";
    file_put(g, "an older log\n");
    const auto r = serdes_run({"gta-log", "-p", port_uuid(0, 1), "-o", g, "-b", cards[1].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + nic2(0) + port_line(0, 1) + "  PHY Quad 1     : 2 entries\n" +
                         "  UPI2 Lane 0    : 3 entries\n\nGTA logs successfully written to " + g + "\n");
    EXPECT_EQ(file_of(g), "===== Port " + port_uuid(0, 1) +
                              " (eth1/1) =====\n"
                              "PHY Quad 1 (entries 2):\n0x00000000 : 0x01000000\n0x00000001 : 0x01000001\n\n"
                              "UPI2 Lane 0 (entries 3):\n0x0000D600 : 0x02000000\n0x0000D601 : 0x02000001\n"
                              "0x0000D602 : 0x02000002\n\n\n");
}

// Refused before any card is asked for a capture: the message alone, and a
// file already at the path (or behind it) as it was.
TEST_F(SerdesCaptureCmd, RefusalsLeaveTheFile) {
    const std::string f = tmp + "/keep.bin", link = tmp + "/link.bin", fifo = tmp + "/fifo";
    const std::string p1 = port_uuid(0, 1), p2 = port_uuid(1, 1), nowhere = "02000000-0009-4242-4242-000011010000";
    ASSERT_EQ(symlink(f.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string lane_range = "ERROR - Invalid input for lane, allowed range [0 - 8]\n";
    const std::string lane_missing = "ERROR - \"--lane\" is mandatory flag\n";
    const std::string samples_range = "ERROR - Invalid input for num-samples, allowed range [1 - 800]\n";
    const std::string file_missing = "ERROR - \"--out-file\" is mandatory flag\n";
    const std::string port_missing = "ERROR - \"--port\" is mandatory flag\n";
    const auto invalid = [](const std::string& p) { return "ERROR - Invalid UUID \"" + p + "\"\n"; };
    const auto no_open = [](const std::string& p) {
        return "ERROR - Failed to open output file " + p + ", doesn't exist or not accessible\n";
    };
    struct case_s {
        strings words;
        std::string err;
    };
    const std::vector<case_s> cases = {
        {{"anlt", "-p", p1, "-l", "9", "-o", f}, lane_range},
        {{"anlt", "-p", p1, "-o", f}, lane_missing},
        {{"ykscan", "-p", p1, "-l", "0", "-o", f}, samples_range},
        {{"ykscan", "-p", p1, "-l", "0", "-n", "801", "-o", f}, samples_range},
        {{"ykscan", "-p", p1, "-l", "0", "-n", "0", "-o", f}, samples_range},
        {{"ykscan", "-p", p1, "-l", "9", "-n", "0", "-o", f}, lane_range},
        {{"adc", "-p", p1, "-o", f}, lane_missing},
        // anlt asks for the lane before the file, ykscan and adc the other way round
        {{"anlt", "-p", p1}, lane_missing},
        {{"ykscan", "-p", p1}, file_missing},
        {{"adc", "-p", p1, "-l", "9"}, file_missing},
        {{"gta-log", "-p", p1}, file_missing},
        {{"anlt", "-l", "0", "-o", f}, port_missing},
        {{"gta-log", "-o", f}, port_missing},
        {{"anlt", "-p", p1 + "," + p2, "-l", "0", "-o", f}, invalid(p1 + "," + p2)},
        {{"gta-log", "-p", p1 + "," + p2, "-o", f}, invalid(p1 + "," + p2)},
        {{"ykscan", "-p", " " + p1, "-l", "0", "-n", "1", "-o", f}, invalid(" " + p1)},
        {{"adc", "-p", "020000AB-0001-4242-4242-000011010000", "-l", "0", "-o", f},
         invalid("020000AB-0001-4242-4242-000011010000")},
        {{"anlt", "-p", nowhere, "-l", "0", "-o", f}, "ERROR - Failed to find port " + nowhere + "\n"},
        {{"gta-log", "-p", nowhere, "-o", f}, "ERROR - Failed to find port " + nowhere + "\n"},
        {{"anlt", "-p", p1, "-l", "0", "-o", link}, no_open(link)},
        {{"gta-log", "-p", p1, "-o", link}, no_open(link)},
        {{"ykscan", "-p", p1, "-l", "0", "-n", "1", "-o", fifo}, no_open(fifo)},
        {{"adc", "-p", p1, "-l", "0", "-o", tmp + "/none/f"}, no_open(tmp + "/none/f")},
    };
    for (const case_s& c : cases) {
        std::string words;
        for (const std::string& w : c.words) words += w + " ";
        SCOPED_TRACE(words);
        file_put(f, "keep\n");
        emu::ctl("log clear");
        const auto r = serdes_run(c.words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(file_of(f), "keep\n");
        EXPECT_EQ(captures_sent(), 0u);
    }
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A port UUID in capitals names no port, though the card's in lower case does.
    set(0, "mac", "02:00:00:ab:00:01");
    const std::string lower = "020000ab-0001-4242-4242-000011010000";
    std::string upper = lower;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    auto r = serdes_run({"gta-log", "-p", upper, "-o", f});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, invalid(upper));
    EXPECT_EQ(file_of(f), "keep\n");
    r = serdes_run({"gta-log", "-p", lower, "-o", f});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A card that fails: its error, only the empty line on stdout, and the file
// emptied.
TEST_F(SerdesCaptureCmd, CardFailureEmptiesTheFile) {
    const std::string f = tmp + "/f.bin", p1 = port_uuid(0, 1);
    emu::ctl("bind 0 grell off");
    struct case_s {
        const card_msg_s* msg;
        strings words;
        std::string what;
    };
    const std::vector<case_s> cases = {
        {&k_port_serdes_gta_log_get_msg, {"gta-log", "-p", p1, "-o", f}, "gta log"},
        {&k_port_serdes_anlt_get_msg, {"anlt", "-p", p1, "-l", "0", "-o", f}, "anlt"},
        {&k_port_serdes_yk_scan_get_msg, {"ykscan", "-p", p1, "-l", "0", "-n", "10", "-o", f}, "Y-K scan"},
        {&k_port_serdes_adc_info_get_msg, {"adc", "-p", p1, "-l", "0", "-o", f}, "ADC info"},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.words[0]);
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, *c.msg, "status 5"));
        file_put(f, "keep\n");
        const auto r = serdes_run(c.words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "\n");
        EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get port serdes " + c.what + ", status : 5\n");
        EXPECT_EQ(file_of(f), "");
    }
}

// A file that takes nothing: the error naming the file, no success line, a
// failure.
TEST_F(SerdesCaptureCmd, FileThatTakesNothingFails) {
    serdes(0, "1 gta2=40");
    const std::string f = tmp + "/full", p1 = port_uuid(0, 1);
    struct case_s {
        strings words;
        std::string err;
    };
    const std::vector<case_s> cases = {
        {{"gta-log", "-p", p1, "-o", f}, "ERROR - Failed to write GTA logs to " + f + ", err : File too large\n"},
        {{"anlt", "-p", p1, "-l", "0", "-o", f},
         "ERROR - Failed to write samples to " + f + ", total samples 82, written samples 0\n"},
        {{"ykscan", "-p", p1, "-l", "0", "-n", "5", "-o", f},
         "ERROR - Failed to write samples to file, total samples 5, written samples 0\n"},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const auto r = serdes_run_no_room(c.words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.find("successfully"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.rfind("\n" + nic2(0) + port_line(0, 1), 0), 0u) << r.out;
    }
}

}  // namespace
