// Cobalt: the command tree every tarvok command hangs on.
//
// A command is a plain class (no base, no virtual functions). The factory
// Cobalt::detail::Convert<X> turns it into a node of the tree:
//
//   using Cobalt::detail::Command;
//
//   class RecoverCardCommand {
//   public:
//       Cobalt::Talkback talkback;  // first member: the node built from this object
//       bool all;
//       std::string bdf;
//
//       static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Recover the card"};
//
//       void RegisterFlags() {
//           Command::AddPersistentFlag(this, &bdf, "bdf",
//                                      {.shorthand = "b", .usage = "Specify NIC PCIe BDFs as comma separated list",
//                                       .value_name = "card-bdf1, card-bdf2, ..."});
//           Command::AddFlag(this, &all, "all", {.usage = "Recover all cards"});
//       }
//       int Run(const std::vector<std::string>& args);  // 0 or -1; flags are in the members by now
//   };
//
//   class RecoverCommand {  // no Run: a group node
//   public:
//       Cobalt::Talkback talkback;
//       static constexpr Cobalt::CommandInfo info{.use = "recover", .description = "Recovery commands"};
//       void CreateChildren(std::shared_ptr<Command> node) {
//           node->AddCommand(Cobalt::detail::Convert<RecoverCardCommand>{}());
//       }
//   };
//
//   std::shared_ptr<Command> recover = Cobalt::detail::Convert<RecoverCommand>{}();
//
// Flags are read in Run through the members (an inherited one through a
// member bound with AddInheritedFlag, below); FlagValue(this, "card") reads
// one by name, inherited ones included, for the kit that serves every
// command (the card selection), and FlagGiven(this, "size") tells whether
// the command line gave it (a default needs no value of its own to mean "not
// given"). talkback->Help() prints the node's help.
// tests/cli/toy_tree.cpp is a complete small tree.
//
// What the command line must satisfy is declared beside the flags as a table
// of rules, each with its message, checked in table order after the flags
// are parsed and before Run; the first rule broken writes its message to
// standard error (and the node's help after it when the rule says so) and
// the command ends with -1:
//
//   constexpr std::string_view k_images[] = {"fw-a", "fw-b", "fw-gold"};
//   constexpr std::string_view k_views[] = {"running", "all", "detail"};
//   constexpr Cobalt::FlagRule k_rules[] = {
//       Cobalt::Required("image", "ERROR - \"--image\" flag is required\n").Help(),
//       Cobalt::OneRequired("card", "bdf", "ERROR - \"--card\" or \"--bdf\" is mandatory\n"),
//       Cobalt::Exclusive(k_views, "ERROR - Specify only one of \"--running\", \"--all\" or \"--detail\"\n").Help(),
//       Cobalt::Choice("next-boot-image", k_images,
//                      "ERROR - \"next-boot-image\" must be one of \"fw-a\", \"fw-b\" or \"fw-gold\"\n").Help(),
//       Cobalt::Range("lif-hw-id", 0, 65535, "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is {max}\n"),
//       Cobalt::Range("pcp", 0, 7, "ERROR - Invalid PCP value {value} specified\n").Items()
//           .NotDigits("ERROR - Invalid PCP {item} specified, non-numeric character detected\n"),
//       Cobalt::Required("pf-statistics", "ERROR - ...\n").When("ingress"),
//   };
//   void RegisterFlags() {
//       ...the flags...
//       Command::AddFlagRules(this, k_rules);
//   }
//
// A flag counts as given when the command line gave it a value: an empty
// text does not count, nor a number its registration marks as unset
// (FlagOptions::unset: the "leave it as it is" value of a request, say).
// Required, Refused, When and the groups ask only that; Range and Choice
// look at the value of a flag that was given. Range reads a number flag's
// member, or the items of a text read as "%u" reads them. Messages may name
// {text} (the flag's whole text), {item} (the list item checked), {value}
// (the number checked), {min} and {max}; the rest is written as it stands.
// Checks that must come later (after another check of Run, or after card
// selection) are a second table that Run hands to CheckFlags(this, rules)
// where they belong; Rules(...) joins rules and tables into one table (a
// table several commands share, with each command's own rules around it).
// A list flag is a string flag; SplitList gives its items, and a rule with
// .Items() checks each of them. A rule's message goes to standard error and
// ends the command; with .Warn() it is written and the checks go on, with
// .Stdout() it goes to standard output.
//
// A node below the one that registers a persistent flag binds it to a member
// of its own object with AddInheritedFlag(this, &member, "name"): the member
// gets the flag's value before the rules are checked, as an own flag does.
//
// Every method is optional: a class without Run is a group node (naming it
// prints its usage and fails), Hidden() keeps a node out of its parent's
// listing, CreateChildren/CreateAnchorChildren may return the node to attach
// in place of the one they were given. The object is zeroed before
// RegisterFlags runs, and each registration stores its default at once.
//
// Ownership runs one way, root to leaves: a node owns its children, its flags
// and its command object; parent links and talkbacks do not own. The tree
// therefore lives exactly as long as whoever holds the root.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Cobalt {

