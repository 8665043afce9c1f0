// The operational-set file: reading, writing through a rename, and the lookup
// of the set VELNOR_OPERATIONAL_SET names.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/runtime/oper_set.h"
#include "tests/select/select_test_util.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// VELNOR_CONF_DIR is pointed at seltest::k_conf in SetUp, so the code under test reads and writes
// this path.
const std::string k_file = seltest::k_conf + "/operational-set.json";

// Lists the names in the configuration directory, skipping those that begin with a dot, so tests
// can see whether a temporary file was left; an unopenable directory gives an empty list.
std::vector<std::string> conf_entries() {
    std::vector<std::string> names;
    if (DIR* d = opendir(seltest::k_conf.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

class OperSet : public ::testing::Test {
  protected:
    // Each test starts from fresh directories with no set name in the environment; TearDown unsets
    // it again so a case's name does not leak into later tests.
    void SetUp() override {
        seltest::dirs_reset();
        setenv("VELNOR_CONF_DIR", seltest::k_conf.c_str(), 1);
        unsetenv("VELNOR_OPERATIONAL_SET");
    }
    void TearDown() override { unsetenv("VELNOR_OPERATIONAL_SET"); }
};

TEST_F(OperSet, Lookup) {
    const std::string set_ab =
        R"({"name": "ab", "nic": [{"bdf": "0000:08:00.0", "uuid": "u-a"}, {"bdf": "0000:10:00.0", "uuid": "u-b"}]})";
    // Every failed parse ends with this line, after the more specific error.
    const std::string parse_fail = "ERROR - Failed to parse operational set configuration\n";
    struct {
        const char* name;
        const char* set_name;  // null: unset
        std::string file;      // "-": no file
        int rc;
        bool used;
        std::vector<std::string> bdfs;  // the set's cards on success
        std::string err;                // whole text, or its head when it ends in "..."
    } cases[] = {
        {"unset, file not read", nullptr, "{", 0, false, {}, ""},
        {"found", "ab", R"({"operational-set": [)" + set_ab + "]}", 0, true, {"0000:08:00.0", "0000:10:00.0"}, ""},
        {"object members read as elements", "ab", R"({"operational-set": {"x": )" + set_ab + "}}", 0, true,
         {"0000:08:00.0", "0000:10:00.0"}, ""},
        {"first of two of one name", "ab",
         R"({"operational-set": [{"name": "ab", "nic": [{"bdf": "b1", "uuid": "u1", "extra": "x"}]}, )" + set_ab +
             "]}",
         0, true, {"b1"}, ""},
        {"empty name", "", R"({"operational-set": [)" + set_ab + "]}", -1, true, {},
         "ERROR - Operational set '' not found\n"},
        {"no file", "ab", "-", -1, true, {}, "ERROR - Operational set 'ab' not found\n"},
        {"letter case counts", "AB", R"({"operational-set": [)" + set_ab + "]}", -1, true, {},
         "ERROR - Operational set 'AB' not found\n"},
        {"set without cards dropped", "ab", R"({"operational-set": [{"name": "ab", "nic": []}]})", -1, true, {},
         "ERROR - Operational set 'ab' not found\n"},
        {"no sets", "ab", R"({"operational-set": ""})", -1, true, {}, "ERROR - Operational set 'ab' not found\n"},
        {"malformed", "ab", R"({"operational-set": [)", -1, true, {},
         "ERROR - Failed to parse operational-set json " + k_file + ", err : ..."},
        {"no sets member", "ab", R"({"sets": []})", -1, true, {},
         "ERROR - Failed to parse operational-set json " + k_file + ", err : ..."},
        {"set without nic", "ab", R"({"operational-set": [{"name": "ab"}]})", -1, true, {},
         "ERROR - Failed to parse operational-set json " + k_file + ", err : ..."},
        {"set without name", "ab", R"({"operational-set": [{"nic": [{"bdf": "b", "uuid": "u"}]}]})", -1, true, {},
         "ERROR - Missing operational set name\n" + parse_fail},
        {"card without uuid", "ab", R"({"operational-set": [{"name": "ab", "nic": [{"bdf": "b"}]}]})", -1, true, {},
         "ERROR - Missing NIC bdf or uuid\n" + parse_fail},
        {"nested without end", "ab", R"({"operational-set": )" + std::string(20000, '[') + std::string(20000, ']') + "}",
         -1, true, {},
         "ERROR - Failed to parse operational-set json " + k_file +
             ", err : <unspecified file>(1): nesting deeper than 256 levels\n" + parse_fail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remove(k_file.c_str());
        if (c.file != "-") seltest::file_write(k_file, c.file);
        if (c.set_name) {
            setenv("VELNOR_OPERATIONAL_SET", c.set_name, 1);
        } else {
            unsetenv("VELNOR_OPERATIONAL_SET");
        }
        card_oper_set_s set;
        // used starts as the opposite of the expected value, so the check below shows the call
        // wrote it.
        bool used = !c.used;
        CaptureStderr();
        EXPECT_EQ(card_oper_set_get(&set, &used), c.rc);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(used, c.used);
        // For texts ending in "...", only the head is compared, and the output must still close
        // with the parse failure line.
        if (c.err.ends_with("...")) {
            EXPECT_EQ(err.rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << err;
            EXPECT_TRUE(err.ends_with(parse_fail)) << err;
        } else {
            EXPECT_EQ(err, c.err);
        }
        // The set's name and card BDFs are compared only when a named lookup succeeded.
        if (c.rc == 0 && c.used) {
            EXPECT_EQ(set.name, c.set_name);
            std::vector<std::string> bdfs;
            for (const auto& m : set.cards) bdfs.push_back(m.bdf);
            EXPECT_EQ(bdfs, c.bdfs);
        }
    }
}

TEST_F(OperSet, WriteReadBack) {
    card_oper_set_cfg_s cfg{{{"train", {{"0000:08:00.0", "4242-a"}, {"0000:10:00.0", "4242-b"}}},
                             {"infer", {{"0000:18:00.0", "4242-c"}}}}};
    // The write goes through a temporary file renamed onto the target, so afterwards only the
    // target may be in the directory.
    ASSERT_EQ(generate_card_oper_set_json(&cfg), 0);
    EXPECT_EQ(conf_entries(), std::vector<std::string>{"operational-set.json"});  // no temporary file left
    card_oper_set_cfg_s back;
    ASSERT_EQ(parse_card_oper_set_json(&back), 0);
    ASSERT_EQ(back.sets.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(back.sets[i].name, cfg.sets[i].name);
        ASSERT_EQ(back.sets[i].cards.size(), cfg.sets[i].cards.size());
        for (size_t j = 0; j < cfg.sets[i].cards.size(); j++) {
            EXPECT_EQ(back.sets[i].cards[j].bdf, cfg.sets[i].cards[j].bdf);
            EXPECT_EQ(back.sets[i].cards[j].uuid, cfg.sets[i].cards[j].uuid);
        }
    }
    std::string text = seltest::file_read(k_file);
    // In the written text each set's name precedes its nic list and each card's bdf precedes its
    // uuid.
    EXPECT_LT(text.find("\"name\""), text.find("\"nic\"")) << text;
    EXPECT_LT(text.find("\"bdf\""), text.find("\"uuid\"")) << text;

    card_oper_set_cfg_s none;
    // An empty configuration is written as an empty string for the sets member.
    ASSERT_EQ(generate_card_oper_set_json(&none), 0);
    EXPECT_NE(seltest::file_read(k_file).find(R"("operational-set": "")"), std::string::npos);
    // back is given one set first, so reading the empty file must clear it rather than leave it
    // alone.
    back.sets.resize(1);
    ASSERT_EQ(parse_card_oper_set_json(&back), 0);
    EXPECT_TRUE(back.sets.empty());
}

TEST_F(OperSet, FailedRenameKeepsTheOldFile) {
    // The target is a directory with an entry: rename cannot replace it.
    ASSERT_EQ(system(("mkdir -p " + k_file + "/keep").c_str()), 0);
    card_oper_set_cfg_s cfg{{{"train", {{"0000:08:00.0", "4242-a"}}}}};
    CaptureStderr();
    EXPECT_EQ(generate_card_oper_set_json(&cfg), -1);
    std::string err = GetCapturedStderr();
    // The temporary file is named after the target with a "_" suffix, and the error names both the
    // temporary file and the target.
    EXPECT_EQ(err.rfind("ERROR - Failed to rename " + k_file + "_", 0), 0u) << err;
    EXPECT_NE(err.find(" to " + k_file + ", err: "), std::string::npos) << err;
    EXPECT_TRUE(seltest::exists(k_file + "/keep"));
    // Two entries: the directory that blocked the rename and the temporary file.
    EXPECT_EQ(conf_entries().size(), 2u);  // the temporary file stays for inspection

    CaptureStderr();
    // A null configuration is refused by the reader and the writer alike, each with one line.
    EXPECT_EQ(parse_card_oper_set_json(nullptr), -1);
    EXPECT_EQ(generate_card_oper_set_json(nullptr), -1);
    EXPECT_EQ(GetCapturedStderr(), "ERROR - Invalid operational set config\nERROR - Invalid operational set config\n");
}

// Only a missing file reads as no sets; one that is there and cannot be read
// is an error, and waiting on a FIFO in its place is not an option.
TEST_F(OperSet, UnreadableFileIsAnError) {
    const std::string head = "ERROR - Error reading operational-set json " + k_file + ", err : ";
    struct {
        const char* name;
        std::string make;  // shell line that puts something at the file's place
        std::string why;
    } cases[] = {
        {"link loop", "ln -s " + k_file + " " + k_file, "Too many levels of symbolic links"},
        {"dangling link", "ln -s " + k_file + ".absent " + k_file, "No such file or directory"},
        {"directory", "mkdir " + k_file, "not a regular file"},
        {"FIFO", "mkfifo " + k_file, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // rm -rf clears the previous case's link, directory or FIFO before the next is made at the
        // file's place.
        ASSERT_EQ(system(("rm -rf " + k_file + " && " + c.make).c_str()), 0);
        card_oper_set_cfg_s cfg;
        CaptureStderr();
        EXPECT_EQ(parse_card_oper_set_json(&cfg), -1);
        EXPECT_EQ(GetCapturedStderr(), head + c.why + "\n");
    }
    // With the path truly absent, reading succeeds and empties the sets the caller passed in.
    ASSERT_EQ(system(("rm -rf " + k_file).c_str()), 0);
    card_oper_set_cfg_s cfg{{{"stale", {{"b", "u"}}}}};
    EXPECT_EQ(parse_card_oper_set_json(&cfg), 0);
    EXPECT_TRUE(cfg.sets.empty());
}

// The writer's temporary file is created, never opened through a name that
// is already there: with a link planted at every name it could draw in the
// next seconds it writes nothing, and the link's target is untouched.
TEST_F(OperSet, PlantedTemporaryNamesAreNotFollowed) {
    const std::string victim = "/tmp/select_victim";
    seltest::file_write(victim, "keep");
    card_oper_set_cfg_s old_cfg{{{"old", {{"0000:08:00.0", "4242-a"}}}}};
    // A first good write gives the target a known content to compare against after the failed
    // write.
    ASSERT_EQ(generate_card_oper_set_json(&old_cfg), 0);
    const std::string before = seltest::file_read(k_file);

    std::vector<std::string> planted;
    const time_t now = time(nullptr);
    for (time_t t = now; t < now + 4; t++) {
        char when[32];
        ASSERT_NE(ctime_r(&t, when), nullptr);
        // ctime_r ends its text with a newline, which is cut before the name is built.
        when[strcspn(when, "\n")] = 0;
        for (int n = 0; n <= 1024; n++) {
            planted.push_back(k_file + "_" + std::to_string(n) + "_" + when);
            ASSERT_EQ(symlink(victim.c_str(), planted.back().c_str()), 0);
        }
    }
    card_oper_set_cfg_s cfg{{{"new", {{"0000:10:00.0", "4242-b"}}}}};
    CaptureStderr();
    // Every candidate name is taken by a link, so creating the temporary file must fail with an
    // open error rather than follow a link.
    EXPECT_EQ(generate_card_oper_set_json(&cfg), -1);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err.rfind("ERROR - Failed to open " + k_file + "_", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with(" for writing\n")) << err;
    EXPECT_EQ(seltest::file_read(victim), "keep");
    EXPECT_EQ(seltest::file_read(k_file), before);
    for (const auto& p : planted) unlink(p.c_str());
    // With the links gone the same write succeeds and leaves only the target file.
    EXPECT_EQ(generate_card_oper_set_json(&cfg), 0);
    EXPECT_EQ(conf_entries(), std::vector<std::string>{"operational-set.json"});
    unlink(victim.c_str());
}

}  // namespace
