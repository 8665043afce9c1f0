// The engine's time stamp, trace and helpers.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "sdk/include/sdk/sha512.h"
#include "tests/fwupdate/fw_test_util.h"

namespace {

// "YYYY-MM-DD hh:mm:ss." followed by digits without a leading zero (or "0").
bool stamp_shaped(const std::string& s) {
    // 'd' marks a place for any digit, and every other template character must match exactly. The
    // stamp must be longer than the template, so at least one fraction digit follows the dot.
    static const std::string shape = "dddd-dd-dd dd:dd:dd.";
    if (s.size() <= shape.size()) return false;
    for (size_t i = 0; i < s.size(); i++) {
        bool digit = isdigit(static_cast<unsigned char>(s[i]));
        // Inside the template a 'd' needs a digit and any other place needs the same character.
        // Past the template, every character must be a digit.
        if (i < shape.size() ? (shape[i] == 'd' ? !digit : s[i] != shape[i]) : !digit) return false;
    }
    // A leading zero in the fraction is refused unless it is the only digit: ".07" fails and ".0"
    // passes.
    return s[shape.size()] != '0' || s.size() == shape.size() + 1;
}

// The fraction is the microsecond count printed as a plain integer, not padded to six places: 7
// gives ".7" and 5000 gives ".5000". substr(19) starts at the dot because "YYYY-MM-DD hh:mm:ss" is
// 19 characters long.
TEST(FwTimeStamp, MicrosecondsWithoutLeadingZeros) {
    struct {
        long usec;
        const char* tail;
    } cases[] = {{7, ".7"}, {42, ".42"}, {5000, ".5000"}, {0, ".0"}, {999999, ".999999"}};
    for (const auto& c : cases) {
        timeval tv{1718236800, c.usec};
        std::string s = fw_time_stamp_str(tv);
        EXPECT_TRUE(stamp_shaped(s)) << s;
        EXPECT_EQ(s.substr(19), c.tail) << s;
    }
    // The form without arguments uses the current time and must have the same shape.
    EXPECT_TRUE(stamp_shaped(fw_time_stamp_str()));
}

// Counts the calls to counted(), so the test can tell which trace arguments were evaluated.
int g_formatted = 0;
const char* counted(const char* s) {
    g_formatted++;
    return s;
}

// Four of the calls pass counted(). Only the error traced after the sink is set is delivered at
// the INFO threshold. The trace before the callback, the DEBUG one and the client trace on a sink
// without a callback must not evaluate their arguments.
TEST(FwTrace, LevelsAndStamp) {
    fw_in_worker([] {
        fw_trace_lines_s got;
        fw_session_s ses;
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "%s", counted("no callback yet"));
        ses.trace = {fw_collect_cb, TRACE_LEVEL_INFO, &got};
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to open file %s", counted("/x"));
        FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Erase partition in progress...");
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "%s", counted("too detailed"));
        // The client's sink is a different one.
        RFC_TRACE(ses.rfc, TRACE_LEVEL_ERROR, "%s", counted("client without callback"));

        EXPECT_EQ(g_formatted, 1) << "a message that is not delivered is not formatted";
        ASSERT_EQ(got.full.size(), 2u);
        EXPECT_EQ(got.full[0].first, TRACE_LEVEL_ERROR);
        const std::string& line = got.full[0].second;
        size_t close = line.find("] ");
        ASSERT_NE(close, std::string::npos) << line;
        // A delivered line is "[" + stamp + "] " + message, and the stamp between the brackets
        // must pass stamp_shaped.
        EXPECT_TRUE(line[0] == '[' && stamp_shaped(line.substr(1, close - 1))) << line;
        EXPECT_EQ(line.substr(close), "] Failed to open file /x");
        EXPECT_EQ(got.full[1].first, TRACE_LEVEL_INFO);
        // The stripped copy starts with the level's numeric value, which is 3 for INFO here.
        EXPECT_EQ(got.lines[1], "3 Erase partition in progress...");
    });
}

