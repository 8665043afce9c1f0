// Children left to be built on first look (GrowLater): a node's children are
// built once, only when something looks at them, and usage, help, routing
// and suggestions print the same as on a tree built whole at once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cobalt.h"

namespace {

using Cobalt::detail::Args;
using Cobalt::detail::Command;
using Node = std::shared_ptr<Command>;

struct row_s {
    const char* parent;  // the parent's path
    const char* use;
    const char* path;
    bool runnable;
    const char* deprecated = "";
};

// "alpha" sorts before the others, so that a scan of its siblings meets it
// first; "empty" leads only to a deprecated node, so it is listed nowhere.
constexpr row_s k_rows[] = {
    {"tool", "show", "tool show", false},
    {"tool", "update", "tool update", false},
    {"tool", "alpha", "tool alpha", false},
    {"tool", "empty", "tool empty", false},
    {"tool empty", "old", "tool empty old", true, "gone"},
    {"tool alpha", "one", "tool alpha one", true},
    {"tool show", "card", "tool show card", true},
    {"tool show", "cards", "tool show cards", true},
    {"tool show", "port", "tool show port", true},
    {"tool show card", "flash", "tool show card flash", true},
    {"tool show port", "stats", "tool show port stats", true},
    {"tool update", "port", "tool update port", true},
};

std::map<std::string, int> g_grown;

Node node(const row_s& row) {
    auto n = std::make_shared<Command>();
    n->use_ = row.use;
    n->long_ = row.path;
    n->short_ = row.runnable ? "" : row.path;
    n->deprecated_ = row.deprecated;
    if (row.runnable) n->run_hook_ = [](const Args&) { return 0; };
    return n;
}

void grow(Command& parent, const void* key) {
    const char* path = static_cast<const char*>(key);
    g_grown[path]++;
    for (const row_s& row : k_rows) {
        if (strcmp(row.parent, path) != 0) continue;
        Node child = node(row);
        child->GrowLater(&grow, row.path);
        parent.AddCommand(child);
    }
}

Node lazy_tree() {
    g_grown.clear();
    Node root = node({"", "tool", "tool", true});
    root->GrowLater(&grow, "tool");
    return root;
}

// Every node built before anything is looked at.
Node eager_tree() {
    Node root = lazy_tree();
    std::function<void(Command&)> all = [&](Command& n) {
        for (const auto& child : n.children_) all(*child);
    };
    all(*root);
    return root;
}

// The child of that name among those already built: looking through the
// parent builds its children, not theirs.
Command* child(Command& parent, std::string_view name) {
    for (const auto& c : parent.children_) {
        if (c->Name() == name) return c.get();
    }
    return nullptr;
}

Command* at(const Node& root, Args words) {
    Command* n = root->Find(words).get();
    return words.empty() ? n : nullptr;
}

std::string usage_of(Command& n) {
    std::ostringstream text;
    n.out_ = &text;
    n.Usage();
    n.Help();
    return text.str();
}

// What a command line prints to both streams.
std::string executed(const Node& root, const Args& words) {
    std::ostringstream out;
    std::streambuf* was_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* was_err = std::cerr.rdbuf(out.rdbuf());
    const int status = root->Execute(words);
    std::cout.rdbuf(was_out);
    std::cerr.rdbuf(was_err);
    return std::to_string(status) + "\n" + out.str();
}

TEST(Grow, OnlyWhatTheCommandLineReaches) {
    Node root = lazy_tree();
    root->InjectHelpCommand();  // adding a child builds none of the others
    EXPECT_TRUE(g_grown.empty());

    ASSERT_NE(at(root, {"show", "card"}), nullptr);
    EXPECT_EQ(g_grown, (std::map<std::string, int>{{"tool", 1}, {"tool show", 1}}));
    // A sibling passed by on the way ("alpha" before "show") is not built,
    // nor the node reached when it runs by itself.
    EXPECT_TRUE(child(*root, "alpha")->children_.pending());
    EXPECT_TRUE(child(*root, "update")->children_.pending());
    EXPECT_TRUE(child(*child(*root, "show"), "card")->children_.pending());
    EXPECT_TRUE(child(*child(*root, "show"), "port")->children_.pending());
}

TEST(Grow, EachNodeOnce) {
    Node root = lazy_tree();
    for (int i = 0; i < 3; i++) {
        usage_of(*root);
        at(root, {"show", "port", "stats"});
        at(root, {"update", "port"});
    }
    for (const auto& [path, times] : g_grown) EXPECT_EQ(times, 1) << path;
    EXPECT_EQ(g_grown.count("tool show port"), 1u);
}

// Availability, help topics and suggestions depend on nodes below the one
// printed: a lazy tree must build them rather than print less.
TEST(Grow, PrintsAsTheWholeTree) {
    const std::vector<Args> lines = {
        {},
        {"--help"},
        {"shw"},
        {"show"},
        {"show", "crd"},
        {"show", "card", "flsh"},
        {"show", "card", "--bogus"},
        {"help", "show", "port"},
        {"empty"},
        {"empty", "old"},
        {"alpha", "--help"},
        {"update"},
    };
    for (const Args& line : lines) {
        std::string words;
        for (const auto& w : line) words += " " + w;
        EXPECT_EQ(executed(lazy_tree(), line), executed(eager_tree(), line)) << "tool" << words;
    }
    for (const row_s& row : k_rows) {
        Node lazy = lazy_tree(), eager = eager_tree();
        Args words;
        std::istringstream path(row.path);
        for (std::string w; path >> w;) words.push_back(w);
        words.erase(words.begin());
        Command* l = at(lazy, words);
        Command* e = at(eager, words);
        if (!e) {
            EXPECT_EQ(l, nullptr) << row.path;  // deprecated: not routed either way
            continue;
        }
        ASSERT_NE(l, nullptr) << row.path;
        EXPECT_EQ(usage_of(*l), usage_of(*e)) << row.path;
    }
}

}  // namespace