// The framework's own failures. Their texts are complete messages ("Error : ...").
class UnknownFlagException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TalkbackNotFoundException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NotRunnableException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
class Command;
}

// Link from a command object back to its node. The node owns the object, so
// the link must not own the node.
using Talkback = detail::Command*;

// Texts of a command class's node. `description` is what the parent lists
// beside the name under "Available commands:" and what help prints; `summary`
// is printed before it and titles an entry under "Additional help topics:".
struct CommandInfo {
    std::string_view use;  // command word, optionally followed by a blank and an argument hint
    std::string_view description;
    std::string_view summary = {};
    std::string_view example = {};
    std::string_view deprecated = {};  // not empty: the node is neither routed, suggested nor listed
};

// How a list's text splits into items: at every ',', a ',' at the very end
// adding no item and two in a row an empty one; with kDrop every blank (' ')
// is removed first, with kDropSpace every white-space character.
enum class ListBlanks : uint8_t { kKeep, kDrop, kDropSpace };

// kLoose: as above, an empty text holding no item. kStrict: every ',' parts
// two items, so that a ',' at the very end adds an empty one and an empty
// text is one empty item.
enum class ListSplit : uint8_t { kLoose, kStrict };

// Values of a numeric flag that count as not given even when typed: where the
// default is the value a request carries for "leave it as it is".
enum class Unset : uint8_t {
    kNone,      // given is given
    kDefault,   // the default value
    kNegative,  // any negative value
};

// One check of the command line. Made with the functions below and declared
// in a table (see the head of this file); the table lives as long as the
// program, so the node keeps a view of it.
struct FlagRule {
    enum Kind : uint8_t { kRequired, kRefused, kRange, kChoice, kExclusive, kOneRequired, kTogether, kValid };

    Kind kind = kRequired;
    std::string_view flag = {};               // the flag checked; a group of two: its first member
    std::string_view other = {};              // a group of two: its second member
    std::span<const std::string_view> group = {};  // a larger group's members
    std::string_view message = {};
    std::string_view when = {};               // not empty: the rule applies only when this flag was given
                                              // (a flag the node lacks never is)
    std::span<const std::string_view> words = {};  // Choice: the texts accepted
    std::string_view not_digits = {};         // Range on text: an item with a character other than a digit
    std::string_view not_number = {};         // Range on text: an item that reads as no number (else message)
    bool (*valid)(std::string_view text) = nullptr;  // Valid: whether the text is good
    long long min = 0;
    unsigned long long max = ~0ull;
    bool help = false;       // the node's help follows the message
    bool help_blank = false; // a blank line on standard output before that help
    bool items = false;      // the text is a list: each item is checked
    ListBlanks blanks = ListBlanks::kKeep;
    ListSplit split = ListSplit::kLoose;
    bool fold_case = false;  // Choice: compared in lower case
    bool decimal = false;    // Range on text: numbers read as ItemDecimal reads them
    bool warn = false;       // the message is written and the checks go on
    bool to_stdout = false;  // the message goes to standard output

