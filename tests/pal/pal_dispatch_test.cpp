// The dispatch layer's once-per-process set-up, its back-end choice, the
// first-use mapping and the trace hooks, each case in a fresh pal_probe
// process with its own environment.
#include <gtest/gtest.h>

#include "sdk/lib/logger/logger.h"
#include "sdk/lib/logger/uds_util.h"
#include "tests/pal/pal_test_util.h"
#include "tests/support/run.h"

namespace {

using namespace paltest;

// One run of pal_probe. The env entries follow CLEAN_ENV's, and steps become its arguments. Each
// out_has pattern must match standard output through matches, and no out_lacks pattern may. Each
// err_has entry is a plain substring that standard error must contain.
struct probe_case {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> steps;
    std::vector<std::string> out_has;  // "<n>" stands for a decimal number; "^...$" is the whole output
    std::vector<std::string> out_lacks;
    std::vector<std::string> err_has = {};
};

// Card-access variables the host running the tests might carry.
const std::vector<std::string> CLEAN_ENV = {"-PAL_J2C_PORT", "-PAL_TELNET_PORT", "-PAL_TELNET_IPADDR",
                                            "-PAL_CARD_UUID", "-PAL_RESDEV_BDF"};

// Whether text holds pattern, in which "<n>" matches one or more digits; a
// pattern framed by '^' and '$' must match the whole text.
bool matches(const std::string& text, std::string pattern) {
    // Only a pattern marked at both ends is a whole-text pattern; a lone '^' or '$' is compared
    // literally. For example, "^teardown 7: 0\n$" becomes "teardown 7: 0\n" and must span the text
    // from 0 to its end.
    bool whole = pattern.size() >= 2 && pattern.front() == '^' && pattern.back() == '$';
    if (whole) pattern = pattern.substr(1, pattern.size() - 2);
    auto match_at = [&](size_t t) -> size_t {  // end of the match, or npos
        size_t p = 0;
        while (p < pattern.size()) {
            // "<n>" takes digits greedily and never gives any back, so a pattern digit right after
            // "<n>" never matches: "<n>5" fails on "125".
            if (pattern.compare(p, 3, "<n>") == 0) {
                size_t start = t;
                while (t < text.size() && isdigit(static_cast<unsigned char>(text[t]))) t++;
                // "<n>" needs at least one digit.
                if (t == start) return std::string::npos;
                p += 3;
            } else {
                if (t >= text.size() || text[t] != pattern[p]) return std::string::npos;
                t++, p++;
            }
        }
        return t;
    };
    // A whole-text pattern is tried only at offset 0, and its match must end exactly at the text's
    // end.
    if (whole) return match_at(0) == text.size();
    // The loop bound includes text.size(), so an empty pattern still matches empty text.
    for (size_t t = 0; t <= text.size(); t++) {
        if (match_at(t) != std::string::npos) return true;
    }
    return false;
}

class PalProbe : public ::testing::Test {
  protected:
    // Card 0's ENV_REG holds 0x11 and card 1's holds 0x22, so a "reg" step's value shows which
    // card the first use mapped.
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 2u);
        emu::ctl("reg 0 write " + std::to_string(ENV_REG) + " 0x11");
        emu::ctl("reg 1 write " + std::to_string(ENV_REG) + " 0x22");
    }

    // Each case runs in its own process. pal_probe returns 2 on an unknown step, so a mistyped
    // step fails the status check here.
    void check(const std::vector<probe_case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> argv = {testsupport::built("pal_probe")};
            argv.insert(argv.end(), c.steps.begin(), c.steps.end());
            std::vector<std::string> env = CLEAN_ENV;
            env.insert(env.end(), c.env.begin(), c.env.end());
            auto r = testsupport::run(argv, env);
            EXPECT_EQ(r.status, 0) << r.err;
            for (const auto& pat : c.out_has) {
                EXPECT_TRUE(matches(r.out, pat)) << "missing " << pat << " in\n" << r.out;
            }
            for (const auto& pat : c.out_lacks) {
                EXPECT_FALSE(matches(r.out, pat)) << "unexpected " << pat << " in\n" << r.out;
            }
            for (const auto& text : c.err_has) {
                EXPECT_NE(r.err.find(text), std::string::npos) << "missing " << text << " in\n" << r.err;
            }
        }
    }

    // The resource function as PAL_RESDEV_BDF names it: no domain.
    std::string resdev(int card) const { return cards[card].rsc.substr(5); }
    std::string uuid(int card) const { return card_record(cards[card]).uuid; }

    std::vector<emu::card_info> cards;
};

const std::string REG = std::to_string(ENV_REG);

// After a failed first set-up, reads go to the default back-end, which logs the call and returns
// 0. A tear-down clears the failure, and the next set-up can then succeed.
TEST_F(PalProbe, SetUpRunsOnceAndKeepsItsResult) {
    check({
        {"a second set-up changes nothing, whatever its type",
         {},
         {"init", "7", "init", "2", "reg", REG},
         {"init 7: 0\n", "init 2: 0\n", "reg <n>: 0 0x00000011\n"},
         {"PAL default", "Failed to initialize"}},
        {"a failed first set-up fails every later one too",
         {},
         {"init", "5", "init", "7", "reg", REG},
         {"[pal.cpp:<n>] Failed to initialize PAL for platform type 5, err 1\n", "init 5: 1\n", "init 7: 1\n",
          "[pal_default.cpp:<n>] PAL default register read called for 10680010\n",
          "reg <n>: 0 0x00000000\n"},
         {}},
        {"tear-down without set-up", {}, {"teardown", "7"}, {"^teardown 7: 0\n$"}, {}},
        {"set-up again after a tear-down",
         {},
         {"init", "5", "teardown", "5", "init", "7", "reg", REG},
         {"init 5: 1\n", "teardown 5: 0\n", "init 7: 0\n", "reg <n>: 0 0x00000011\n"},
         {}},
    });
}

