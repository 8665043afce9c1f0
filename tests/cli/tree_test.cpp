// The tree, flags, hooks and usage layout, driven in-process.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cobalt.h"
#include "tests/cli/toy_tree.h"

namespace {

using Cobalt::detail::Args;
using Cobalt::detail::Command;
using Cobalt::detail::Convert;
using Cobalt::detail::FlagList;
using Node = std::shared_ptr<Command>;

// The tree keeps views of its texts: use names a literal.
Node node(std::string_view use, bool runnable = true) {
    // Each node is held by a shared_ptr, so a test can pass it to AddCommand and keep its own
    // handle to inspect or change the node after it is attached.
    auto n = std::make_shared<Command>();
    n->use_ = use;
    // Only a node with a run hook counts as runnable; passing false gives a bare group, which the
    // Find and help-topic cases rely on.
    if (runnable) {
        n->run_hook_ = [](const Args&) { return 0; };
    }
    return n;
}

// Keeps list order, so tests can compare both registration order and the order AllFlags merges in
// as plain string vectors.
std::vector<std::string> names(const FlagList& flags) {
    std::vector<std::string> out;
    for (const auto& f : flags) {
        out.emplace_back(f->name_);
    }
    return out;
}

// AddCommand keeps children in name order whatever order they arrive in: six verbs added shuffled
// come back alphabetical.
TEST(Tree, ChildrenStaySortedByName) {
    auto root = node("tarvok");
    for (const char* verb : {"show", "reset", "recover", "debug", "update", "clear"}) {
        root->AddCommand(node(verb));
    }
    std::vector<std::string> order;
    for (const auto& child : root->children_) {
        order.push_back(child->Name());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"clear", "debug", "recover", "reset", "show", "update"}));
}

// Find walks leading words that name an eligible child and leaves the unmatched rest in the
// vector. Matching is case sensitive ("Show" stays at the root), an unknown word stops the walk at
// its parent, and a group is not entered when it has no run hook and its only child is deprecated.
TEST(Tree, FindFollowsEligibleChildrenOnly) {
    auto root = toy_root();
    // A group without run hook whose only child is deprecated leads nowhere.
    auto group = node("group", false);
    auto old = node("old");
    old->deprecated_ = "gone";
    group->AddCommand(old);
    root->AddCommand(group);

    struct {
        Args words;
        std::string path;
        Args rest;
    } cases[] = {
        {{"show", "card", "extra"}, "tarvok show card", {"extra"}},
        {{"Show", "card"}, "tarvok", {"Show", "card"}},
        {{"show", "legacy"}, "tarvok show", {"legacy"}},
        {{"show", "firmware"}, "tarvok show firmware", {}},
        {{"group", "old"}, "tarvok", {"group", "old"}},
    };
    // Find strips the words it walked from its argument, so each case works on a copy and checks
    // both the node reached and the words left over.
    for (auto& c : cases) {
        Args words = c.words;
        // The first word labels a failure so the failing row can be told apart.
        EXPECT_EQ(root->Find(words)->CommandPath(), c.path) << c.words[0];
        EXPECT_EQ(words, c.rest) << c.words[0];
    }
    // A group that cannot run and leads only to a deprecated child is not available, which is why
    // Find refused to enter it above.
    EXPECT_FALSE(group->IsAvailable());
}

TEST(Tree, HelpNodeIsAddedOnceAndNamedByItsFirstWord) {
    auto root = toy_root();
    // The second injection, made from the last child, must still leave exactly one child named
    // help at the root.
    root->InjectHelpCommand();
    root->children_.back()->InjectHelpCommand();
    int helps = 0;
    for (const auto& child : root->children_) {
        // The comparison yields a bool, which adds as 0 or 1.
        helps += child->Name() == "help";
    }
    EXPECT_EQ(helps, 1);

    // The help node is named by the first word of its use text, while UseLine adds the full path
    // in front of the whole use, "[command]" included.
    Args words{"help"};
    auto help = root->Find(words);
    EXPECT_EQ(help->Name(), "help");
    EXPECT_EQ(help->UseLine(), "tarvok help [command]");
    EXPECT_EQ(help->CommandPath(), "tarvok help");
}