    constexpr FlagRule Help() const {
        FlagRule r = *this;
        r.help = true;
        return r;
    }
    // The node's help after a blank line on standard output.
    constexpr FlagRule BlankHelp() const {
        FlagRule r = Help();
        r.help_blank = true;
        return r;
    }
    constexpr FlagRule When(std::string_view given) const {
        FlagRule r = *this;
        r.when = given;
        return r;
    }
    constexpr FlagRule Items(ListBlanks list_blanks = ListBlanks::kKeep, ListSplit list_split = ListSplit::kLoose) const {
        FlagRule r = *this;
        r.items = true;
        r.blanks = list_blanks;
        r.split = list_split;
        return r;
    }
    // Range on text: each item is an unsigned decimal number of up to 64
    // bits (ItemDecimal), not one "%u" reads.
    constexpr FlagRule Decimal() const {
        FlagRule r = *this;
        r.decimal = true;
        return r;
    }
    // Broken, the rule writes its message and the checks go on; Range writes
    // it for every item out of range (an item that is no number still ends
    // the command with NotNumber's or NotDigits' message).
    constexpr FlagRule Warn() const {
        FlagRule r = *this;
        r.warn = true;
        return r;
    }
    constexpr FlagRule Stdout() const {
        FlagRule r = *this;
        r.to_stdout = true;
        return r;
    }
    constexpr FlagRule FoldCase() const {
        FlagRule r = *this;
        r.fold_case = true;
        return r;
    }
    constexpr FlagRule NotDigits(std::string_view text) const {
        FlagRule r = *this;
        r.not_digits = text;
        return r;
    }
    constexpr FlagRule NotNumber(std::string_view text) const {
        FlagRule r = *this;
        r.not_number = text;
        return r;
    }
};

// The flag must be given.
constexpr FlagRule Required(std::string_view flag, std::string_view message) {
    return {.kind = FlagRule::kRequired, .flag = flag, .message = message};
}
// The flag must not be given (usually .When another is).
constexpr FlagRule Refused(std::string_view flag, std::string_view message) {
    return {.kind = FlagRule::kRefused, .flag = flag, .message = message};
}
// None of the flags may be given.
constexpr FlagRule Refused(std::span<const std::string_view> flags, std::string_view message) {
    return {.kind = FlagRule::kRefused, .group = flags, .message = message};
}
// The flag's text, when given, passes valid.
constexpr FlagRule Valid(std::string_view flag, bool (*valid)(std::string_view text), std::string_view message) {
    return {.kind = FlagRule::kValid, .flag = flag, .message = message, .valid = valid};
}
// A number flag's value, or each number of a text (read as "%u" reads it),
// from min to max.
constexpr FlagRule Range(std::string_view flag, long long min, unsigned long long max, std::string_view message) {
    return {.kind = FlagRule::kRange, .flag = flag, .message = message, .min = min, .max = max};
}
// The text, or each item, is one of words.
constexpr FlagRule Choice(std::string_view flag, std::span<const std::string_view> words, std::string_view message) {
    return {.kind = FlagRule::kChoice, .flag = flag, .message = message, .words = words};
}
// At most one of the flags.
constexpr FlagRule Exclusive(std::string_view a, std::string_view b, std::string_view message) {
    return {.kind = FlagRule::kExclusive, .flag = a, .other = b, .message = message};
}
constexpr FlagRule Exclusive(std::span<const std::string_view> flags, std::string_view message) {
    return {.kind = FlagRule::kExclusive, .group = flags, .message = message};
}
// At least one of the flags.
constexpr FlagRule OneRequired(std::string_view a, std::string_view b, std::string_view message) {
    return {.kind = FlagRule::kOneRequired, .flag = a, .other = b, .message = message};
}
constexpr FlagRule OneRequired(std::span<const std::string_view> flags, std::string_view message) {
    return {.kind = FlagRule::kOneRequired, .group = flags, .message = message};
}
// All of the flags or none.
constexpr FlagRule Together(std::string_view a, std::string_view b, std::string_view message) {
    return {.kind = FlagRule::kTogether, .flag = a, .other = b, .message = message};
}
constexpr FlagRule Together(std::span<const std::string_view> flags, std::string_view message) {
    return {.kind = FlagRule::kTogether, .group = flags, .message = message};
}

