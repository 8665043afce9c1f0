// The collector's small rules: variable substitution, shell words, the
// location commands, freeing space in the destination, the BDF check.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "collector/entry.h"
#include "collector/exec.h"
#include "collector/trovek.h"
#include "sdk/include/sdk/json_read.h"
#include "tests/collector/util.h"
#include "tests/support/run.h"

namespace {

using namespace sdk::rvk;

// Each ${NAME} is replaced from the environment, while $NAME, "${}" and a lone "$" stay as they
// are. On an unset name the call returns -1, and the text keeps what was replaced before it, that
// reference and everything after it, as the fifth row shows.
TEST(EnvSubstitute, ReplacesBracedReferencesFromTheEnvironment) {
    setenv("TV_A", "alpha", 1);
    setenv("TV_EMPTY", "", 1);
    setenv("TV_REF", "${TV_A}!", 1);
    setenv("TV_SELF", "x${TV_SELF}", 1);
    unsetenv("TV_UNSET");
    struct row {
        const char* in;
        int rc;
        const char* out;
    };
    const row rows[] = {
        {"echo ${TV_A} ${TV_A}", 0, "echo alpha alpha"},
        {"[${TV_EMPTY}]", 0, "[]"},
        {"$TV_A ${} $", 0, "$TV_A ${} $"},
        {"${TV_REF}", 0, "alpha!"},  // a value's own references are replaced too
        {"${TV_A} ${TV_UNSET} ${TV_A}", -1, "alpha ${TV_UNSET} ${TV_A}"},
        {"${TV_SELF}", -1, nullptr},  // ends instead of growing for ever
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        std::string s = r.in;
        EXPECT_EQ(rvk_env_substitute(s), r.rc);
        if (r.out) {
            EXPECT_EQ(s, r.out);
        }
    }
}

// Each text, passed to printf through bash, must come out exactly as given. None of the
// command-substitution attempts may create the marker, and a plain path is returned without
// quotes.
TEST(ShellWord, BashSeesExactlyTheText) {
    collector_test::temp_dir d;
    const std::string marker = d.path + "/pwned";
    const std::string nasty[] = {
        "plain/path-1.2_x",
        "with blank",
        "x; touch " + marker,
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "it's",
        "new\nline",
        "~root",
        "*",
        "",
    };
    for (const auto& s : nasty) {
        SCOPED_TRACE(s);
        auto r = testsupport::run({"/bin/bash", "-c", "printf %s " + rvk_shell_word(s, false)}, {}, "");
        EXPECT_EQ(r.out, s);
    }
    EXPECT_FALSE(collector_test::exists(marker));
    EXPECT_EQ(rvk_shell_word("/var/log/syslog", false), "/var/log/syslog");
}

// With true the glob characters stay active, so bash expands log.[12]* to both files; with false
// the pattern is quoted and echoed literally.
TEST(ShellWord, PatternsStayPatterns) {
    collector_test::temp_dir d;
    collector_test::write_file(d.path + "/log.1", "");
    collector_test::write_file(d.path + "/log.2", "");
    auto glob = testsupport::run({"/bin/bash", "-c", "echo " + rvk_shell_word(d.path + "/log.[12]*", true)});
    EXPECT_EQ(glob.out, d.path + "/log.1 " + d.path + "/log.2\n");
    auto quoted = testsupport::run({"/bin/bash", "-c", "echo " + rvk_shell_word(d.path + "/log.*", false)});
    EXPECT_EQ(quoted.out, d.path + "/log.*\n");
}

// The archive is made from / with a relative path: leading blanks and slashes are stripped and a
// pattern is left unquoted. Blanks and ";" in the name, path or destination are quoted. true
// selects -z and ".tar.gz"; false gives -cvf and ".tar".
TEST(LocationCommands, ArchiveFromRootWithRelativePath) {
    EXPECT_EQ(rvk_tar_cmd_build("syslog", "/var/log/syslog", "/d/b/", true),
              "(cd / && tar -zcvf /d/b/syslog.tar.gz var/log/syslog)");
    EXPECT_EQ(rvk_tar_cmd_build("core", " //var/cores/*", "/d/b/", false),
              "(cd / && tar -cvf /d/b/core.tar var/cores/*)");
    EXPECT_EQ(rvk_tar_cmd_build("a b", "/x;y", "/d/w d/", true),
              "(cd / && tar -zcvf /d/w' 'd/a' 'b.tar.gz x';'y)");
    EXPECT_EQ(rvk_ls_cmd_build("/var/log/syslog"), "ls -alR /var/log/syslog");
}

// Files are listed newest first and deleted from the oldest end, each deletion adding its size to
// the free space. Example: three 10 MiB files with 495 MiB free need two deletions, 495+10+10 =
// 515 >= 512, leaving one. The paths do not exist, yet each deleted entry still leaves the list.
TEST(SpaceFree, DeletesOldestFirstUntilBothLimitsHold) {
    const uint64_t M = 1 << 20;
    struct row {
        const char* label;
        std::vector<uint64_t> sizes_newest_first;
        uint64_t available;
        bool ok;
        size_t kept;
    };
    const row rows[] = {
        {"within limits", {100 * M, 100 * M}, 1000 * M, true, 2},
        {"too much kept", {300 * M, 300 * M, 300 * M}, 1000 * M, true, 1},
        {"too little free", {10 * M, 10 * M, 10 * M}, 495 * M, true, 1},
        {"nothing to delete", {}, 100 * M, false, 0},
        {"deleting everything is not enough", {1 * M, 1 * M}, 100 * M, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<direntry_t> files;
        for (size_t i = 0; i < r.sizes_newest_first.size(); i++) {
            files.push_back({"/nonexistent/f" + std::to_string(i), r.sizes_newest_first[i],
                             static_cast<int64_t>(100 - i)});
        }
        EXPECT_EQ(rvk_space_free(files, r.available, 512 * M, 512 * M), r.ok);
        ASSERT_EQ(files.size(), r.kept);
        for (size_t i = 0; i < files.size(); i++) {
            EXPECT_EQ(files[i].path, "/nonexistent/f" + std::to_string(i));  // the newest stay
        }
    }
}

// The accepted form is four hex digits, ":", two, ":", two, ".", one, in either case. Anything
// else fails, including extra digits, path separators and trailing characters.
TEST(Bdf, ShapeAndDigits) {
    for (const char* ok : {"0000:00:00.0", "0000:3b:00.1", "ABCD:EF:1f.F"}) {
        EXPECT_TRUE(rvk_bdf_valid(ok)) << ok;
    }
    for (const char* bad : {"", "0000:00:00", "0000:00:00.00", "0000-00:00.0", "000g:00:00.0", "../../../etc/x",
                            "0000:00:00.0/"}) {
        EXPECT_FALSE(rvk_bdf_valid(bad)) << bad;
    }
}

// The reader descends one call per level: past 256 levels a document is
// refused before it is read, brackets inside strings do not count.
TEST(JsonRead, NestingIsBounded) {
    // depth-1 arrays inside the outer object make the total nesting exactly depth levels.
    auto nested = [](int depth, const std::string& inner = "") {
        return "{\"k\": " + std::string(depth - 1, '[') + inner + std::string(depth - 1, ']') + "}";
    };
    struct row {
        const char* label;
        std::string doc;
        std::string error;  // empty: read
    };
    const row rows[] = {
        {"256 levels", nested(256), ""},
        {"257 levels", nested(257), "f.json(1): nesting deeper than 256 levels"},
        {"20000 levels", nested(20000), "f.json(1): nesting deeper than 256 levels"},
        {"brackets in a string", nested(256, "\"[[[{{{\\\"[[\""), ""},
        {"syntax error keeps the name", "{\n\"k\": [\n", "f.json(3): expected value"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::istringstream in(r.doc);
        boost::property_tree::ptree tree;
        try {
            // Errors carry the given name and the line, as "f.json(3)" for a document that ends on
            // its third line.
            sdk::json_read_bounded(in, tree, "f.json");
            EXPECT_EQ(r.error, "");
        } catch (const boost::property_tree::json_parser_error& e) {
            EXPECT_EQ(e.what(), r.error);
        }
    }
}

}  // namespace