// Once the root's last owner lets go, the leaf found through it must expire too, so nothing else
// inside the tree may hold a strong reference to it.
TEST(Tree, TreeLivesAsLongAsItsRoot) {
    auto root = toy_root();
    root->InjectHelpCommand();
    Args words{"show", "card"};
    std::weak_ptr<Command> leaf = root->Find(words);
    ASSERT_FALSE(leaf.expired());
    root.reset();
    EXPECT_TRUE(leaf.expired());
}

// Converted through Convert, which sets talkback to the new node. Its members cover each flag type
// with and without a default, plus hidden and persistent flags.
struct AllForms {
    Cobalt::Talkback talkback;
    bool b;
    bool hidden_b;
    unsigned int u_default_zero;
    unsigned int u_unset;
    unsigned int u_given;
    int i_unset;
    int i_given;
    unsigned long ul;
    std::string s;
    std::string persistent_s;

    // Convert takes the node's use and description from this constant.
    static constexpr Cobalt::CommandInfo info{.use = "forms", .description = "Every registration form"};

    // Called during conversion; each AddFlag writes its default into the member at once, and call
    // order becomes the order of flags_.
    void RegisterFlags() {
        Command::AddFlag(this, &b, "b", {.usage = "bool"});
        Command::AddFlag(this, &hidden_b, "hb", {.usage = "hidden bool", .hidden = true});
        Command::AddFlag(this, &u_default_zero, "u0", {.usage = "unsigned"});
        Command::AddFlag(this, &u_unset, "uu",
                         {.usage = "unsigned, hidden", .value_name = "N", .default_value = ~0u, .hidden = true});
        Command::AddFlag(this, &u_given, "ug",
                         {.usage = "unsigned with default", .value_name = "N", .default_value = 35});
        Command::AddFlag(this, &i_unset, "iu", {.usage = "int"});
        Command::AddFlag(this, &i_given, "ig", {.usage = "int with default", .value_name = "N", .default_value = 7});
        Command::AddFlag(this, &ul, "ul", {.usage = "unsigned long", .value_name = "N", .default_value = ~0ul});
        Command::AddFlag(this, &s, "s", {.usage = "string", .default_value = "text"});
        Command::AddPersistentFlag(this, &persistent_s, "ps", {.usage = "persistent string"});
    }
};

// Without a default, an unsigned flag starts at 0 but an int flag starts at -1. A flag without
// value_name is shown as "ARG", and the persistent flag goes only to persistent_flags_.
TEST(Flags, RegistrationStoresDefaultsAtOnce) {
    auto n = Convert<AllForms>{}();
    // command_object_ holds the registered object without its type, so the test casts it back.
    auto* o = static_cast<AllForms*>(n->command_object_.get());
    EXPECT_EQ(o->talkback, n.get());
    EXPECT_FALSE(o->b);
    EXPECT_EQ(o->u_default_zero, 0u);
    EXPECT_EQ(o->u_unset, 4294967295u);
    EXPECT_EQ(o->u_given, 35u);
    EXPECT_EQ(o->i_unset, -1);
    EXPECT_EQ(o->i_given, 7);
    EXPECT_EQ(o->ul, ~0ul);
    EXPECT_EQ(o->s, "text");
    EXPECT_EQ(names(n->flags_), (std::vector<std::string>{"b", "hb", "u0", "uu", "ug", "iu", "ig", "ul", "s"}));
    EXPECT_EQ(names(n->persistent_flags_), (std::vector<std::string>{"ps"}));
    std::vector<bool> hidden;
    for (const auto& f : n->flags_) {
        hidden.push_back(f->hidden_);
    }
    // Hidden flags stay in flags_ in their registration slot and only carry the mark.
    EXPECT_EQ(hidden, (std::vector<bool>{false, true, false, true, false, false, false, false, false}));
    EXPECT_EQ(n->flags_[3]->value_name_, "N");
    EXPECT_EQ(n->flags_[0]->value_name_, "ARG");
}