namespace detail {

template <class T>
struct RuleCount;
template <>
struct RuleCount<FlagRule> {
    static constexpr size_t value = 1;
};
template <size_t N>
struct RuleCount<FlagRule[N]> {
    static constexpr size_t value = N;
};
template <size_t N>
struct RuleCount<std::array<FlagRule, N>> {
    static constexpr size_t value = N;
};

}  // namespace detail

// One table of the rules and tables given, in their order.
template <class... Parts>
constexpr auto Rules(const Parts&... parts) {
    std::array<FlagRule, (detail::RuleCount<Parts>::value + ...)> table{};
    size_t at = 0;
    const auto add = [&](const auto& part) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(part)>, FlagRule>) {
            table[at++] = part;
        } else {
            for (const FlagRule& rule : part) table[at++] = rule;
        }
    };
    (add(parts), ...);
    return table;
}

namespace detail {

using Args = std::vector<std::string>;
using Hook = std::function<void(const Args&)>;
using RunHook = std::function<int(const Args&)>;

// Value types of flags: the code decides how the parser checks a value text,
// Convert stores it into the bound member, kDefault is what the member holds
// until the command line gives the flag. Codes 2 and 3 are not used.
template <class T>
struct TypeToEnum;
template <>
struct TypeToEnum<bool> {
    static constexpr uint32_t value = 0;
    using Default = bool;
    static constexpr Default kDefault = false;
    static void Convert(bool& member, const std::string& text);
};
template <>
struct TypeToEnum<int> {
    static constexpr uint32_t value = 1;
    using Default = int;
    // The commands' int flags read -1 as "not given".
    static constexpr Default kDefault = -1;
    static void Convert(int& member, const std::string& text);
};
template <>
struct TypeToEnum<unsigned int> {
    static constexpr uint32_t value = 1;
    using Default = unsigned int;
    static constexpr Default kDefault = 0;
    static void Convert(unsigned int& member, const std::string& text);
};
template <>
struct TypeToEnum<std::string> {
    static constexpr uint32_t value = 4;
    using Default = std::string_view;
    static constexpr Default kDefault = {};
    static void Convert(std::string& member, const std::string& text);
};
template <>
struct TypeToEnum<unsigned long> {
    static constexpr uint32_t value = 5;
    using Default = unsigned long;
    static constexpr Default kDefault = 0;
    static void Convert(unsigned long& member, const std::string& text);
};

// What a flag registration names besides the member and the long name; an
// option not named keeps the default below.
//
//   Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show NIC time information in json format"});
//   Command::AddFlag(this, &quiet, "quiet", {.shorthand = "q", .usage = "Do not show progress", .hidden = true});
//   Command::AddFlag(this, &power, "power",
//                    {.shorthand = "p", .usage = "Input power threshold", .value_name = "WATTS", .default_value =
//                    ~0ul});
//   Command::AddPersistentFlag(this, &port, "port", {.shorthand = "p", .usage = "...", .value_name = "port-uuid1,
//   ..."});
template <class T>
struct FlagOptions {
    std::string_view shorthand = {};      // one letter without the dash; empty for none
    std::string_view usage = {};          // the text the usage lists beside the flag
    std::string_view value_name = "ARG";  // "<value_name>" in the usage; bool flags show none
    typename TypeToEnum<T>::Default default_value = TypeToEnum<T>::kDefault;  // stored at registration
    bool hidden = false;                  // accepted and read as usual, left out of the usage
    Unset unset = Unset::kNone;           // numbers only: values that count as not given
};

// A number flag's value, whatever its member type.
struct FlagNumber {
    bool negative = false;
    unsigned long long magnitude = 0;
};

// Stores a value text into the member a flag is bound to; reads a number
// member back.
struct Converter {
    void (*convert)(void* member, const std::string& text) = nullptr;
    void* member = nullptr;
    FlagNumber (*number)(const void* member) = nullptr;  // null for bool and string members
    void operator()(const std::string& text) const { convert(member, text); }
};

struct Flag {
    uint32_t type_ = 0;
    std::string shorthand_;  // one letter without the dash, or empty for none
    std::string name_;       // long name without the dashes; flags are looked up and merged by it
    std::string usage_;
    Converter converter_;
    std::string value_;  // text given on the command line; empty until then
    bool hidden_ = false;
    std::string value_name_;
    Unset unset_ = Unset::kNone;
    FlagNumber default_;  // a number flag's default
};

using FlagList = std::vector<std::shared_ptr<Flag>>;

// A node's children, sorted by name. A node may leave them unbuilt
// (Command::GrowLater) until the first time anything looks at them: a command
// line then builds only the nodes it reaches, and routing, usage, help and
// suggestions, which all look through here, see the same children as if the
// whole tree had been built at once.
class Children {
public:
    using List = std::vector<std::shared_ptr<Command>>;

