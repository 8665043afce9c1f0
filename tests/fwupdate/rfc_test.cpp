// The remote flash client's core: set-up, the thread's channel, the exchange
// and its failure texts, answer files; against the card emulator.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "tests/fwupdate/fw_test_util.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace {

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
            if (c.env) {
                setenv("RFC_TEST_ENV", c.env, 1);
            } else {
                unsetenv("RFC_TEST_ENV");
            }
            rfc_init_params_s p = params_for("0000:03:00.0", &trace);
            EXPECT_EQ(rfc_init(&p), c.first);
            // Unset afterwards: the thread keeps the switch it had.
            unsetenv("RFC_TEST_ENV");
            EXPECT_EQ(rfc_init(&p), c.second);
            // The settings are in place whatever the outcome.
            EXPECT_EQ(g_dev_oper_dir, "/tmp/velnor/0000:03:00.0/");
            EXPECT_EQ(g_rfc_trace.ctxt, &trace);
            if (c.first == sdk::SDK_RET_ERR) {
                EXPECT_EQ(trace.lines, (std::vector<std::string>{"1 Simulated remote flash client init failure",
                                                                 "1 Simulated remote flash client init failure"}));
            } else {
                EXPECT_TRUE(trace.lines.empty());
            }
        });
    }
    fw_in_worker([] { EXPECT_EQ(g_rfc_test_env, 0) << "a new thread starts without the switch"; });
}

TEST(RfcInit, ProbeShowsTheStampedTrace) {
    auto r = testsupport::run({testsupport::built("fw_probe"), "--bdf", "0000:03:00.0", "rfc-init"},
                              {"RFC_TEST_ENV=257"});
    ASSERT_EQ(r.status, 0) << r.err;
    // "trace 1 [YYYY-MM-DD hh:mm:ss.<usec>] Simulated remote flash client init failure"
    const std::string head = "trace 1 [";
    ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    size_t close = r.out.find("] ");
    ASSERT_NE(close, std::string::npos);
    std::string usec = r.out.substr(head.size() + 20, close - head.size() - 20);
    EXPECT_EQ(r.out[head.size() + 19], '.') << r.out;
    EXPECT_FALSE(usec.empty());
    EXPECT_TRUE(usec == "0" || usec[0] != '0') << "no leading zeros: " << usec;
    EXPECT_EQ(usec.find_first_not_of("0123456789"), std::string::npos) << usec;
    EXPECT_EQ(r.out.substr(close), "] Simulated remote flash client init failure\n"
                                   "oper_dir /tmp/velnor/0000:03:00.0/\nstatus 255\nprogress 0\n");
}

TEST(RfcInit, OperDirIsCutAt4095Characters) {
    fw_in_worker([] {
        std::string oper(4090, 'd');
        rfc_init_params_s p = params_for("0000:03:00.0", nullptr, 5, oper);
        EXPECT_EQ(rfc_init(&p), sdk::SDK_RET_OK);
        EXPECT_EQ(g_dev_oper_dir, (oper + "/0000:03:00.0/").substr(0, 4095));
    });
}

TEST(RfcOutputFile, WholePathNoLinkNoFifo) {
    const std::string dir = "/tmp/velnor/rfc_out_test/" + std::string(150, 'x') + "/";
    ASSERT_EQ(system(("rm -rf /tmp/velnor/rfc_out_test && mkdir -p " + dir).c_str()), 0);
    fw_in_worker([&] {
        fw_trace_lines_s trace;
        rfc_init_params_s p = params_for("bdf", &trace, 5, "/tmp/velnor/rfc_out_test/" + std::string(150, 'x'));
        ASSERT_EQ(rfc_init(&p), sdk::SDK_RET_OK);
        ASSERT_EQ(mkdir((dir + "bdf").c_str(), 0755), 0);
        // A path well past 127 characters is used whole.
        FILE* f = rfc_output_file_open("card_info.txt");
        ASSERT_NE(f, nullptr);
        fputs("{\n}\n", f);
        fclose(f);
        std::ifstream in(dir + "bdf/card_info.txt");
        EXPECT_TRUE(in.is_open());

        ASSERT_EQ(symlink("/tmp/velnor/rfc_out_test/target", (dir + "bdf/link.txt").c_str()), 0);
        ASSERT_EQ(mkfifo((dir + "bdf/fifo.txt").c_str(), 0600), 0);
        EXPECT_EQ(rfc_output_file_open("link.txt"), nullptr);
        EXPECT_EQ(rfc_output_file_open("fifo.txt"), nullptr);  // and it does not block
        EXPECT_NE(access("/tmp/velnor/rfc_out_test/target", F_OK), 0);
        EXPECT_EQ(trace.lines, (std::vector<std::string>{"1 Failed to open file " + dir + "bdf/link.txt",
                                                         "1 Failed to open file " + dir + "bdf/fifo.txt"}));
    });
}

}  // namespace
