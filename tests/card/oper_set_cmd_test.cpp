// show, update and clear card operational-set, and the clear card tree,
// against the emulator with two cards.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/runtime/oper_set.h"
#include "tests/card/card_test_util.h"
#include "tests/support/lock_holder.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;

// The file and lock paths are built from this directory, and the expected error texts embed them
// exactly as built, so changing it changes those texts too.
const std::string k_conf = "/etc/korvex/velnor/";
const std::string k_file = k_conf + "/operational-set.json";
const std::string k_lock = k_conf + "/operational-set.lock";

// Returns the whole file as one string; a missing file reads as an empty string, since nothing can
// be copied from a stream that failed to open.
std::string file_read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lists the directory's names, skipping those starting with a dot, and sorts them so a comparison
// doesn't depend on readdir order. An unopenable directory gives an empty list. The tests use it
// to prove no temporary or lock file is left behind.
std::vector<std::string> conf_entries() {
    std::vector<std::string> names;
    if (DIR* d = opendir(k_conf.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class OperSetCmd : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        // Each test starts from an empty configuration directory, with no set file and no lock; a
        // failing shell command stops the test at once.
        ASSERT_EQ(system(("rm -rf " + k_conf + " && mkdir -p " + k_conf).c_str()), 0);
    }
    testsupport::run_result tarvok(std::vector<std::string> args, std::vector<std::string> env = {}) {
        // The entry goes first, so any entry the caller passes comes after it in the list handed
        // to CardCmd::tarvok.
        env.insert(env.begin(), "-VELNOR_OPERATIONAL_SET");
        return CardCmd::tarvok(std::move(args), env);
    }
    // The text the writer makes of these sets.
    static std::string doc(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>&
                               sets) {
        // With no sets, the key holds an empty string, not an empty array; doc({}) is what the
        // show and clear tests expect for a fresh file.
        if (sets.empty()) return "{\n    \"operational-set\": \"\"\n}\n";
        // Builds the writer's layout with four-space steps. For example, doc({{"A", {member(0)}}})
        // gives one object with name "A" and a nic array holding one bdf/uuid object.
        std::string s = "{\n    \"operational-set\": [\n";
        for (size_t i = 0; i < sets.size(); i++) {
            s += "        {\n            \"name\": \"" + sets[i].first + "\",\n            \"nic\": [\n";
            for (size_t j = 0; j < sets[i].second.size(); j++) {
                s += "                {\n                    \"bdf\": \"" + sets[i].second[j].first +
                     "\",\n                    \"uuid\": \"" + sets[i].second[j].second + "\"\n                }";
                // A comma follows every member but the last: with two members, j=0 adds ",\n" and
                // j=1 adds "\n".
                s += j + 1 < sets[i].second.size() ? ",\n" : "\n";
            }
            s += "            ]\n        }";
            s += i + 1 < sets.size() ? ",\n" : "\n";
        }
        return s + "    ]\n}\n";
    }
    // BDF first, then uuid, matching the order of the keys doc writes.
    std::pair<std::string, std::string> member(int i) const { return {cards[i].bdf, uuid(i)}; }
};

TEST_F(OperSetCmd, UpdateShowAndSelect) {
    auto r = tarvok({"update", "card", "operational-set", "-n", "A", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Operational set \"A\" updated successfully\n");
    const std::string only_a = doc({{"A", {member(0)}}});
    EXPECT_EQ(file_read(k_file), only_a);
    // A successful update leaves only the set file; any temporary or lock file would show up here.
    EXPECT_EQ(conf_entries(), std::vector<std::string>{"operational-set.json"});  // no temporary or lock file

    r = tarvok({"show", "card", "operational-set", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, only_a);

    // A card belongs to one set: the update is refused whole.
    r = tarvok({"update", "card", "operational-set", "-n", "B", "-b", cards[1].bdf + "," + cards[0].bdf});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR - Card " + uuid(0) + " (" + cards[0].bdf + ") is already part of operational set \"A\"\n");
    // The file is unchanged although card 1 was free, so no part of a refused update is written.
    EXPECT_EQ(file_read(k_file), only_a);

    // "ALL" puts every card the emulator has, both of them, into A.
    r = tarvok({"update", "card", "operational-set", "-n", "A", "-c", "ALL"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_read(k_file), doc({{"A", {member(0), member(1)}}}));

    // Replacing a set's members; a second set after it.
    r = tarvok({"update", "card", "operational-set", "-n", "A", "-b", cards[1].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    r = tarvok({"update", "card", "operational-set", "-n", "B", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Operational set \"B\" updated successfully\n");
    // Sets stay in the order they were first created, with B after A.
    EXPECT_EQ(file_read(k_file), doc({{"A", {member(1)}}, {"B", {member(0)}}}));

    r = tarvok({"show", "card", "operational-set"});
    EXPECT_EQ(r.status, 0) << r.err;
    char line[256];
    std::string want;
    // Builds the text view: i=1 gives set A with card 1, then i=0 gives set B with card 0. Each
    // block starts with a blank line, pads its labels to 20 and 18 columns, and ends with the
    // dashes(80) separator.
    for (int i : {1, 0}) {
        snprintf(line, sizeof(line), "\n%-20s : %s\n  %-18s : %s (%s)\n", "Operational-set", i ? "A" : "B",
                 "NIC/card", uuid(i).c_str(), cards[i].bdf.c_str());
        want += line + dashes(80);
    }
    EXPECT_EQ(r.out, want);

    // Selecting B limits the card view to B's member, card 0.
    r = tarvok({"show", "card", "-j"}, {"VELNOR_OPERATIONAL_SET=B"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(uuid(0)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(uuid(1)), std::string::npos) << r.out;
    // Set names match case-sensitively: "b" doesn't find "B".
    r = tarvok({"show", "card"}, {"VELNOR_OPERATIONAL_SET=b"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR - Operational set 'b' not found\n");
    // The commands that keep the sets see every card whatever the variable says.
    r = tarvok({"update", "card", "operational-set", "-n", "A", "-c", uuid(1)}, {"VELNOR_OPERATIONAL_SET=B"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(OperSetCmd, ShowCreatesAMissingFile) {
    auto r = tarvok({"show", "card", "operational-set"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(file_read(k_file), doc({}));
    // With the file gone again, the JSON view must still succeed and print the empty document.
    ASSERT_EQ(unlink(k_file.c_str()), 0);
    r = tarvok({"show", "card", "operational-set", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, doc({}));
}

TEST_F(OperSetCmd, Clear) {
    // --all without a file: a file that reads back as no sets.
    auto r = tarvok({"clear", "card", "operational-set", "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(file_read(k_file), doc({}));

    // A set with no cards is not a set: it is dropped by the next write.
    std::ofstream(k_file) << R"({"operational-set": [{"name": "E", "nic": []}, {"name": "A", "nic": [{"bdf": ")" +
                                 cards[0].bdf + R"(", "uuid": ")" + uuid(0) + R"("}]}, {"name": "B", "nic": [{"bdf": ")" +
                                 cards[1].bdf + R"(", "uuid": ")" + uuid(1) + R"("}]}]})";
    // The file is written compactly, so any rewrite would change its bytes; comparing against this
    // text proves that a failed clear writes nothing.
    const std::string before = file_read(k_file);
    // "X" doesn't exist, "E" exists but has no cards, and "a" differs from "A" only in case; all
    // three must fail alike.
    for (const char* name : {"X", "E", "a"}) {
        r = tarvok({"clear", "card", "operational-set", "-n", name});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, std::string("ERROR - Operational set ") + name + " doesn't exist\n");
        EXPECT_EQ(file_read(k_file), before);
    }
    r = tarvok({"clear", "card", "operational-set", "-n", "A"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The rewrite keeps B and drops both A and the empty set E, in the writer's own layout.
    EXPECT_EQ(file_read(k_file), doc({{"B", {member(1)}}}));
    EXPECT_EQ(conf_entries(), std::vector<std::string>{"operational-set.json"});
}

TEST_F(OperSetCmd, FlagChecksComeFirst) {
    struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"update", "card", "operational-set", "-c", "all"}, "ERROR - \"--name\" is mandatory\n"},
        {{"update", "card", "operational-set", "-n", "A", "-c", "all", "-b", "all"},
         "ERROR - Cannot specify both \"--card\" and \"--bdf\"\n"},
        {{"update", "card", "operational-set", "-n", "A"}, "ERROR - Either \"--card\" or \"--bdf\" is mandatory\n"},
        {{"clear", "card", "operational-set"}, "ERROR - One of \"--name\" or \"--all\" must be specified\n"},
        {{"clear", "card", "operational-set", "-n", "A", "-a"},
         "ERROR - \"--name\" and \"--all\" flags are mutually exclusive, both cannot be specified\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        auto r = tarvok(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // The directory stays empty, so each flag check fails before any set file or lock is
        // created.
        EXPECT_EQ(conf_entries(), std::vector<std::string>{});
    }
}

// A set file that is there but cannot be read is never taken for "no sets":
// an update would otherwise write every other set away.
TEST_F(OperSetCmd, UnreadableFileIsLeftAlone) {
    const std::string read_err =
        "ERROR - Error reading operational-set json " + k_file + ", err : Too many levels of symbolic links\n";
    // A link that points to itself makes every open fail with ELOOP, whose message the expected
    // texts carry.
    ASSERT_EQ(symlink(k_file.c_str(), k_file.c_str()), 0);
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"show", "card", "operational-set"}, read_err},
        {{"show", "card", "operational-set", "-j"}, "ERROR - Failed to get operational cards set\n"},
        {{"update", "card", "operational-set", "-n", "A", "-c", "all"}, read_err},
        {{"clear", "card", "operational-set", "-n", "A"}, read_err},
        {{"show", "card"}, read_err + "ERROR - Failed to parse operational set configuration\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        // The variable names a set, so plain "show card" also tries to read the set file and
        // reports both errors.
        auto r = tarvok(c.args, {"VELNOR_OPERATIONAL_SET=A"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        struct stat st;
        // lstat checks the path itself: it must still be the link, not a regular file written in
        // its place.
        ASSERT_EQ(lstat(k_file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(conf_entries(), std::vector<std::string>{"operational-set.json"});
    }
}

TEST_F(OperSetCmd, WritersWaitForNoOneHoldingTheLock) {
    ASSERT_EQ(tarvok({"update", "card", "operational-set", "-n", "A", "-c", uuid(0)}).status, 0);
    const std::string before = file_read(k_file);
    testsupport::lock_holder_s holder;
    // While the holder has the lock, each writer below must give up at once rather than wait.
    holder.start("", k_lock);
    // The text ends with "for card " and nothing after it, since these commands name no card.
    const std::string busy = "Failed to acquire lock " + k_lock + ", another instance might be running for card \n";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"update", "card", "operational-set", "-n", "B", "-c", uuid(1)},
             {"clear", "card", "operational-set", "-n", "A"},
             {"clear", "card", "operational-set", "--all"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, busy);
        // No refused writer may touch the file.
        EXPECT_EQ(file_read(k_file), before);
    }
    holder.release();
}

using ClearCardTree = CardCmd;

TEST_F(ClearCardTree, ChildrenAndInheritedFlags) {
    auto r = tarvok({"clear", "card", "--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = 0;
    // Each search starts where the last match was found, so the children must appear in this order
    // as well as be present.
    for (const char* name : {"  coredump ", "  flash ", "  interrupts ", "  operational-set ", "  statistics "}) {
        size_t next = r.out.find(name, at);
        EXPECT_NE(next, std::string::npos) << name << "\n" << r.out;
        at = next;
    }

    // The padding makes both descriptions start at column 72: the card flag text is 42 characters
    // plus 30 spaces, and the BDF flag text is 39 plus 33.
    const std::string global = "Global Flags:\n"
                               "  --card, -c <card-uuid1, card-uuid2, ...>" + std::string(30, ' ') +
                               "Specify NIC UUIDs as comma separated list\n"
                               "  --bdf, -b <card-bdf1, card-bdf2, ...>" + std::string(33, ' ') +
                               "Specify NIC PCIe BDFs as comma separated list\n";
    // Every child, and the nested packet-buffer queue command below, must inherit these flags.
    for (const char* child : {"coredump", "interrupts", "flash", "operational-set", "statistics"}) {
        r = tarvok({"clear", "card", child, "--help"});
        EXPECT_NE(r.out.find(global), std::string::npos) << child << "\n" << r.out;
    }
    r = tarvok({"clear", "card", "statistics", "packet-buffer", "queue", "--help"});
    EXPECT_NE(r.out.find(global), std::string::npos) << r.out;
    r = tarvok({"clear", "card", "flash", "--help"});
    EXPECT_NE(r.out.find("  --persistent-logs"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  --user-data"), std::string::npos) << r.out;

    // The groups print their usage and fail without an error text.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"clear", "card"}, std::vector<std::string>{"clear", "card", "statistics"}}) {
        r = tarvok(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "");
        // rfind with position 0 only matches at the start, so the output must begin with the usage
        // line.
        EXPECT_EQ(r.out.rfind("Usage:\n  tarvok " + args[0] + " " + args[1], 0), 0u) << r.out;
    }
    r = tarvok({"clear", "card", "statistics"});
    // The statistics group's usage lists its packet-buffer subcommand.
    EXPECT_NE(r.out.find("  packet-buffer "), std::string::npos) << r.out;
}

}  // namespace