    explicit Children(Command* owner) : owner_(owner) {}
    // Bound to its node for good.
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    // Builds the children first when they are still pending.
    const List& list() const;
    List::const_iterator begin() const { return list().begin(); }
    List::const_iterator end() const { return list().end(); }
    size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const std::shared_ptr<Command>& operator[](size_t i) const { return list()[i]; }
    const std::shared_ptr<Command>& front() const { return list().front(); }
    const std::shared_ptr<Command>& back() const { return list().back(); }
    // Whether the children are still to be built.
    bool pending() const;

private:
    friend class Command;
    Command* owner_;
    List list_;
};
// Flag word as typed ("--card", "-c") to its value text.
using FlagMap = std::map<std::string, std::string>;

// A command object as the flag operations see it: the node its talkback
// points to. Built implicitly from a pointer to any command object.
class CommandObject {
public:
    template <class X>
    requires std::is_same_v<decltype(X::talkback), Talkback> CommandObject(const X* object) : node_(object->talkback) {}
    // Throws TalkbackNotFoundException when the object has no node.
    Command& node() const;

private:
    Command* node_;
};

class Command : public std::enable_shared_from_this<Command> {
public:
    // The node's texts are views, not copies: of its class's constant info
    // (CommandInfo) or of literals. A text made at run time (the help node's)
    // lives in owned_text_.
    std::string_view use_;
    std::vector<std::string_view> aliases_;
    std::string_view short_;
    std::string_view long_;
    std::string_view example_;
    std::string_view deprecated_;
    std::string owned_text_;
    bool hidden_ = false;
    FlagList persistent_flags_;
    FlagList flags_;
    Hook persistent_pre_run_hook_;
    Hook pre_run_hook_;
    RunHook run_hook_;
    Hook post_run_hook_;
    Hook persistent_post_run_hook_;
    std::span<const FlagRule> flag_rules_;  // checked before the run hooks
    // Inherited flags bound to members of the command object (AddInheritedFlag).
    std::vector<std::pair<std::string_view, Converter>> inherited_;
    std::weak_ptr<Command> parent_;
    Children children_{this};
    std::ostream* out_;                               // where usage and help go; standard output
    std::unique_ptr<void, void (*)(void*)> command_object_{nullptr, nullptr};

    // Always created through std::make_shared: routing and AddCommand need
    // shared pointers to the node itself.
    Command();

