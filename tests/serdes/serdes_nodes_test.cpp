// The nodes under show port internal serdes: their names, texts and flags as
// the tree is built, what the command line stores in their members, and how
// they answer until their commands land.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/tree/root.h"
#include "cli/cobalt.h"
#include "commands/serdes/show_port_serdes_capture.h"
#include "commands/serdes/show_port_serdes_dump.h"
#include "commands/serdes/show_port_serdes_eye.h"
#include "tests/entry/in_process.h"
#include "tests/support/run.h"

namespace {

using Cobalt::detail::Command;
using strings = std::vector<std::string>;

// Parent path of the serdes nodes; each test adds a child's name to it with with().
const strings k_serdes = {"show", "port", "internal", "serdes"};

// The node at path below root.
Command* node_at(Command& root, const strings& path) {
    // Walks one word per level from root and returns nullptr as soon as a word has no matching
    // child, so callers can ASSERT_NE on it. The inner loop does not break, so if two children
    // share a name the later one in children_ is taken.
    Command* node = &root;
    for (const std::string& word : path) {
        Command* next = nullptr;
        for (const auto& child : node->children_) {
            if (child->Name() == word) next = child.get();
        }
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

// path is taken by value, so the caller's vector is unchanged. For example, with({"a"}, {"b",
// "c"}) returns {"a", "b", "c"}.
strings with(strings path, const strings& more) {
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

// "--long, -s <value name> usage" of each own flag, in registration order.
strings flags_of(const Command& node) {
    strings out;
    for (const auto& f : node.flags_) {
        // Example: name "lane", shorthand "l" and value name "0-7" give "--lane, -l <0-7> Specify
        // port lane number". An empty shorthand or value name drops its part, along with the comma
        // or brackets.
        std::string s = "--" + f->name_;
        if (!f->shorthand_.empty()) s += ", -" + f->shorthand_;
        if (!f->value_name_.empty()) s += " <" + f->value_name_ + ">";
        out.push_back(s + " " + f->usage_);
    }
    return out;
}

TEST(SerdesNodes, ChildrenTextsAndFlags) {
    auto root = tarvok_tree_create();
    Command* serdes = node_at(*root, k_serdes);
    ASSERT_NE(serdes, nullptr);
    // Shared by most nodes. ykscan instead takes a single UUID with a different value name and
    // usage.
    const std::string ports = "--port, -p <port-uuid1, port-uuid2, ...> Specify port UUIDs as comma separated list";
    const std::string lane = "--lane, -l <0-7> Specify port lane number";
    struct case_s {
        std::string name, description;
        strings flags;
    };
    const std::vector<case_s> want = {
        {"adc", "Show port serdes ADC information",
         {ports, lane, "--out-file, -o <file-path> Specify file to save ADC information"}},
        {"anlt", "Show port serdes auto-negotiation & link training information",
         {ports, lane, "--out-file, -o <file-path> Specify file to save ANLT info"}},
        {"cdr-lock", "Show port serdes CDR lock status",
         {ports, "--json, -j <ARG> Show port serdes CDR lock status in json format"}},
        {"eye", "Show port serdes eye information",
         {ports, "--json, -j <ARG> Show port serdes eye info in json format"}},
        {"ffe", "Show port serdes FFE information", {ports, lane}},
        {"gta-log", "Show port serdes GTA log information",
         {ports, "--out-file, -o <file-path> Specify file to save GTA log"}},
        {"hw-config", "Show port serdes hardware config information",
         {ports, "--json, -j <ARG> Show port serdes hardware config information in json format"}},
        {"pma-debug", "Show port serdes PMA debug information", {ports, lane}},
        {"signal-detect", "Show port serdes signal detect status",
         {ports, "--json, -j <ARG> Show port serdes signal detect status in json format"}},
        {"ykscan", "Show port serdes Y-K scan information",
         {"--port, -p <port-uuid> Specify port UUID", lane,
          "--num-samples, -n <0-800> Specify number of samples for the Y-K scan",
          "--out-file, -o <file-path> Specify file to save Y-K scan info"}},
    };
    // The count is checked first so that index i below stays in range. Children are compared by
    // position, so the order of want must match the order of children_.
    ASSERT_EQ(serdes->children_.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        const Command& c = *serdes->children_[i];
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(c.Name(), want[i].name);
        EXPECT_EQ(c.long_, want[i].description);
        // Only long_ carries the description. The short text and the example stay empty on every
        // node.
        EXPECT_TRUE(c.short_.empty());
        EXPECT_TRUE(c.example_.empty());
        EXPECT_FALSE(c.hidden_);
        EXPECT_TRUE(c.IsRunnable());
        EXPECT_EQ(flags_of(c), want[i].flags);
    }
}

// What the command line stores: the lanes are all until given, a lane or a
// count in hexadecimal when it says 0x; the eye's port is not checked here.
TEST(SerdesNodes, MembersFromTheCommandLine) {
    struct case_s {
        strings words;
        uint32_t lane;
    };
    // With no lane given, the member holds 0xFFFFFFFF. "0x3" is read as hexadecimal 3, and "8" is
    // stored as given.
    const std::vector<case_s> cases = {
        {{"pma-debug"}, 0xFFFFFFFF},
        {{"pma-debug", "--lane", "3"}, 3},
        {{"pma-debug", "-l", "0x3"}, 3},
        {{"ffe", "--lane", "8"}, 8},
        {{"ffe"}, 0xFFFFFFFF},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + std::to_string(c.words.size()));
        // A fresh tree for each case keeps a lane set by one case from carrying into the next.
        auto root = tarvok_tree_create();
        entrytest::captured out;
        root->Execute(with(k_serdes, c.words));
        Command* node = node_at(*root, with(k_serdes, {c.words[0]}));
        ASSERT_NE(node, nullptr);
        // The first word picks the command type for the cast. The pma-debug and ffe nodes hold
        // different command objects, so casting to the other type would be undefined behaviour.
        const uint32_t lane = c.words[0] == "ffe"
                                  ? static_cast<ShowPortSerdesFFECmd*>(node->command_object_.get())->lane
                                  : static_cast<ShowPortSerdesPMADebugCmd*>(node->command_object_.get())->lane;
        EXPECT_EQ(lane, c.lane);
    }

    // One tree serves both eye and ykscan. Each Execute sits in its own block, so the capture ends
    // before the members are read.
    auto root = tarvok_tree_create();
    {
        entrytest::captured out;
        root->Execute(with(k_serdes, {"eye", "-j", "-p", "not a uuid"}));
    }
    auto* eye = static_cast<ShowPortSerdesEyeCmd*>(node_at(*root, with(k_serdes, {"eye"}))->command_object_.get());
    EXPECT_TRUE(eye->json);
    // "not a uuid" reaches the member as written, and the short flag -j sets json.
    EXPECT_EQ(eye->port, "not a uuid");

    {
        entrytest::captured out;
        root->Execute(with(k_serdes, {"ykscan", "-n", "0x10"}));
    }
    auto* yk =
        static_cast<ShowPortSerdesYKscanCmd*>(node_at(*root, with(k_serdes, {"ykscan"}))->command_object_.get());
    // "0x10" is read as 16. The lane was never given, so it keeps the all-lanes value 0xFFFFFFFF.
    EXPECT_EQ(yk->num_samples, 16u);
    EXPECT_EQ(yk->lane, 0xFFFFFFFFu);
}

// As the program runs them: a flag a node does not have ends the command
// before it runs.
TEST(SerdesNodes, UnknownFlagsEndTheCommand) {
    // The built binary runs as its own process, so its exit status and standard error can be
    // checked as the program produces them.
    const std::string tarvok = testsupport::built("tarvok");
    const std::vector<std::pair<strings, std::string>> unknown = {
        {{"gta-log", "--lane", "1"}, "lane"},
        {{"gta-log", "-j"}, "j"},
        {{"eye", "--lane", "1"}, "lane"},
        {{"pma-debug", "--json"}, "json"},
    };
    for (const auto& [words, flag] : unknown) {
        SCOPED_TRACE(words[0] + " " + flag);
        const auto r = testsupport::run(with(with({tarvok}, k_serdes), words));
        // Every unknown flag exits with 255. The message names the flag without its dashes, so
        // "--lane" reports "lane" and "-j" reports "j".
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "Error : Unknown flag: " + flag + "\n");
    }
}

}  // namespace
