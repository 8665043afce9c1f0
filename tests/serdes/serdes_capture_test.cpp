// The serdes captures against the emulator: the GTA log's sections read
// page by page and saved as text, the ANLT record, Y-K scan and ADC samples
// saved as raw bytes; what a card's counts may not do (claim more than a
// page holds, announce more and send nothing, send past the samples kept),
// and the file that cannot be written.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "cardmsg/jvx_serdes_msg.h"
#include "commands/serdes/port_serdes_gta_log.h"
#include "commands/serdes/port_serdes_samples.h"
#include "tests/serdes/serdes_test_util.h"

namespace {

using namespace serdestest;

struct captured_s {
    int rc = 0;
    std::string out, err;
};

std::string file_text(FILE* f) {
    std::string text(1 << 20, '\0');
    rewind(f);
    text.resize(fread(text.data(), 1, text.size(), f));
    return text;
}

// What fn returns and prints on stdout and stderr.
template <class F>
captured_s capture(F&& fn) {
    fflush(stdout);
    fflush(stderr);
    const int saved_out = dup(1), saved_err = dup(2);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    captured_s c;
    c.rc = fn();
    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    c.out = file_text(out);
    c.err = file_text(err);
    fclose(out);
    fclose(err);
    return c;
}

// fn with a file size limit room bytes past what f holds (4096 bytes of
// filler), and SIGXFSZ ignored, as `ulimit -f` and a shell that ignores the
// signal leave a command: writes to f past the limit fail with EFBIG, the
// captured stdout and stderr stay below it.
template <class F>
captured_s with_file_limit(FILE* f, size_t room, F&& fn) {
    const std::string filler(4096, '#');
    fwrite(filler.data(), 1, filler.size(), f);
    fflush(f);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = filler.size() + room;
    void (*old_sig)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &lim);
    captured_s c = capture(fn);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_sig);
    return c;
}

class SerdesCapture : public SerdesViews {
  protected:
    void SetUp() override {
        SerdesViews::SetUp();
        char dir[] = "/tmp/serdes_capture.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        tmp = dir;
    }
    void TearDown() override {
        SerdesViews::TearDown();
        (void)!system(("rm -rf " + tmp).c_str());
    }
    // The request-log notes (the decoded request fields) of the message's
    // requests to card 0.
    static std::vector<std::string> notes(const card_msg_s& msg) {
        const std::string head = cfmt(" ep=%u op=0x%x ", msg.endpoint, msg.opcode);
        std::vector<std::string> out;
        std::istringstream log(emu::ctl(std::string("log 0")));
        for (std::string line; std::getline(log, line);) {
            if (line.find(head) == std::string::npos) continue;
            const size_t from = line.find(' ', line.find(" len=") + 1) + 1;
            out.push_back(line.substr(from, line.find(" data=") - from));
        }
        return out;
    }
    static std::string file_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The bytes of samples first to first + n - 1 as the emulator numbers them.
    static std::string sample_bytes(uint32_t first, uint32_t n) {
        std::string s;
        for (uint32_t i = first; i < first + n; i++)
            s += {static_cast<char>(i & 0xff), static_cast<char>(i >> 8 & 0xff)};
        return s;
    }
    std::string tmp;
};

// --- GTA log ---

// A section longer than a page is read a page at a time from the entries
// received; every section is asked, the empty ones once.
TEST_F(SerdesCapture, GtaSectionsInPages) {
    serdes(0, "1 gta0=3 gta5=600");
    auto c = ctxt<port_serdes_gta_log_get_ctxt_s>(0, {ifindex(1)});
    port_serdes_gta_log_get_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(c.port_count, 1u);
    std::vector<std::string> want = {"kind=1 section=0 first=0", "kind=1 section=1 first=0"};
    for (int s = 0; s < 8; s++) {
        want.push_back(cfmt("kind=2 section=%d first=0", s));
        if (s == 3) {
            want.push_back("kind=2 section=3 first=250");
            want.push_back("kind=2 section=3 first=500");
        }
    }
    EXPECT_EQ(notes(k_port_serdes_gta_log_get_msg), want);

    const std::string path = tmp + "/g.txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const captured_s r = capture([&] { return print_port_serdes_gta_log(c, f, path); });
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, nic2(0) + port_line(0, 1) + "  PHY Quad 0     : 3 entries\n" +
                         "  UPI2 Lane 3    : 600 entries\n\nGTA logs successfully written to " + path + "\n");
    std::string file = "===== Port " + port_uuid(0, 1) + " (eth1/1) =====\nPHY Quad 0 (entries 3):\n";
    for (uint32_t j = 0; j < 3; j++) file += cfmt("0x%08X : 0x%08X\n", j, j);
    file += "\nUPI2 Lane 3 (entries 600):\n";
    for (uint32_t j = 0; j < 600; j++) file += cfmt("0x%08X : 0x%08X\n", 0xD600 + j, 0x05000000 + j);
    EXPECT_EQ(file_of(path), file + "\n\n");
    EXPECT_NE(file.find("0x0000D857 : 0x05000257\n"), std::string::npos);
}