// A failed conversion throws and leaves the target unchanged, which is why each target starts at
// 77.
TEST(Flags, Converters) {
    using Cobalt::detail::TypeToEnum;
    struct {
        std::string text;
        bool ok;
        unsigned long value;
    } unsigned_cases[] = {
        {"0x1F", true, 31}, {"31", true, 31}, {"010", true, 10}, {"-1", false, 0}, {" -5", false, 0}, {"x", false, 0},
    };
    for (const auto& c : unsigned_cases) {
        unsigned int u = 77;
        unsigned long ul = 77;
        if (c.ok) {
            TypeToEnum<unsigned int>::Convert(u, c.text);
            TypeToEnum<unsigned long>::Convert(ul, c.text);
            EXPECT_EQ(u, c.value) << c.text;
            EXPECT_EQ(ul, c.value) << c.text;
        } else {
            EXPECT_ANY_THROW(TypeToEnum<unsigned int>::Convert(u, c.text)) << c.text;
            EXPECT_ANY_THROW(TypeToEnum<unsigned long>::Convert(ul, c.text)) << c.text;
            EXPECT_EQ(u, 77u) << c.text;
            EXPECT_EQ(ul, 77u) << c.text;
        }
    }
    // 0x100000001 is 2^32 + 1; stored into a 32-bit unsigned int only the low word survives,
    // giving 1.
    unsigned int truncated = 0;
    TypeToEnum<unsigned int>::Convert(truncated, "0x100000001");
    EXPECT_EQ(truncated, 1u);

    // Signed conversion accepts a minus sign but not hex, and the failed "0x10" keeps the earlier
    // -5.
    int i = 77;
    TypeToEnum<int>::Convert(i, "-5");
    EXPECT_EQ(i, -5);
    EXPECT_ANY_THROW(TypeToEnum<int>::Convert(i, "0x10"));
    EXPECT_EQ(i, -5);

    // Only the exact text "true" sets a bool; "TRUE", "1", "false" and the empty text all clear
    // it.
    for (const char* text : {"TRUE", "1", "false", ""}) {
        bool b = true;
        TypeToEnum<bool>::Convert(b, text);
        EXPECT_FALSE(b) << text;
    }
    bool b = false;
    TypeToEnum<bool>::Convert(b, "true");
    EXPECT_TRUE(b);
}

// root (persistent port) > verb (persistent card, port) > leaf (own card,
// json) > below: what each node accepts and lists.
struct Inherit {
    Node root = node("tarvok"), verb = node("show"), leaf = node("card"), below = node("device");
    std::string root_port, verb_card, verb_port, leaf_card;
    bool json = false;

    // Root and verb both bind a persistent "port", and verb's persistent "card" collides with
    // leaf's own "card", so each depth shows which binding wins.
    Inherit() {
        Command::BindFlag(root->persistent_flags_, &root_port, "port", {.shorthand = "p", .usage = "root port"});
        Command::BindFlag(verb->persistent_flags_, &verb_card, "card", {.shorthand = "c", .usage = "verb card"});
        Command::BindFlag(verb->persistent_flags_, &verb_port, "port", {.shorthand = "p", .usage = "verb port"});
        Command::BindFlag(leaf->flags_, &leaf_card, "card", {.shorthand = "c", .usage = "leaf card"});
        Command::BindFlag(leaf->flags_, &json, "json", {.shorthand = "j", .usage = "json"});
        root->AddCommand(verb);
        verb->AddCommand(leaf);
        leaf->AddCommand(below);
    }
};

// The leaf lists its own flags first, then inherited persistent ones it does not already have. Its
// own card hides verb's card, and the nearer verb port hides root's port.
TEST(Flags, InheritedFlagsAndShadowing) {
    Inherit t;
    FlagList leaf_flags = t.leaf->AllFlags();
    EXPECT_EQ(names(leaf_flags), (std::vector<std::string>{"card", "json", "port"}));
    EXPECT_EQ(leaf_flags[0]->usage_, "leaf card");
    EXPECT_EQ(leaf_flags[2]->usage_, "verb port");
    // The merge is kept: the leaf's persistent list now lists both inherited flags.
    EXPECT_EQ(names(t.leaf->persistent_flags_), (std::vector<std::string>{"card", "port"}));
    // A second merge adds nothing, so the persistent list holds no duplicates.
    t.leaf->AllFlags();
    EXPECT_EQ(t.leaf->persistent_flags_.size(), 2u);

    // Below has no flags of its own and inherits only persistent ones: verb's card and port, not
    // leaf's own card and json.
    FlagList below_flags = t.below->AllFlags();
    EXPECT_EQ(names(below_flags), (std::vector<std::string>{"card", "port"}));
    EXPECT_EQ(below_flags[0]->usage_, "verb card");

    // A shorthand selects the first flag that carries it: the leaf's own card.
    Command::ParseFlags(leaf_flags, {{"-c", "x"}, {"--port", "7"}});
    // The long name --port lands in verb's binding, the one the merged list kept, and root's
    // string stays empty.
    EXPECT_EQ(t.leaf_card, "x");
    EXPECT_EQ(t.verb_card, "");
    EXPECT_EQ(t.verb_port, "7");
    EXPECT_EQ(t.root_port, "");
}