// Only the telnet port and address together choose the telnet back-end, and its set-up fails here.
// Either one alone stays on the host back-end and reads card 0.
TEST_F(PalProbe, EnvironmentChoosesTheBackEnd) {
    check({
        {"telnet port alone: the host back-end", {"PAL_TELNET_PORT=23"}, {"init", "7", "reg", REG},
         {"init 7: 0\n", "reg <n>: 0 0x00000011\n"}, {}},
        {"telnet address alone: the host back-end", {"PAL_TELNET_IPADDR=127.0.0.1"}, {"init", "7", "reg", REG},
         {"init 7: 0\n", "reg <n>: 0 0x00000011\n"}, {}},
        {"telnet port and address: the telnet back-end",
         {"PAL_TELNET_PORT=23", "PAL_TELNET_IPADDR=127.0.0.1"},
         {"init", "7"},
         {"init 7: 1\n"},
         {}},
        {"JTAG port with the host type fails",
         {"PAL_J2C_PORT=1", "PAL_TELNET_PORT=23", "PAL_TELNET_IPADDR=127.0.0.1"},
         {"init", "7", "reg", REG},
         {"Failed to initialize PAL for platform type 7, err 1\n", "init 7: 1\n", "PAL default register read"},
         {}},
    });
}

// A PAL_RESDEV_BDF that is not a bare bus:device.function is refused with a message on standard
// error. The later read then fails to map and gives 0xffffffff.
TEST_F(PalProbe, FirstUseMapsTheCardTheEnvironmentNames) {
    check({
        {"first resource function lspci lists", {}, {"init", "7", "reg", REG, "sub_asic"},
         {"reg <n>: 0 0x00000011\n", "sub_asic: 0\n"}, {}},
        {"PAL_RESDEV_BDF", {"PAL_RESDEV_BDF=" + resdev(1)}, {"init", "7", "reg", REG},
         {"reg <n>: 0 0x00000022\n"}, {}},
        {"PAL_CARD_UUID before PAL_RESDEV_BDF",
         {"PAL_CARD_UUID=" + uuid(1), "PAL_RESDEV_BDF=" + resdev(0)},
         {"init", "7", "reg", REG},
         {"reg <n>: 0 0x00000022\n"},
         {}},
        {"PAL_RESDEV_BDF that is no BDF",
         {"PAL_RESDEV_BDF=" + resdev(1) + " ; touch /tmp/pwned"},
         {"init", "7", "reg", REG},
         {"reg <n>: 0 0xffffffff\n"},
         {},
         {"PAL_RESDEV_BDF " + resdev(1) + " ; touch /tmp/pwned is not a bus:device.function\n",
          "pal_reg_rd32w: failed to map pa 0x10680010\n"}},
        {"PAL_RESDEV_BDF with a domain",
         {"PAL_RESDEV_BDF=" + cards[1].rsc},
         {"init", "7", "reg", REG},
         {"reg <n>: 0 0xffffffff\n"},
         {},
         {"is not a bus:device.function\n"}},
    });
    // The text after the BDF must not have been run as a command.
    EXPECT_EQ(access("/tmp/pwned", F_OK), -1);
}

TEST_F(PalProbe, TraceHooks) {
    // A 2000-character trace is expected as its first 1023 characters on a single line.
    std::string cut(1023, 'x');
    check({
        {"default callback prints file and line", {}, {"init", "5", "cpld_id"},
         {"[pal_default.cpp:<n>] PAL default get cpld_id\n", "cpld_id: -1\n"}, {}},
        {"discarding callback silences every layer", {}, {"null_logger", "init", "5", "cpld_id"},
         {"^init 5: 1\ncpld_id: -1\n$"}, {}},
        {"a long trace is cut, not split", {}, {"trace_long", "2000"}, {"^" + cut + "\n$"}, {}},
        {"platform log without module id", {},
         {"pal_log", "3", "hidden", "pal_log", "1", "shown", "pal_log", "0", "zero", "pal_log", "6", "six"},
         {"^Pal-trace shown\n$"}, {}},
        {"platform log switch", {}, {"pal_log_enable", "1", "pal_log", "5", "fine", "pal_log_enable", "0", "pal_log",
                                     "4", "hidden"},
         {"^Pal-trace fine\n$"}, {}},
        {"platform log with module id goes to the callback", {},
         {"record_logger", "module", "4", "pal_log", "2", "dealt with", "pal_log", "3", "hidden", "module", "9",
          "pal_log", "1", "failed"},
         {"^cb mod=4 level=2: Pal-trace dealt with\ncb mod=9 level=1: Pal-trace failed\n$"}, {}},
    });
}

// The pipe starts non-blocking. Each call reports the previous flags through old and changes only
// O_NONBLOCK. A bad descriptor gives -1. The discarding callback is installed first, so the
// failing calls print nothing.
TEST(UdsUtil, SetBlockingTogglesOnlyTheNonBlockingFlag) {
    logger_init(null_logger_cb_);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    uint32_t old = 0;
    EXPECT_EQ(uds_iofd_set_blocking(fds[0], true, &old), 0);
    EXPECT_NE(old & O_NONBLOCK, 0u);
    EXPECT_EQ(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(uds_iofd_set_blocking(fds[0], false, &old), 0);
    EXPECT_EQ(old & O_NONBLOCK, 0u);
    EXPECT_NE(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(uds_iofd_set_blocking(-1, true, &old), -1);
    // fds[0] was closed above, so the call must fail.
    EXPECT_EQ(uds_iofd_set_blocking(fds[0], true, &old), -1) << "closed descriptor";
}

}  // namespace