// A section of more lines than the printer formats at a time, with values
// of every hexadecimal digit: each line as the text layout has it, none lost
// or doubled where one batch of lines ends and the next begins.
TEST_F(SerdesCapture, GtaLongSectionWrittenWhole) {
    serdes(0, "1 gta9=1");
    auto c = ctxt<port_serdes_gta_log_get_ctxt_s>(0, {ifindex(1)});
    port_serdes_gta_log_get_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    ASSERT_EQ(c.ports.size(), 1u);
    std::vector<uint32_t>& lane7 = c.ports[0].sections[9];
    lane7.clear();
    for (uint32_t j = 0; j < 9001; j++) lane7.push_back(0x89ABCDEFu * (j + 1) ^ 0x01234567u);

    const std::string path = tmp + "/long.txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const captured_s r = capture([&] { return print_port_serdes_gta_log(c, f, path); });
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.err, "");
    std::string file = "===== Port " + port_uuid(0, 1) + " (eth1/1) =====\nUPI2 Lane 7 (entries 9001):\n";
    for (uint32_t j = 0; j < lane7.size(); j++) file += cfmt("0x%08X : 0x%08X\n", 0xD600 + j, lane7[j]);
    EXPECT_EQ(file_of(path), file + "\n\n");
}

// No section has entries: the port's line and an empty line in the file,
// the success line on stdout.
TEST_F(SerdesCapture, GtaAllSectionsEmpty) {
    emu::ctl(emu::fault(0, k_port_serdes_gta_log_get_msg, "status 11 times=1"));
    auto c = ctxt<port_serdes_gta_log_get_ctxt_s>(0, {ifindex(2)});
    port_serdes_gta_log_get_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    const std::string path = tmp + "/empty.txt";
    FILE* f = fopen(path.c_str(), "w");
    const captured_s r = capture([&] { return print_port_serdes_gta_log(c, f, path); });
    EXPECT_EQ(r.out, nic2(0) + port_line(0, 2) + "\nGTA logs successfully written to " + path + "\n");
    EXPECT_EQ(file_of(path), "===== Port " + port_uuid(0, 2) + " (eth1/2) =====\n\n");
}