// A converted object with a persistent card whose member default is "default", used to look flags
// up by name.
struct Lookup {
    Cobalt::Talkback talkback;
    std::string card;
    bool json;
    static constexpr Cobalt::CommandInfo info{.use = "lookup", .description = "Flag lookup"};
    void RegisterFlags() {
        Command::AddPersistentFlag(this, &card, "card",
                                   {.shorthand = "c", .usage = "card", .default_value = "default"});
        Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "json"});
    }
};

// FlagValue and FlagBool find the flag through the object's talkback and report the parsed text,
// not the member's value.
TEST(Flags, ValueByName) {
    auto n = Convert<Lookup>{}();
    auto* o = static_cast<Lookup*>(n->command_object_.get());
    // Not given: the text is empty whatever the member's default.
    EXPECT_EQ(Cobalt::detail::FlagValue(o, "card"), "");
    EXPECT_FALSE(Cobalt::detail::FlagBool(o, "json"));
    // ParseFlags takes the list to match against and pairs of flag and value; a short form and a
    // long form both resolve.
    Command::ParseFlags(n->AllFlags(), {{"--card", "a,b"}, {"-j", "true"}});
    EXPECT_EQ(Cobalt::detail::FlagValue(o, "card"), "a,b");
    EXPECT_TRUE(Cobalt::detail::FlagBool(o, "json"));

    // An unknown name throws UnknownFlagException with the message checked below.
    try {
        Cobalt::detail::FlagValue(o, "bdf");
        ADD_FAILURE() << "no exception";
    } catch (const Cobalt::UnknownFlagException& e) {
        EXPECT_STREQ(e.what(), "Error : Unknown flag");
    }
    // Never converted, so its talkback was never set and the lookup throws before searching for
    // any flag.
    Lookup orphan{};
    try {
        Cobalt::detail::FlagValue(&orphan, "card");
        ADD_FAILURE() << "no exception";
    } catch (const Cobalt::TalkbackNotFoundException& e) {
        EXPECT_STREQ(e.what(), "Error : The talkback pointer was not set");
    }
}

// Commas split the text, one trailing empty item is dropped ("a," gives one item, "a,," gives
// two), and empty text gives none. kDrop trims blanks around each item, so "  " gives nothing
// while " , " still gives one empty item.
TEST(Flags, SplitList) {
    using Cobalt::ListBlanks;
    using Cobalt::detail::SplitList;
    using Items = std::vector<std::string>;
    struct {
        const char* text;
        ListBlanks blanks;
        Items items;
    } cases[] = {
        {"", ListBlanks::kKeep, {}},
        {"a", ListBlanks::kKeep, {"a"}},
        {"a,b", ListBlanks::kKeep, {"a", "b"}},
        {"a,", ListBlanks::kKeep, {"a"}},
        {",", ListBlanks::kKeep, {""}},
        {",a", ListBlanks::kKeep, {"", "a"}},
        {"a,,b", ListBlanks::kKeep, {"a", "", "b"}},
        {"a,,", ListBlanks::kKeep, {"a", ""}},
        {" a , b", ListBlanks::kKeep, {" a ", " b"}},
        {" a , b", ListBlanks::kDrop, {"a", "b"}},
        {" , ", ListBlanks::kDrop, {""}},
        {"  ", ListBlanks::kDrop, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitList(c.text, c.blanks), c.items) << '"' << c.text << '"';
    }
}