    // Tree.
    std::string Name() const;
    std::string CommandPath() const;
    std::string UseLine() const;
    std::shared_ptr<Command> Root();
    void AddCommand(std::shared_ptr<Command> child);
    // Leaves the children to grow(*this, key), called once, the first time
    // they are looked at; grow adds them with AddCommand.
    using Grow = void (*)(Command& node, const void* key);
    void GrowLater(Grow grow, const void* key);
    // Follows the leading words of args down the eligible children and
    // removes the words it consumed.
    std::shared_ptr<Command> Find(Args& args);
    bool IsRunnable() const { return static_cast<bool>(run_hook_); }
    bool IsAvailable() const;
    bool IsAdditionalHelpTopic() const;

    // Flags. A registration takes the command object first and the member
    // second, stores the default into the member and registers on the
    // object's node: AddFlag an own flag, AddPersistentFlag one that every
    // node below accepts too; BindFlag registers on any list. The member's
    // type picks the value check (bool: set when given; unsigned: decimal, or
    // hexadecimal when the text contains "0x"; int: decimal only; string: as
    // typed), the options name the rest.
    static void CreateFlag(FlagList& list, uint32_t type, std::string_view name, std::string_view shorthand,
                           bool hidden, std::string_view usage, std::string_view value_name, Converter converter);
    template <class T>
    static void AddFlag(CommandObject object, T* member, std::string_view name,
                        const FlagOptions<std::type_identity_t<T>>& options);
    template <class T>
    static void AddPersistentFlag(CommandObject object, T* member, std::string_view name,
                                  const FlagOptions<std::type_identity_t<T>>& options);
    template <class T>
    static void BindFlag(FlagList& list, T* member, std::string_view name,
                         const FlagOptions<std::type_identity_t<T>>& options);
    // Binds the flag a node above registers as persistent to a member of the
    // object too: the member holds default_value (stored at once) until the
    // command line gives the flag, and then its value. The flag is looked for
    // when the command runs; a node without it is a mistake of the tree.
    template <class T>
    static void AddInheritedFlag(CommandObject object, T* member, std::string_view name,
                                 typename TypeToEnum<T>::Default default_value = TypeToEnum<T>::kDefault);
    // The inherited flags' values into their members.
    void BindInheritedFlags();

    // The rules checked after the flags are parsed and before Run, in
    // table order (see the head of this file).
    static void AddFlagRules(CommandObject object, std::span<const FlagRule> rules);
    // CheckFlags on this node.
    int CheckFlagRules(std::span<const FlagRule> rules);

    // The flags that apply to this node: its own, then the inherited
    // persistent ones whose long name it does not already have.
    FlagList AllFlags();
    // Adds the persistent flags of every ancestor to this node's persistent
    // list; a nearer one shadows a farther one of the same long name.
    void MergePersistentFlags();

    // Execution. Runs one command line (the program's arguments without the
    // program name) and returns the command's result: 0, or -1 after every
    // failure, which is reported here.
    int Execute(Args args);
    static void ParseFlags(const FlagList& flags, const FlagMap& flag_map);
    void InjectHelpCommand();

    // Output, to out_.
    void Usage();
    void Help();
    // out_, with the standard streams ready (see std_streams.cpp).
    std::ostream& Out();

    // Used by Convert: binds the run hook to X::Run, or to the not-runnable
    // failure for a class without one.
    void BindRun(int (*run)(void* object, const Args& args), void* object);
    void BindNotRunnable();
    // The node keeps views of info's texts, which must outlive it (a class's constant info).
    void SetTexts(const CommandInfo& info);

private:
    std::string UsageText();
    int RunHooks(const Args& args);
    void ReportUnknownArgument(const std::string& word);
    bool IsEligible() const { return deprecated_.empty() && IsAvailable(); }
    bool HasEligibleChild() const;
    Command* Parent() const { return parent_.lock().get(); }

