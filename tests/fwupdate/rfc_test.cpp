// The remote flash client's core: set-up, the thread's channel, the exchange
// and its failure texts, answer files; against the card emulator.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "tests/fwupdate/fw_test_util.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace {

// snprintf truncates bdf and oper_dir to their array sizes and always NUL-terminates them. A null
// trace installs no callback but still stores null as the context.
rfc_init_params_s params_for(const std::string& bdf, fw_trace_lines_s* trace, uint32_t level = 5,
                             const std::string& oper = "/tmp/velnor") {
    rfc_init_params_s p{};
    snprintf(p.bdf, sizeof(p.bdf), "%s", bdf.c_str());
    snprintf(p.oper_dir, sizeof(p.oper_dir), "%s", oper.c_str());
    p.trace_level = level;
    p.trace_cb = trace ? fw_collect_cb : nullptr;
    p.trace_cb_ctxt = trace;
    return p;
}

// "257" behaves like "1" because only the low 8 bits count: 257 & 0xff = 1. "0", "2" and an unset
// variable all succeed.
TEST(RfcInit, TestSwitchAndSettings) {
    struct {
        const char* env;  // null: unset
        sdk::sdk_ret_t first, second;
    } cases[] = {
        {"1", sdk::SDK_RET_ERR, sdk::SDK_RET_ERR},
        {"257", sdk::SDK_RET_ERR, sdk::SDK_RET_ERR},  // low 8 bits
        {"0", sdk::SDK_RET_OK, sdk::SDK_RET_OK},
        {"2", sdk::SDK_RET_OK, sdk::SDK_RET_OK},
        {nullptr, sdk::SDK_RET_OK, sdk::SDK_RET_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        fw_in_worker([&] {
            fw_trace_lines_s trace;
            rfc_client_s rc;
            if (c.env) {
                setenv("RFC_TEST_ENV", c.env, 1);
            } else {
                unsetenv("RFC_TEST_ENV");
            }
            rfc_init_params_s p = params_for("0000:03:00.0", &trace);
            EXPECT_EQ(rfc_init(rc, &p), c.first);
            // Unset afterwards: the client keeps the switch it had.
            unsetenv("RFC_TEST_ENV");
            EXPECT_EQ(rfc_init(rc, &p), c.second);
            // The settings are in place whatever the outcome.
            EXPECT_EQ(rc.dev_oper_dir, "/tmp/velnor/0000:03:00.0/");
            EXPECT_EQ(rc.trace.ctxt, &trace);
            // One identical level-1 line per rfc_init call, so two lines in all.
            if (c.first == sdk::SDK_RET_ERR) {
                EXPECT_EQ(trace.lines, (std::vector<std::string>{"1 Simulated remote flash client init failure",
                                                                 "1 Simulated remote flash client init failure"}));
            } else {
                EXPECT_TRUE(trace.lines.empty());
            }
        });
    }
    // The loop above ends with RFC_TEST_ENV unset, so this fresh client must see a switch value of
    // 0.
    fw_in_worker([] {
        rfc_client_s rc;
        rfc_init_params_s p = params_for("0000:03:00.0", nullptr);
        EXPECT_EQ(rfc_init(rc, &p), sdk::SDK_RET_OK) << "a new client starts without the switch";
        EXPECT_EQ(rc.test_env, 0);
    });
}

// fw_probe runs as a child process with RFC_TEST_ENV=257, which fails rfc_init and produces one
// stamped trace line.
TEST(RfcInit, ProbeShowsTheStampedTrace) {
    auto r = testsupport::run({testsupport::built("fw_probe"), "--bdf", "0000:03:00.0", "rfc-init"},
                              {"RFC_TEST_ENV=257"});
    ASSERT_EQ(r.status, 0) << r.err;
    // "trace 1 [YYYY-MM-DD hh:mm:ss.<usec>] Simulated remote flash client init failure"
    const std::string head = "trace 1 [";
    ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    size_t close = r.out.find("] ");
    ASSERT_NE(close, std::string::npos);
    // "YYYY-MM-DD hh:mm:ss" is 19 characters, so the '.' sits at offset head.size() + 19 (28) and
    // the microseconds run from offset 29 up to "] ".
    std::string usec = r.out.substr(head.size() + 20, close - head.size() - 20);
    EXPECT_EQ(r.out[head.size() + 19], '.') << r.out;
    EXPECT_FALSE(usec.empty());
    // Microseconds are printed without zero padding.
    EXPECT_TRUE(usec == "0" || usec[0] != '0') << "no leading zeros: " << usec;
    EXPECT_EQ(usec.find_first_not_of("0123456789"), std::string::npos) << usec;
    EXPECT_EQ(r.out.substr(close), "] Simulated remote flash client init failure\n"
                                   "oper_dir /tmp/velnor/0000:03:00.0/\nstatus 255\nprogress 0\n");
}

// 4090 'd' characters plus "/0000:03:00.0/" (14) make 4104 characters; only the first 4095 are
// kept, so the last 9 are lost.
TEST(RfcInit, OperDirIsCutAt4095Characters) {
    fw_in_worker([] {
        std::string oper(4090, 'd');
        rfc_client_s rc;
        rfc_init_params_s p = params_for("0000:03:00.0", nullptr, 5, oper);
        EXPECT_EQ(rfc_init(rc, &p), sdk::SDK_RET_OK);
        EXPECT_EQ(rc.dev_oper_dir, (oper + "/0000:03:00.0/").substr(0, 4095));
    });
}

// Each 'x' directory name is 150 characters, so the output path is far longer than 127.
TEST(RfcOutputFile, WholePathNoLinkNoFifo) {
    const std::string dir = "/tmp/velnor/rfc_out_test/" + std::string(150, 'x') + "/";
    ASSERT_EQ(system(("rm -rf /tmp/velnor/rfc_out_test && mkdir -p " + dir).c_str()), 0);
    fw_in_worker([&] {
        fw_trace_lines_s trace;
        rfc_client_s rc;
        rfc_init_params_s p = params_for("bdf", &trace, 5, "/tmp/velnor/rfc_out_test/" + std::string(150, 'x'));
        ASSERT_EQ(rfc_init(rc, &p), sdk::SDK_RET_OK);
        ASSERT_EQ(mkdir((dir + "bdf").c_str(), 0755), 0);
        // A path well past 127 characters is used whole.
        FILE* f = rfc_output_file_open(rc, "card_info.txt");
        ASSERT_NE(f, nullptr);
        fputs("{\n}\n", f);
        fclose(f);
        std::ifstream in(dir + "bdf/card_info.txt");
        EXPECT_TRUE(in.is_open());

        ASSERT_EQ(symlink("/tmp/velnor/rfc_out_test/target", (dir + "bdf/link.txt").c_str()), 0);
        ASSERT_EQ(mkfifo((dir + "bdf/fifo.txt").c_str(), 0600), 0);
        EXPECT_EQ(rfc_output_file_open(rc, "link.txt"), nullptr);
        // A plain open of a FIFO with no writer would block; this call has to return null instead.
        EXPECT_EQ(rfc_output_file_open(rc, "fifo.txt"), nullptr);  // and it does not block
        EXPECT_NE(access("/tmp/velnor/rfc_out_test/target", F_OK), 0);
        EXPECT_EQ(trace.lines, (std::vector<std::string>{"1 Failed to open file " + dir + "bdf/link.txt",
                                                         "1 Failed to open file " + dir + "bdf/fifo.txt"}));
    });
}

}  // namespace

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The probe's trace lines without their time stamps: "trace <level> <text>".
std::vector<std::string> unstamped(const std::string& out) {
    std::vector<std::string> got;
    for (const auto& l : lines_of(out)) {
        size_t close = l.find("] ");
        got.push_back(l.rfind("trace ", 0) == 0 && close != std::string::npos ? l.substr(0, 8) + l.substr(close + 2)
                                                                              : l);
    }
    return got;
}