// What a card's pages may not do, and the card that fails part way: the
// card's text, no port kept.
TEST_F(SerdesCapture, GtaPagesThatFailTheCard) {
    struct case_s {
        const char* name;
        std::string fields;
        std::string fault;
        std::string error;  // "": the card succeeds
        std::vector<std::string> section0;  // the requests of PHY quad 0
    };
    const std::string get = "ERROR - Failed to get port serdes gta log";
    const std::vector<case_s> cases = {
        {"three empty pages, then data", "1 gta0=2 empty=3", "", "", {"first=0", "first=0", "first=0", "first=0"}},
        {"four empty pages",
         "1 gta0=2 empty=4",
         "",
         get + ", no entries in 4 replies that announce more\n",
         {"first=0", "first=0", "first=0", "first=0"}},
        {"a page above its room", "1 gta0=600 page=251", "", get + ", entry count 251 exceeds 250\n", {"first=0"}},
        {"the third UPI2 lane", "1", "status 5 skip=4", get + ", status : 5\n", {"first=0"}},
        {"card errno", "1", "errno 7", get + ", err : 7\n", {"first=0"}},
        {"short reply",
         "1",
         "short 4",
         "ERROR - PORT_SERDES_GTA_LOG_GET IPC response size 1008 doesn't match expected size 1012\n",
         {"first=0"}},
    };
    for (const case_s& k : cases) {
        SCOPED_TRACE(k.name);
        emu::ctl("fault clear");
        emu::ctl("log clear");
        serdes(0, k.fields);
        if (!k.fault.empty()) emu::ctl(emu::fault(0, k_port_serdes_gta_log_get_msg, k.fault));
        auto c = ctxt<port_serdes_gta_log_get_ctxt_s>(0, {ifindex(1)});
        port_serdes_gta_log_get_cb(c);
        std::vector<std::string> section0;
        for (const std::string& n : notes(k_port_serdes_gta_log_get_msg)) {
            if (n.rfind("kind=1 section=0 ", 0) == 0) section0.push_back(n.substr(17));
        }
        EXPECT_EQ(section0, k.section0);
        if (k.error.empty()) {
            EXPECT_EQ(c.status, 0) << c.error;
            ASSERT_EQ(c.ports.size(), 1u);
            EXPECT_EQ(c.ports[0].sections[0], (std::vector<uint32_t>{0, 1}));
        } else {
            EXPECT_EQ(c.status, -1);
            EXPECT_EQ(c.error, prefix(0) + k.error);
            EXPECT_EQ(c.ports.size(), 0u);
        }
        serdes(0, "1 page=0 empty=0 gta0=0");
    }
}

// The file that cannot be written: the error line naming it in place of the
// success line, and a failure.
TEST_F(SerdesCapture, GtaWriteFails) {
    serdes(0, "1 gta2=40");
    auto c = ctxt<port_serdes_gta_log_get_ctxt_s>(0, {ifindex(1)});
    port_serdes_gta_log_get_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    const std::string path = tmp + "/full.txt";
    FILE* f = fopen(path.c_str(), "w");
    const captured_s r = with_file_limit(f, 0, [&] { return print_port_serdes_gta_log(c, f, path); });
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, "ERROR - Failed to write GTA logs to " + path + ", err : File too large\n");
    EXPECT_EQ(r.out, nic2(0) + port_line(0, 1) + "  UPI2 Lane 0    : 40 entries\n\n");
}

// --- ANLT, Y-K scan, ADC ---

// The record's 82 words as the reply carried them, 328 bytes per port; a
// status of 11 is an answer. No port named: none asked.
TEST_F(SerdesCapture, AnltWordsPerPort) {
    emu::ctl(emu::fault(0, k_port_serdes_anlt_get_msg, "status 11"));
    auto c = ctxt<port_serdes_anlt_get_ctxt_s>(0, {ifindex(2), ifindex(1)});
    c.lane = 3;
    port_serdes_anlt_get_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(c.port_count, 2u);
    EXPECT_EQ(notes(k_port_serdes_anlt_get_msg), (std::vector<std::string>{"lane=3", "lane=3"}));
    const std::string path = tmp + "/anlt.bin";
    FILE* f = fopen(path.c_str(), "w");
    const captured_s r = capture([&] { return print_port_serdes_anlt(c, f, path); });
    fclose(f);
    EXPECT_EQ(r.rc, 0);
    const std::string lane = cfmt("  %-40s : 3\n", "Lane"), ok = "    ANLT data successfully written to " + path + "\n";
    EXPECT_EQ(r.out, nic2(0) + port_line(0, 2) + lane + ok + port_line(0, 1) + lane + ok);
    std::string words;
    for (uint32_t w = 0; w < 82; w++) words += {static_cast<char>(w), 0, 3, 0};
    EXPECT_EQ(file_of(path), words + words);

    emu::ctl("log clear");
    auto none = ctxt<port_serdes_anlt_get_ctxt_s>(0);
    port_serdes_anlt_get_cb(none);
    EXPECT_EQ(none.status, 0) << none.error;
    EXPECT_EQ(none.port_count, 0u);
    EXPECT_EQ(notes(k_port_serdes_anlt_get_msg).size(), 0u);
    EXPECT_EQ(capture([&] { return print_port_serdes_anlt(none, nullptr, ""); }).out, "");
}

