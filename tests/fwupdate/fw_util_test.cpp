// The engine's time stamp, trace and helpers.
#include <sys/stat.h>


#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "tests/fwupdate/fw_test_util.h"

namespace {

// "YYYY-MM-DD hh:mm:ss." followed by digits without a leading zero (or "0").
bool stamp_shaped(const std::string& s) {
    static const std::string shape = "dddd-dd-dd dd:dd:dd.";
    if (s.size() <= shape.size()) return false;
    for (size_t i = 0; i < s.size(); i++) {
        bool digit = isdigit(static_cast<unsigned char>(s[i]));
        if (i < shape.size() ? (shape[i] == 'd' ? !digit : s[i] != shape[i]) : !digit) return false;
    }
    return s[shape.size()] != '0' || s.size() == shape.size() + 1;
}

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
    EXPECT_TRUE(stamp_shaped(fw_time_stamp_str()));
}

int g_formatted = 0;
const char* counted(const char* s) {
    g_formatted++;
    return s;
}

TEST(FwTrace, LevelsAndStamp) {
    fw_in_worker([] {
        fw_trace_lines_s got;
        FWUPDATE_TRACE(TRACE_LEVEL_ERROR, "%s", counted("no callback yet"));
        g_fwupdate_trace = {fw_collect_cb, TRACE_LEVEL_INFO, &got};
        FWUPDATE_TRACE(TRACE_LEVEL_ERROR, "Failed to open file %s", counted("/x"));
        FWUPDATE_TRACE(TRACE_LEVEL_INFO, "Erase partition in progress...");
        FWUPDATE_TRACE(TRACE_LEVEL_DEBUG, "%s", counted("too detailed"));
        // The client's sink is a different one.
        RFC_TRACE(TRACE_LEVEL_ERROR, "%s", counted("client without callback"));

        EXPECT_EQ(g_formatted, 1) << "a message that is not delivered is not formatted";
        ASSERT_EQ(got.full.size(), 2u);
        EXPECT_EQ(got.full[0].first, TRACE_LEVEL_ERROR);
        const std::string& line = got.full[0].second;
        size_t close = line.find("] ");
        ASSERT_NE(close, std::string::npos) << line;
        EXPECT_TRUE(line[0] == '[' && stamp_shaped(line.substr(1, close - 1))) << line;
        EXPECT_EQ(line.substr(close), "] Failed to open file /x");
        EXPECT_EQ(got.full[1].first, TRACE_LEVEL_INFO);
        EXPECT_EQ(got.lines[1], "3 Erase partition in progress...");
    });
}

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
        std::string out = "stale";
        EXPECT_EQ(fw_shell_exec_capture(c.argv, out), c.rc) << c.argv[0];
        EXPECT_EQ(out, c.out) << c.argv[0];
    }
    EXPECT_NE(access("/tmp/fw_util_canary", F_OK), 0);

    std::string out;
    EXPECT_EQ(fw_pipeline_exec_capture({{"printf", "abc"}, {"sha512sum"}}, out), 0);
    EXPECT_EQ(out.substr(0, 16), "ddaf35a193617aba");
    // A failing first stage fails the pipeline although the digest program succeeds.
    EXPECT_EQ(fw_pipeline_exec_capture({{"cat", "/nonexistent/file"}, {"sha512sum"}}, out), 255);
}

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
    EXPECT_EQ(text.rfind("stack trace:\n", 0), 0u);
    EXPECT_NE(text.find("\n  "), std::string::npos) << text;
}

}  // namespace