// Counts the emulator's log lines for the card that contain " ep=12 ".
size_t flash_requests(int card) {
    size_t n = 0;
    for (const auto& l : lines_of(emu::ctl("log " + std::to_string(card)))) n += l.find(" ep=12 ") != std::string::npos;
    return n;
}

// Every test starts from a reset emulator and needs at least two cards.
class RfcExchange : public testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_GE(cards.size(), 2u);
    }
    // The probe runs at trace level 1 against card 0 by default, performing rfc-init and then the
    // given steps.
    testsupport::run_result probe(const std::vector<std::string>& steps, const std::vector<std::string>& env = {},
                                  int card = 0) {
        std::vector<std::string> argv{testsupport::built("fw_probe"), "--bdf", cards[card].bdf, "--level", "1",
                                      "rfc-init", "--"};
        argv.insert(argv.end(), steps.begin(), steps.end());
        return testsupport::run(argv, env);
    }
    std::vector<emu::card_info> cards;
};

// Every case must give the same single trace line and status 63 with both environment entries the
// loop passes.
TEST_F(RfcExchange, CardInfoFailureTexts) {
    const std::string rfc = "trace 1 RFC: (" + cards[0].bdf + ") : ERROR - ";
    struct {
        const char* fault;
        std::string text;
        int status;
    } cases[] = {
        {"size 0", rfc + "CARD_INFO_GET IPC response size 0 doesn't match expected size 353", 63},
        {"size 352", rfc + "CARD_INFO_GET IPC response size 352 doesn't match expected size 353", 63},
        {"errno 7", rfc + "Failed to get card info, err : 7", 63},
        // the card's errno comes first, even with a short reply
        {"errno 9", rfc + "Failed to get card info, err : 9", 63},
        // a failed exchange is text B, never a short reply of -1 bytes
        {"fail", rfc + "Failed to send CARD_INFO_GET, err : Input/output error", 63},
        {"long 1", rfc + "Failed to send CARD_INFO_GET, err : Message too long", 63},
    };
    for (const char* ignore : {"-IGNORE_IPC_ERR", "IGNORE_IPC_ERR=1"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.fault) + " " + ignore);
            emu::ctl("fault clear");
            emu::ctl(std::string("fault add 0 12 0x10008 ") + c.fault);
            // This second fault adds a 3-byte reply, so the errno text must win over the size
            // text.
            if (std::string(c.fault) == "errno 9") emu::ctl("fault add 0 12 0x10008 size 3");
            auto r = probe({"card-info"}, {ignore});
            ASSERT_EQ(r.status, 0) << r.err;
            auto got = unstamped(r.out);
            // got[0] and got[1] are rfc-init's oper_dir and status lines, so the card-info trace
            // is got[2].
            ASSERT_GT(got.size(), 2u);  // after rfc-init's two lines
            EXPECT_EQ(got[2], c.text);
            EXPECT_EQ(std::count_if(got.begin(), got.end(), [](auto& l) { return l.rfind("trace", 0) == 0; }), 1)
                << r.out;
            EXPECT_NE(std::find(got.begin(), got.end(), "status " + std::to_string(c.status)), got.end()) << r.out;
            // An empty board_id shows that none of the reply's fields were read.
            EXPECT_NE(std::find(got.begin(), got.end(), "board_id "), got.end()) << "the reply is not read";
        }
    }
}