// A Y-K scan asks from the samples received for what is still wanted.
TEST_F(SerdesCapture, YkScanAsksForWhatIsStillWanted) {
    auto c = ctxt<port_serdes_ykscan_get_ctxt_s>(0, {ifindex(1)});
    c.lane = 1;
    c.num_samples = 500;
    port_serdes_ykscan_get_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(notes(k_port_serdes_yk_scan_get_msg),
              (std::vector<std::string>{"lane=1 first=0 wanted=500", "lane=1 first=200 wanted=300",
                                        "lane=1 first=400 wanted=100"}));
    const std::string path = tmp + "/yk.bin";
    FILE* f = fopen(path.c_str(), "w");
    const captured_s r = capture([&] { return print_port_serdes_ykscan(c, f); });
    fclose(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, nic2(0) + port_line(0, 1) + cfmt("  %-40s : 1\n", "Lane") +
                         cfmt("    %-40s : 500\n", "No. of samples written to the file"));
    EXPECT_EQ(file_of(path), sample_bytes(0, 500));
}

// The samples kept: up to the number asked (Y-K) or 800 (ADC), never past
// them whatever the card sends; the pages a card may not send.
TEST_F(SerdesCapture, SamplesKeptAndPagesRefused) {
    struct case_s {
        const char* name;
        bool adc;
        std::string fields;
        uint32_t wanted;  // Y-K
        std::vector<std::string> asked;
        uint64_t kept;
        std::string error;
    };
    const std::string yk = "ERROR - Failed to get port serdes Y-K scan",
                      adc = "ERROR - Failed to get port serdes ADC info";
    const std::vector<case_s> cases = {
        {"ADC of 450", true, "1 adc=450", 0, {"first=0"}, 450, ""},
        {"ADC of 1000 stops at 800", true, "1 adc=1000", 0, {"first=0", "first=600"}, 800, ""},
        {"ADC empty pages asked again", true, "1 adc=10 empty=2", 0, {"first=0", "first=0", "first=0"}, 10, ""},
        {"ADC page above its room", true, "1 adc=1000 page=601", 0, {"first=0"}, 0,
         adc + ", sample count 601 exceeds 600\n"},
        {"Y-K card sends more than asked", false, "1 yk_greedy=1", 500,
         {"first=0 wanted=500", "first=200 wanted=300", "first=400 wanted=100"}, 500, ""},
        {"Y-K above 800 wanted", false, "1 yk=1000", 900,
         {"first=0 wanted=800", "first=200 wanted=600", "first=400 wanted=400", "first=600 wanted=200"}, 800, ""},
        {"Y-K card ends early", false, "1 yk=250", 500, {"first=0 wanted=500", "first=200 wanted=300"}, 250, ""},
        {"Y-K page above its room", false, "1 page=201", 500, {"first=0 wanted=500"}, 0,
         yk + ", sample count 201 exceeds 200\n"},
        {"Y-K four empty pages", false, "1 empty=4", 500,
         {"first=0 wanted=500", "first=0 wanted=500", "first=0 wanted=500", "first=0 wanted=500"}, 0,
         yk + ", no samples in 4 replies that announce more\n"},
    };
    // The ADC reply is longer than grell carries.
    emu::ctl("bind 0 grell off");
    for (const case_s& k : cases) {
        SCOPED_TRACE(k.name);
        emu::ctl("log clear");
        serdes(0, "1 yk=800 adc=450 yk_greedy=0 page=0 empty=0");
        serdes(0, k.fields);
        int32_t status;
        std::string error;
        std::vector<port_serdes_samples_s> ports;
        std::vector<std::string> asked;
        if (k.adc) {
            auto c = ctxt<port_serdes_adc_info_get_ctxt_s>(0, {ifindex(1)});
            c.lane = 0;
            port_serdes_adc_info_get_cb(c);
            status = c.status, error = c.error, ports = c.ports;
            for (const std::string& n : notes(k_port_serdes_adc_info_get_msg)) asked.push_back(n.substr(7));
        } else {
            auto c = ctxt<port_serdes_ykscan_get_ctxt_s>(0, {ifindex(1)});
            c.lane = 0;
            c.num_samples = k.wanted;
            port_serdes_ykscan_get_cb(c);
            status = c.status, error = c.error, ports = c.ports;
            for (const std::string& n : notes(k_port_serdes_yk_scan_get_msg)) asked.push_back(n.substr(7));
        }
        EXPECT_EQ(asked, k.asked);
        if (k.error.empty()) {
            ASSERT_EQ(status, 0) << error;
            ASSERT_EQ(ports.size(), 1u);
            EXPECT_EQ(ports[0].count, k.kept);
            EXPECT_EQ(ports[0].samples[k.kept - 1], k.kept - 1);
        } else {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(error, prefix(0) + k.error);
            EXPECT_EQ(ports.size(), 0u);
        }
    }
}