    bool help_injected_ = false;
    friend class Children;
    void GrowChildren();
    Grow grow_ = nullptr;
    const void* grow_key_ = nullptr;
};

bool CommandNameLess(const std::shared_ptr<Command>& a, const std::shared_ptr<Command>& b);
bool NameEquals(const Flag& flag, std::string_view name);
FlagList::const_iterator FindByName(const FlagList& flags, std::string_view name);
// Value text of a flag of the object's node for this invocation: what the
// command line gave ("true" for a given boolean), empty when not given.
std::string FlagValue(CommandObject object, std::string_view name);
bool FlagBool(CommandObject object, std::string_view name);
// Whether the command line gave the flag a value: not an empty text, nor a
// number its registration counts as unset.
bool FlagGiven(CommandObject object, std::string_view name);
bool FlagIsGiven(const Flag& flag);
// Checks the rules in order against the object's node. 0, or -1 after the
// first broken rule's message on standard error (and the node's help when
// the rule asks for it).
int CheckFlags(CommandObject object, std::span<const FlagRule> rules);
// The items of a comma-separated list (ListBlanks, ListSplit).
std::vector<std::string> SplitList(std::string_view text, ListBlanks blanks = ListBlanks::kKeep,
                                   ListSplit split = ListSplit::kLoose);
// An item read as "%u" reads it: leading blanks skipped, text after the
// number ignored, a leading minus wrapping. False when it holds no number.
bool ItemNumber(const std::string& item, unsigned* value);
// An item read as an unsigned decimal number: blanks and tabs skipped, then
// a digit, text after the number ignored, at most all 64 bits set. False
// when no digit comes first.
bool ItemDecimal(const std::string& item, unsigned long long* value);
std::string FlagUsageLine(const Flag& flag);
[[noreturn]] void ThrowNotRunnable(const Command& node);

// The factory of command class X: a fully built node with its flags and
// its whole subtree.
template <class X>
struct Convert {
    std::shared_ptr<Command> operator()() const {
        static_assert(std::is_same_v<decltype(X::talkback), Talkback>, "a command class begins with Talkback talkback");
        static_assert(std::is_same_v<std::remove_cv_t<decltype(X::info)>, CommandInfo>,
                      "a command class declares static constexpr Cobalt::CommandInfo info");
        if constexpr (requires { &X::Run; }) {
            static_assert(
                requires(X & x, const Args& a) {
                    { x.Run(a) } -> std::same_as<int>;
                },
                "Run is int Run(const std::vector<std::string>&)");
        }

        auto node = std::make_shared<Command>();
        X* object = new X();
        node->command_object_ = std::unique_ptr<void, void (*)(void*)>(object, &DeleteObject);
        object->talkback = node.get();

        node->SetTexts(X::info);
        if constexpr (requires(X & x) { x.Hidden(); }) {
            node->hidden_ = object->Hidden();
        }
        if constexpr (requires(X & x) { x.RegisterFlags(); }) {
            object->RegisterFlags();
        }
        if constexpr (requires { &X::Run; }) {
            node->BindRun([](void* o, const Args& a) { return static_cast<X*>(o)->Run(a); }, object);
        } else {
            node->BindNotRunnable();
        }
        if constexpr (requires(X & x) { x.CreateChildren(node); }) {
            node = Anchor(node, [&] { return object->CreateChildren(node); });
        }
        if constexpr (requires(X & x) { x.CreateAnchorChildren(node); }) {
            node = Anchor(node, [&] { return object->CreateAnchorChildren(node); });
        }
        return node;
    }

private:
    static void DeleteObject(void* object) { delete static_cast<X*>(object); }

    // A children builder may hand back the node to attach in place of its own.
    template <class F>
    static std::shared_ptr<Command> Anchor(const std::shared_ptr<Command>& node, F build) {
        if constexpr (std::is_void_v<decltype(build())>) {
            build();
            return node;
        } else {
            std::shared_ptr<Command> anchored = build();
            return anchored ? anchored : node;
        }
    }
};

}  // namespace detail
}  // namespace Cobalt