TEST(Hooks, RunRootFirstThenBackUp) {
    std::vector<std::string> calls;
    // record builds a hook that logs its label; the label is captured by copy and the log by
    // reference.
    auto record = [&calls](std::string what) { return [&calls, what](const Args&) { calls.push_back(what); }; };
    auto root = node("tarvok"), mid = node("mid"), leaf = node("leaf");
    for (const auto& n : {root, mid, leaf}) {
        n->persistent_pre_run_hook_ = record(n->Name() + " persistent pre");
        n->persistent_post_run_hook_ = record(n->Name() + " persistent post");
    }
    mid->pre_run_hook_ = record("mid pre");  // not on the path's target: never called
    leaf->pre_run_hook_ = record("leaf pre");
    leaf->post_run_hook_ = record("leaf post");
    // The run hook's return value becomes Execute's result: 7 here.
    leaf->run_hook_ = [&calls](const Args&) {
        calls.push_back("leaf run");
        return 7;
    };
    root->AddCommand(mid);
    mid->AddCommand(leaf);

    // Persistent pre hooks run from the root down, then the target's own pre, run and post hooks,
    // then persistent post hooks back up to the root.
    EXPECT_EQ(leaf->Execute({"mid", "leaf"}), 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"tarvok persistent pre", "mid persistent pre", "leaf persistent pre",
                                               "leaf pre", "leaf run", "leaf post", "leaf persistent post",
                                               "mid persistent post", "tarvok persistent post"}));

    // A hook that finds the node not runnable ends the chain with the usage.
    calls.clear();
    std::ostringstream out;
    // Redirects the leaf's output so the usage text printed on failure can be compared.
    leaf->out_ = &out;
    leaf->pre_run_hook_ = [&](const Args& args) { Cobalt::detail::ThrowNotRunnable(*leaf); };
    // Execute returns -1, no run or post hook follows, and the usage has only its first line,
    // because the leaf has no flags or children.
    EXPECT_EQ(root->Execute({"mid", "leaf"}), -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"tarvok persistent pre", "mid persistent pre", "leaf persistent pre"}));
    EXPECT_EQ(out.str(), "Usage:\n  tarvok mid leaf\n");
}

// Usage pads each entry's left part to 72 characters, the two-space indent included ("  child"
// plus 65 blanks). A left part that already fills or passes that width gets the description with
// no blank. Deprecated and hidden children and hidden flags are left out. topic, having no run
// hook, is listed under help topics by its full path, and cmd's own long text is not printed.
TEST(Usage, SectionsAndPadding) {
    auto root = node("tarvok"), cmd = node("cmd <name>");
    cmd->long_ = "A command";
    // Aliases are printed after the node's own name, which is the first word of its use.
    cmd->aliases_ = {"c", "command"};
    cmd->example_ = "tarvok cmd x";
    auto topic = node("topic", false);
    topic->short_ = "About topics";
    topic->AddCommand(node("sub", false));
    auto old = node("old");
    old->deprecated_ = "gone";
    auto hidden = node("secret");
    hidden->hidden_ = true;
    auto child = node("child");
    child->long_ = "A child";
    for (auto& c : {topic, old, hidden, child}) {
        cmd->AddCommand(c);
    }
    root->AddCommand(cmd);

    bool b = false;
    std::string s;
    const std::string name68(68, 'n');  // "--" + 68 = exactly the column
    // A bool flag shows no value name, so its left part is just "--" and the name.
    Command::BindFlag(cmd->flags_, &b, name68, {.usage = "at the column"});
    Command::BindFlag(cmd->flags_, &s, "long",
                      {.shorthand = "l", .usage = "past the column", .value_name = std::string(70, 'v')});
    Command::BindFlag(cmd->flags_, &s, "quiet", {.shorthand = "q", .usage = "hidden", .hidden = true});
    Command::BindFlag(cmd->flags_, &b, "x", {.usage = "one blank short of the column"});

    std::ostringstream out;
    cmd->out_ = &out;
    cmd->Usage();
    const std::string expected =
        "Usage:\n"
        "  tarvok cmd <name> [flags]\n"
        "  tarvok cmd [command]\n"
        "\nAliases:\n  cmd\n  c\n  command\n"
        "\nExample:\n  tarvok cmd x\n"
        "\nAvailable commands:\n"
        "  child" +
        std::string(65, ' ') +
        "A child\n"
        "\nFlags:\n"
        "  --" +
        name68 +
        "at the column\n"
        "  --long, -l <" +
        std::string(70, 'v') +
        ">past the column\n"
        "  --x" +
        std::string(67, ' ') +
        "one blank short of the column\n"
        "\nAdditional help topics:\n"
        "  tarvok cmd topic" +
        std::string(54, ' ') +
        "About topics\n"
        "\nUse \"tarvok cmd [command] --help\" for more information about a command.\n";
    // The usage line keeps "<name>" from the use text and ends in "[flags]" because cmd has flags;
    // the "[command]" line appears because it has children.
    EXPECT_EQ(out.str(), expected);
}

}  // namespace
