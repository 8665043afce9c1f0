// Every node's help and usage, from one command tree built in this process
// the way tarvok builds it, against the expected texts in golden/help.txt.
// The help of a node is what `tarvok PATH --help` prints, routed by the same
// Execute; its usage is what an error or a group node prints. tarvok builds
// a node's children only when something first looks at them; the same texts
// must come from a tree built whole before any word is routed, and every
// error and suggestion must read the same from either.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tree/root.h"
#include "tests/entry/in_process.h"
#include "tests/support/run.h"

namespace {

using Cobalt::detail::Command;

void dump(Command& root, Command& node, const std::vector<std::string>& path, std::string& text) {
    std::string line = "tarvok";
    for (const auto& w : path) line += " " + w;
    std::vector<std::string> args = path;
    args.push_back("--help");
    const testsupport::run_result r = entrytest::execute(root, args);
    text += "==== " + line + " --help (" + std::to_string(r.status) + ")\n" + r.out;
    if (!r.err.empty()) text += "---- stderr\n" + r.err;

    std::ostringstream usage;
    std::ostream* was = node.out_;
    node.out_ = &usage;
    node.Usage();
    node.out_ = was;
    text += "==== " + line + " usage\n" + usage.str();

    for (const auto& child : node.children_) {
        std::vector<std::string> below = path;
        below.push_back(child->Name());
        dump(root, *child, below, text);
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line where two texts part, for the message.
std::string first_difference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    for (int n = 1;; n++) {
        const bool more_a = static_cast<bool>(std::getline(a, la));
        const bool more_b = static_cast<bool>(std::getline(b, lb));
        if (!more_a && !more_b) return "";
        if (!more_a || !more_b || la != lb) {
            return "line " + std::to_string(n) + ":\n  expected: " + (more_a ? la : "(end)") +
                   "\n  got:      " + (more_b ? lb : "(end)");
        }
    }
}

void expect_golden(Command& root, const std::string& dump_name) {
    root.InjectHelpCommand();  // as the first Execute would, so that the walk sees the help node
    std::string text;
    dump(root, root, {}, text);

    const std::string golden = testsupport::source_dir() + "/tests/entry/golden/help.txt";
    const std::string want = read_file(golden);
    if (text != want) {
        const std::string got = testsupport::build_dir() + "/" + dump_name;
        std::ofstream(got, std::ios::binary) << text;
        ADD_FAILURE() << "the help texts differ from " << golden << " at " << first_difference(want, text)
                      << "\nthe whole dump is in " << got
                      << "; where the change is meant, it becomes the expected text";
    }
}

// Every node below root built, as looking at each node's children does.
void build_whole(Command& node) {
    for (const auto& child : node.children_) build_whole(*child);
}

std::shared_ptr<Command> whole_tree() {
    std::shared_ptr<Command> root = tarvok_tree_create();
    build_whole(*root);
    return root;
}

// The tree as tarvok -V leaves it: each node's help asked before anything
// looked at its children.
TEST(HelpTexts, EveryNodeAsExpected) { expect_golden(entrytest::tree(), "help.txt"); }

TEST(HelpTexts, EveryNodeAsExpectedFromTheWholeTree) { expect_golden(*whole_tree(), "help-whole.txt"); }

// Errors print the usage of the node reached, and suggestions come from its
// children; a group is listed only when something below it runs. Each line
// runs on a fresh tree, so that nothing an earlier line built helps it.
TEST(HelpTexts, ErrorsAndSuggestionsAsFromTheWholeTree) {
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"shwo"},
        {"show"},
        {"show", "crad"},
        {"show", "card", "flsh"},
        {"show", "card", "flash", "partition", "extra"},
        {"show", "card", "--no-such-flag"},
        {"show", "pipeline"},
        {"show", "pipeline", "internal", "tabel"},
        {"show", "rdma", "-c"},
        {"update", "port", "--mtu"},
        {"clear", "pipeline", "internal"},
        {"debug", "update"},
        {"debug", "update", "pipeline", "internal", "rdma-drp"},
        {"help", "show", "lif"},
        {"help", "no", "such"},
        {"reset", "crd"},
    };
    for (const auto& line : lines) {
        std::string words = "tarvok";
        for (const auto& w : line) words += " " + w;
        const testsupport::run_result lazy = entrytest::execute(*tarvok_tree_create(), line);
        const testsupport::run_result whole = entrytest::execute(*whole_tree(), line);
        EXPECT_EQ(lazy.status, whole.status) << words;
        EXPECT_EQ(lazy.out, whole.out) << words;
        EXPECT_EQ(lazy.err, whole.err) << words;
        EXPECT_FALSE(whole.err.empty() && whole.out.empty()) << words << " printed nothing";
    }
}

// tarvok -V and a view of one node build nothing below the nodes they pass.
TEST(HelpTexts, ACommandLineBuildsOnlyWhatItReaches) {
    std::shared_ptr<Command> root = tarvok_tree_create();
    for (const auto& verb : root->children_) {
        EXPECT_TRUE(verb->children_.pending()) << verb->Name();
    }
    std::vector<std::string> words = {"show", "card", "flash"};
    ASSERT_EQ(root->Find(words)->CommandPath(), "tarvok show card flash");
    for (const auto& verb : root->children_) {
        EXPECT_EQ(verb->children_.pending(), verb->Name() != "show") << verb->Name();
    }
    std::vector<std::string> show = {"show"};
    for (const auto& node : root->Find(show)->children_) {
        EXPECT_EQ(node->children_.pending(), node->Name() != "card") << "show " << node->Name();
    }
}

}  // namespace