// Over grell the ADC reply arrives cut: the size check fails the card.
TEST_F(SerdesCapture, AdcOverGrellFailsTheSizeCheck) {
    auto c = ctxt<port_serdes_adc_info_get_ctxt_s>(0, {ifindex(1)});
    port_serdes_adc_info_get_cb(c);
    EXPECT_EQ(c.status, -1);
    EXPECT_NE(c.error.find("ERROR - PORT_SERDES_ADC_INFO_GET IPC response size "), std::string::npos) << c.error;
    EXPECT_NE(c.error.find(" doesn't match expected size 1216\n"), std::string::npos) << c.error;
}

// A write that fails or falls short: the error line with what was written,
// no success line, a failure; the sample summaries still show what was
// received.
TEST_F(SerdesCapture, WritesThatFail) {
    auto anlt = ctxt<port_serdes_anlt_get_ctxt_s>(0, {ifindex(1)});
    anlt.lane = 0;
    port_serdes_anlt_get_cb(anlt);
    ASSERT_EQ(anlt.status, 0) << anlt.error;
    auto yk = ctxt<port_serdes_ykscan_get_ctxt_s>(0, {ifindex(1)});
    yk.lane = 0;
    yk.num_samples = 300;
    port_serdes_ykscan_get_cb(yk);
    ASSERT_EQ(yk.status, 0) << yk.error;
    emu::ctl("bind 0 grell off");
    auto adc = ctxt<port_serdes_adc_info_get_ctxt_s>(0, {ifindex(1)});
    adc.lane = 0;
    port_serdes_adc_info_get_cb(adc);
    ASSERT_EQ(adc.status, 0) << adc.error;

    struct case_s {
        const char* name;
        size_t room;  // bytes the file may still take
        std::function<int(FILE*, const std::string&)> print;
        std::string err;
        std::string summary;  // the last line on stdout
    };
    const std::string no_yk = cfmt("    %-40s : 300\n", "No. of samples written to the file");
    const std::string no_adc = cfmt("    %-40s : 450\n", "No. of samples written to the file");
    const std::vector<case_s> cases = {
        {"anlt, nothing", 0, [&](FILE* f, const std::string& p) { return print_port_serdes_anlt(anlt, f, p); },
         "ERROR - Failed to write samples to %s, total samples 82, written samples 0\n", cfmt("  %-40s : 0\n", "Lane")},
        {"anlt, part", 100, [&](FILE* f, const std::string& p) { return print_port_serdes_anlt(anlt, f, p); },
         "ERROR - Failed to write samples to %s, total samples 82, written samples 25\n",
         cfmt("  %-40s : 0\n", "Lane")},
        {"ykscan", 0, [&](FILE* f, const std::string&) { return print_port_serdes_ykscan(yk, f); },
         "ERROR - Failed to write samples to file, total samples 300, written samples 0\n", no_yk},
        {"adc, part", 601, [&](FILE* f, const std::string&) { return print_port_serdes_adc_info(adc, f); },
         "ERROR - Failed to write samples to file, total samples 450, written samples 300\n", no_adc},
    };
    for (const case_s& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = tmp + "/short.bin";
        FILE* f = fopen(path.c_str(), "w");
        const captured_s r = with_file_limit(f, k.room, [&] { return k.print(f, path); });
        fclose(f);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.err, cfmt(k.err.c_str(), path.c_str()));
        EXPECT_EQ(r.out.find("successfully"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), k.summary.size())), k.summary);
    }
}

}  // namespace