// Arguments go to the program directly, so shell text comes back verbatim. Only one trailing
// newline is dropped. A nonzero exit, or a program that cannot start, gives 255 together with
// whatever was printed.
TEST(FwShellExec, CaptureContract) {
    struct {
        std::vector<std::string> argv;
        int32_t rc;
        std::string out;
    } cases[] = {
        // only the last newline goes: a line and an empty line keep the first one
        {{"printf", "line\n\n"}, 0, "line\n"},
        {{"printf", "x"}, 0, "x"},
        {{"printf", "%s", "$(touch /tmp/fw_util_canary); `id` | x"}, 0, "$(touch /tmp/fw_util_canary); `id` | x"},
        {{"sh", "-c", "echo out; exit 2"}, 255, "out"},
        {{"/nonexistent/program"}, 255, ""},
    };
    for (const auto& c : cases) {
        // Seeded with "stale" to show that the output is replaced, even when the program prints
        // nothing.
        std::string out = "stale";
        EXPECT_EQ(fw_shell_exec_capture(c.argv, out), c.rc) << c.argv[0];
        EXPECT_EQ(out, c.out) << c.argv[0];
    }
    // This file could only exist if an argument had been run through a shell.
    EXPECT_NE(access("/tmp/fw_util_canary", F_OK), 0);

    std::string out;
    // printf feeds sha512sum. The first 16 hex digits equal those of the SHA-512 of "abc" in the
    // known-answer test below.
    EXPECT_EQ(fw_pipeline_exec_capture({{"printf", "abc"}, {"sha512sum"}}, out), 0);
    EXPECT_EQ(out.substr(0, 16), "ddaf35a193617aba");
    // A failing first stage fails the pipeline although the digest program succeeds.
    EXPECT_EQ(fw_pipeline_exec_capture({{"cat", "/nonexistent/file"}, {"sha512sum"}}, out), 255);
}

// fw_mkdir_p creates missing parents. When it fails it returns the errno value and prints the
// message shown below to stderr.
TEST(FwFiles, MkdirAndExists) {
    const std::string root = "/tmp/fw_util_test";
    ASSERT_EQ(system(("rm -rf " + root).c_str()), 0);
    EXPECT_EQ(fw_mkdir_p(root + "/a/b"), 0);
    struct stat st;
    EXPECT_EQ(stat((root + "/a/b").c_str(), &st), 0);
    EXPECT_FALSE(fw_file_exists(root + "/a/f"));
    ASSERT_EQ(system(("echo x > " + root + "/a/f").c_str()), 0);
    EXPECT_TRUE(fw_file_exists(root + "/a/f"));

    testing::internal::CaptureStderr();
    // a/f is a regular file, so a directory beneath it fails with ENOTDIR.
    EXPECT_EQ(fw_mkdir_p(root + "/a/f/c"), ENOTDIR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to create directory " + root + "/a/f/c, err - Not a directory\n");
}

TEST(FwStackTrace, PrintsFrames) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    fw_print_stack_trace(out);
    fclose(out);
    std::string text(buf, len);
    free(buf);
    // rfind at position 0 tests that the text starts with the header.
    EXPECT_EQ(text.rfind("stack trace:\n", 0), 0u);
    EXPECT_NE(text.find("\n  "), std::string::npos) << text;
}

}  // namespace

namespace {

// Known answers, and the same input fed in pieces that cross the 128-byte
// blocks and the padding's edge.
TEST(FwSha512, KnownAnswersWholeAndInPieces) {
    const std::string million_a(1000000, 'a');
    struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
        {million_a, "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    for (const auto& c : cases) {
        // The piece sizes are 1, 111, 128 (one whole block), 129 (one past a block), and one more
        // than the input length, which sends the input in a single update. For the empty input the
        // inner loop never runs.
        for (size_t piece : {size_t{1}, size_t{111}, size_t{128}, size_t{129}, c.input.size() + 1}) {
            sdk::sha512_s h;
            for (size_t at = 0; at < c.input.size(); at += piece) {
                h.update(c.input.data() + at, std::min(piece, c.input.size() - at));
            }
            EXPECT_EQ(h.hex(), c.digest) << c.input.size() << " bytes in pieces of " << piece;
            // The million-byte input is fed only in the first piece size, one byte at a time.
            if (c.input.size() > 1000) break;  // one way is enough for the long one
        }
    }
}

// Two characters of text make one byte, read as hex without regard to case. Bytes beyond the
// parsed text are set to 0.
TEST(FwDigestText, PairsOfDigits) {
    struct {
        std::string text;
        std::vector<uint8_t> head;  // the first bytes; the rest must be 0
    } cases[] = {
        {"0aFf10", {0x0a, 0xff, 0x10}},
        {"a", {0x0a}},           // an odd digit at the end
        {"ag1x", {0x0a, 0x01}},  // a pair ends at the first non-digit
        {"xa12", {0x00, 0x12}},  // a pair not starting with a digit is 0
        {"", {}},
        {std::string(130, 'f'), std::vector<uint8_t>(64, 0xff)},  // only 64 bytes are taken
    };
    for (const auto& c : cases) {
        uint8_t out[FWUPDATE_DIGEST_LEN];
        // The 0x55 fill shows that every byte the text does not reach is overwritten with 0.
        memset(out, 0x55, sizeof(out));
        rfc_digest_from_text(c.text, out);
        std::vector<uint8_t> want = c.head;
        want.resize(FWUPDATE_DIGEST_LEN, 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof(out)), want) << c.text;
    }
}

}  // namespace