// With both device bindings off, each of the two card-info steps tries the open again and fails on
// its own.
TEST_F(RfcExchange, CardWithoutDeviceNodes) {
    emu::ctl("bind 0 grell off");
    emu::ctl("bind 0 core off");
    emu::ctl("log clear");
    auto r = probe({"card-info", "--", "card-info"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto got = unstamped(r.out);
    // every request tries the open again, and nothing reaches the card
    EXPECT_EQ(std::count(got.begin(), got.end(), "trace 1 device open failed, ret -1"), 2) << r.out;
    EXPECT_EQ(std::count(got.begin(), got.end(), "status 255"), 2) << r.out;
    EXPECT_EQ(flash_requests(0), 0u);
}

TEST_F(RfcExchange, CardInfoRecordAndFile) {
    emu::ctl("set 0 board_id 0xabcd");
    emu::ctl("set 0 fw_running 2");
    ASSERT_EQ(fw_mkdir_p("/tmp/rfc_card_info/" + cards[0].bdf), 0);
    // card_info writes the file under VELNOR_OPER_DIR/<bdf>/. The directory is made beforehand,
    // and the probe echoes the file back as "file" lines.
    auto r = probe({"card-info", "--", "card-info", "card_info"}, {"VELNOR_OPER_DIR=/tmp/rfc_card_info"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> want = {
        "oper_dir /tmp/rfc_card_info/" + cards[0].bdf + "/", "status 0", "board_id 0x0000abcd", "asic ostrel", "board_keyname ", "life_cycle_state disabled",
        "secure_life_cycle_state ", "board_secure_boot 0", "soc_running B", "suc_running B", "soc_startup B",
        "suc_startup B", "status 0", "file {", "file \"fwupdate_ipc_version\": \"1\",",
        "file \"board_id\": \"0x0000abcd\",", "file \"asic\": \"ostrel\",", "file \"board_keyname\": \"\",",
        "file \"board_hw_fuse\": \"0\",", "file \"board_sigchk\": \"0\",", "file \"board_secure_enable\": \"0\",",
        "file \"board_secure_boot\": \"0\",", "file \"soc_running\": \"B\",", "file \"suc_running\": \"B\",",
        "file \"SUC Startup\": \"B\",", "file \"soc_running\": \"B\",", "file \"SOC Startup\": \"B\",", "file }",
        "status 0", "progress 0"};
    EXPECT_EQ(lines_of(r.out), want);
}

TEST_F(RfcExchange, ChannelFollowsTheNamedCard) {
    emu::ctl("log clear");
    auto r = testsupport::run({testsupport::built("fw_probe"), "--level", "4", "rfc-init", "--", "card-info", "--", "ipc-open",
                               cards[1].bdf, "--", "card-info", "--", "ipc-open", "00.0.0", "--", "ipc-open",
                               cards[1].bdf, "--", "rfc-cleanup", "--", "ipc-open", "00.0.0"},
                              {"HYVO_BDF=" + cards[1].bdf});
    ASSERT_EQ(r.status, 0) << r.err;
    auto got = unstamped(r.out);
    // --bdf is empty: card-info goes to the first card; another card named
    // moves the channel, and so does the empty BDF after it; "00.0.0" is
    // HYVO_BDF; the same card again keeps the channel.
    std::vector<std::string> opens;
    for (const auto& l : got) {
        // "trace 4 device open success, bdf " is 33 characters, so the substring is the BDF that
        // was opened.
        if (l.rfind("trace 4 device open", 0) == 0) opens.push_back(l.substr(33));
    }
    EXPECT_EQ(opens, (std::vector<std::string>{"", cards[1].bdf, "", cards[1].bdf, cards[1].bdf})) << r.out;
    // card-info with bdf "" while the channel serves card 1 goes back to the first card
    EXPECT_EQ(flash_requests(0), 2u);
    EXPECT_EQ(flash_requests(1), 0u);
}

// Each thread does 20 rounds of init, card-info and cleanup, each round adding one open line and
// one error line, which gives 40 lines. Card c's fault errno is 3 + c, so a line naming the other
// card would fail.
TEST_F(RfcExchange, TwoCardsAtOnceEachTraceNamesItsOwnCard) {
    emu::ctl("fault add 0 12 0x10008 errno 3");
    emu::ctl("fault add 1 12 0x10008 errno 4");
    std::vector<fw_trace_lines_s> traces(2);
    std::vector<sdk::sdk_ret_t> status(2);
    std::vector<std::thread> workers;
    for (int c = 0; c < 2; c++) {
        workers.emplace_back([&, c] {
            rfc_init_params_s p = params_for(cards[c].bdf, &traces[c]);
            rfc_client_s rc;
            for (int i = 0; i < 20; i++) {
                status[c] = rfc_init(rc, &p);
                if (status[c] == sdk::SDK_RET_OK) status[c] = rfc_card_info_get(rc, cards[c].bdf.c_str(), nullptr, nullptr);
                rfc_cleanup();
            }
        });
    }
    for (auto& w : workers) w.join();
    for (int c = 0; c < 2; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(status[c], sdk::SDK_RET_IPC_OP_ERR);
        ASSERT_EQ(traces[c].lines.size(), 40u);
        for (const auto& l : traces[c].lines) {
            EXPECT_TRUE(l == "4 device open success, bdf " + cards[c].bdf ||
                        l == "1 RFC: (" + cards[c].bdf + ") : ERROR - Failed to get card info, err : " +
                                 std::to_string(3 + c))
                << l;
        }
    }
}

}  // namespace
