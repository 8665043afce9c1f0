// The toy tree. Each class is written the way a real command file writes
// its command: members (talkback first), texts, RegisterFlags,
// CreateChildren, Run. Runs print their flag values so that tests can see
// what the parser stored.
#include "tests/cli/toy_tree.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

// ShowCardCommand and RecoverCardCommand both register a bdf flag with kBdfUsage and kBdfValue, so
// editing either BDF text changes the help of both commands at once.
constexpr const char* kCardUsage = "Specify NIC UUIDs as comma separated list";
constexpr const char* kCardValue = "card-uuid1, card-uuid2, ...";
constexpr const char* kBdfUsage = "Specify NIC PCIe BDFs as comma separated list";
constexpr const char* kBdfValue = "card-bdf1, card-bdf2, ...";

// Registers two flags through AddPersistentFlag and five through AddFlag, bound to string, bool,
// int, unsigned int and unsigned long members, so one command covers every member type the toy
// parses.
class ShowCardCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;
    bool json;
    bool verbose;
    int count;
    unsigned int delay;
    unsigned long addr;

    // The same use string "card" is given to RecoverCardCommand, so the two card commands differ
    // only in the parent that adds them.
    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Show NIC/card information"};

    void RegisterFlags() {
        // Both persistent flags here carry a shorthand and a value_name; RecoverCardCommand
        // registers bdf with the same "b" shorthand.
        Command::AddPersistentFlag(this, &card, "card",
                                   {.shorthand = "c", .usage = kCardUsage, .value_name = kCardValue});
        Command::AddPersistentFlag(this, &bdf, "bdf", {.shorthand = "b", .usage = kBdfUsage, .value_name = kBdfValue});
        Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show in json format"});
        Command::AddFlag(this, &verbose, "verbose", {.shorthand = "v", .usage = "Show more"});
        // count is the one flag here with neither a shorthand nor a value_name, unlike delay and
        // addr, which name their value.
        Command::AddFlag(this, &count, "count", {.usage = "Number of entries"});
        Command::AddFlag(this, &delay, "delay", {.usage = "Delay before the command", .value_name = "seconds"});
        Command::AddFlag(this, &addr, "addr", {.usage = "Start address", .value_name = "address"});
    }

    int Run(const std::vector<std::string>& args) {
        // The format specifiers must follow the member types: bool and int print with %d because
        // bool promotes to int, unsigned int with %u and unsigned long with %lu, so changing a
        // member's type means changing its specifier too.
        printf("card=%s bdf=%s json=%d verbose=%d count=%d delay=%u addr=%lu\n", card.c_str(), bdf.c_str(), json,
               verbose, count, delay, addr);
        return 0;
    }
};

class ShowFirmwareCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "firmware", .description = "Show firmware"};

    // Hidden returning true appears on four toy classes: this one, DebugRulesCommand,
    // DebugThrowCommand and DebugScanCommand; every other class defines no Hidden.
    bool Hidden() { return true; }
    int Run(const std::vector<std::string>& args) {
        printf("firmware\n");
        return 0;
    }
};

class ShowLegacyCommand {
public:
    Cobalt::Talkback talkback;

    // The deprecated text sits in info beside use and description; the class registers no flags
    // and has no children.
    static constexpr Cobalt::CommandInfo info{
        .use = "legacy", .description = "Show legacy information", .deprecated = "use show card"};

    int Run(const std::vector<std::string>& args) {
        printf("legacy\n");
        return 0;
    }
};

class ShowSecretCommand {
public:
    Cobalt::Talkback talkback;
    std::string token;

    static constexpr Cobalt::CommandInfo info{.use = "secret", .description = "Show secret things"};

    void RegisterFlags() {
        // token is the one flag in the toy registered with .hidden set, while its command itself
        // defines no Hidden.
        Command::AddFlag(this, &token, "token",
                         {.shorthand = "t", .usage = "Access token", .value_name = "token", .hidden = true});
    }
    int Run(const std::vector<std::string>& args) {
        printf("token=%s\n", token.c_str());
        return 0;
    }
};

class ShowCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "show", .description = "Show commands"};

    // Children are added in this order: secret with a hidden flag, legacy with deprecated text,
    // firmware with Hidden, then the plain card command.
    void CreateChildren(std::shared_ptr<Command> node) {
        node->AddCommand(Convert<ShowSecretCommand>{}());
        node->AddCommand(Convert<ShowLegacyCommand>{}());
        node->AddCommand(Convert<ShowFirmwareCommand>{}());
        node->AddCommand(Convert<ShowCardCommand>{}());
    }
};

class RecoverCardCommand {
public:
    Cobalt::Talkback talkback;
    bool all;
    std::string bdf;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Recover the card"};

    void RegisterFlags() {
        // bdf is persistent here as on show card, but all is a plain flag, so only bdf is
        // registered through AddPersistentFlag on this node.
        Command::AddPersistentFlag(this, &bdf, "bdf", {.shorthand = "b", .usage = kBdfUsage, .value_name = kBdfValue});
        Command::AddFlag(this, &all, "all", {.usage = "Recover all cards"});
    }
    int Run(const std::vector<std::string>& args) {
        printf("recover card all=%d bdf=%s\n", all, bdf.c_str());
        return 0;
    }
};

class RecoverCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "recover", .description = "Recovery commands"};

    // recover adds a single child, the card command that shares its use string with show card.
    void CreateChildren(std::shared_ptr<Command> node) { node->AddCommand(Convert<RecoverCardCommand>{}()); }
};

// Every kind of flag rule, in one table; Run prints which flags were given.
constexpr std::string_view k_name_all[] = {"name", "all"};
constexpr std::string_view k_modes[] = {"fast", "slow"};
constexpr std::string_view k_colours[] = {"red", "green", "none"};

// Handed to AddFlagRules by DebugRulesCommand::RegisterFlags; messages carry brace placeholders
// such as {value}, {item}, {min} and {max}, and the items rule chains Items, NotDigits and
// NotNumber with a separate message for each.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Exclusive("name", "all", "ERROR - name and all\n"),
    Cobalt::Refused("card", "ERROR - card with all\n").When("all").Help(),
    Cobalt::OneRequired(k_name_all, "ERROR - name or all is mandatory\n"),
    Cobalt::Choice("mode", k_modes, "ERROR - bad mode {item}\n"),
    Cobalt::Range("size", 1, 100, "ERROR - size {value} not in {min}-{max}\n"),
    Cobalt::Range("level", 1, 110, "ERROR - level {value}\n"),
    Cobalt::Range("items", 0, 7, "ERROR - item value {value}\n")
        .Items()
        .NotDigits("ERROR - item {item} not digits\n")
        .NotNumber("ERROR - items {text} no number\n"),
    Cobalt::Choice("colours", k_colours, "ERROR - colour {item} of {text}\n").Items().FoldCase(),
    Cobalt::Required("bdf", "ERROR - bdf with card\n").When("card"),
};

// What Run checks itself, after what came before.
constexpr Cobalt::FlagRule k_late_rules[] = {
    Cobalt::Together("mode", "size", "ERROR - mode and size together\n"),
};

class DebugRulesCommand {
public:
    Cobalt::Talkback talkback;
    std::string name;
    bool all;
    std::string card;
    std::string bdf;
    std::string mode;
    unsigned int size;
    int level;
    std::string items;
    std::string colours;
    bool late;

    static constexpr Cobalt::CommandInfo info{.use = "rules", .description = "Check flag rules"};

    bool Hidden() { return true; }
    void RegisterFlags() {
        Command::AddFlag(this, &name, "name", {.usage = "Name"});
        Command::AddFlag(this, &all, "all", {.usage = "All"});
        Command::AddFlag(this, &card, "card", {.usage = "Card"});
        Command::AddFlag(this, &bdf, "bdf", {.usage = "BDF"});
        Command::AddFlag(this, &mode, "mode", {.usage = "Mode"});
        // size and level are the two Range-checked numbers and the only flags in the toy given an
        // .unset value, each a different Unset.
        Command::AddFlag(this, &size, "size", {.usage = "Size", .unset = Cobalt::Unset::kDefault});
        Command::AddFlag(this, &level, "level", {.usage = "Level", .unset = Cobalt::Unset::kNegative});
        Command::AddFlag(this, &items, "items", {.usage = "Items"});
        Command::AddFlag(this, &colours, "colours", {.usage = "Colours"});
        Command::AddFlag(this, &late, "late", {.usage = "Check the late rules"});
        Command::AddFlagRules(this, k_rules);
    }
    int Run(const std::vector<std::string>& args) {
        // With --late off the && skips CheckFlags entirely; a nonzero result makes Run return -1
        // before anything is printed, so a failing check shows no "given:" line.
        if (late && Cobalt::detail::CheckFlags(this, k_late_rules) != 0) {
            return -1;
        }
        std::string given;
        // Only six of the ten flags are reported; card, bdf, colours and late are never listed,
        // whether given or not.
        for (const char* flag : {"name", "all", "mode", "size", "level", "items"}) {
            if (Cobalt::detail::FlagGiven(this, flag)) {
                given += std::string(" ") + flag;
            }
        }
        // size and level are printed even when not given, so the output shows whatever value they
        // hold in that case.
        printf("given:%s size=%u level=%d\n", given.c_str(), size, level);
        return 0;
    }
};

// A rule naming a flag the node does not have.
constexpr Cobalt::FlagRule k_stray_rules[] = {Cobalt::Required("no-such-flag", "ERROR - never\n")};

// Lets a test make a command fail the way a careless Run can.
class DebugThrowCommand {
public:
    Cobalt::Talkback talkback;
    std::string what;

    static constexpr Cobalt::CommandInfo info{.use = "throw", .description = "Throw from Run"};

    bool Hidden() { return true; }
    void RegisterFlags() { Command::AddFlag(this, &what, "what", {.usage = "What to throw"}); }
    // --what picks the failure: "runtime" throws std::runtime_error, "flag" asks FlagValue for a
    // flag this node lacks, "other" throws the int 42, "rule" returns CheckFlags over
    // k_stray_rules, and any other value returns 0.
    int Run(const std::vector<std::string>& args) {
        if (what == "runtime") {
            throw std::runtime_error("boom");
        }
        if (what == "flag") {
            Cobalt::detail::FlagValue(this, "no-such-flag");
        }
        if (what == "other") {
            throw 42;
        }
        if (what == "rule") {
            return Cobalt::detail::CheckFlags(this, k_stray_rules);
        }
        return 0;
    }
};

// The rules of lists, warnings, predicates and groups, and a flag bound
// from the node above.
constexpr std::string_view k_scan_states[] = {"up", "down"};
constexpr std::string_view k_card_bdf[] = {"card", "bdf"};
// Used by the Valid rule on name: "ab" passes since 2 % 2 is 0, while "abc" gives 1 and fails with
// the odd name message.
bool even_length(std::string_view text) { return text.size() % 2 == 0; }
// The array is nested as one argument of Rules below, beside single rules, and its Refused rule
// names both card and bdf through k_card_bdf.
constexpr Cobalt::FlagRule k_scan_names[] = {
    Cobalt::Refused(k_card_bdf, "ERROR - card or bdf with name\n").When("name"),
    Cobalt::Valid("name", even_length, "ERROR - odd name {text}\n"),
};
// Rules joins single rules and the k_scan_names array into one set; the first Refused and the
// levels Range both end in Warn, the first also in Stdout, and the state Choice splits its items
// with kDropSpace and kStrict.
constexpr auto k_scan_rules = Cobalt::Rules(
    Cobalt::Refused(k_card_bdf, "WARN - card and bdf ignored\n").Warn().Stdout(), k_scan_names,
    // No node of the toy has --list: the rule never applies.
    Cobalt::Required("name", "ERROR - name with list\n").When("list"),
    Cobalt::Choice("state", k_scan_states, "ERROR - state {item}\n")
        .Items(Cobalt::ListBlanks::kDropSpace, Cobalt::ListSplit::kStrict),
    Cobalt::Range("levels", 0, 2, "ERROR - level {value}\n")
        .Items()
        .Decimal()
        .NotNumber("ERROR - levels {text} no number\n")
        .Warn());

class DebugScanRunCommand {
public:
    Cobalt::Talkback talkback;
    std::string name;
    std::string card;
    std::string bdf;
    std::string levels;
    // Bound by AddInheritedFlag to the "state" flag that DebugScanCommand registers as persistent,
    // with "unset" passed as the last argument; Run prints only this member.
    std::string state;  // scan's

    static constexpr Cobalt::CommandInfo info{.use = "run", .description = "Run a scan"};

    void RegisterFlags() {
        Command::AddFlag(this, &name, "name", {.usage = "Name"});
        Command::AddFlag(this, &card, "card", {.usage = "Card"});
        Command::AddFlag(this, &bdf, "bdf", {.usage = "BDF"});
        Command::AddFlag(this, &levels, "levels", {.usage = "Levels"});
        // The name "state" here has to match the one in DebugScanCommand::RegisterFlags, since
        // that is the flag this call binds to.
        Command::AddInheritedFlag(this, &state, "state", "unset");
        Command::AddFlagRules(this, k_scan_rules);
    }
    int Run(const std::vector<std::string>& args) {
        printf("scan state=%s\n", state.c_str());
        return 0;
    }
};

class DebugScanCommand {
public:
    Cobalt::Talkback talkback;
    std::string state;

    static constexpr Cobalt::CommandInfo info{.use = "scan", .description = "Scans"};

    // scan is hidden, yet its one child run defines no Hidden of its own.
    bool Hidden() { return true; }
    void RegisterFlags() { Command::AddPersistentFlag(this, &state, "state", {.usage = "States"}); }
    void CreateChildren(std::shared_ptr<Command> node) { node->AddCommand(Convert<DebugScanRunCommand>{}()); }
};

class DebugCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "debug", .description = "Debug commands"};

    // debug adds three children, throw, rules and scan, in that order; each of the three defines
    // Hidden returning true.
    void CreateChildren(std::shared_ptr<Command> node) {
        node->AddCommand(Convert<DebugThrowCommand>{}());
        node->AddCommand(Convert<DebugRulesCommand>{}());
        node->AddCommand(Convert<DebugScanCommand>{}());
    }
};

// Verbs that only group commands; the toy gives them no children.
class ResetCommand {
public:
    // Reset, Update and Clear hold only talkback and info: no flags, no children and no Run.
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "reset", .description = "Reset commands"};
};

class UpdateCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "update", .description = "Update commands"};
};

class ClearCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "clear", .description = "Clear commands"};
};

class RootCommand {
public:
    Cobalt::Talkback talkback;
    bool version;

    static constexpr Cobalt::CommandInfo info{.use = "tarvok", .description = "Command line interface"};

    void RegisterFlags() {
        // version is the only flag on the root, with shorthand "V".
        Command::AddFlag(this, &version, "version", {.shorthand = "V", .usage = "Show tarvok version"});
    }
    // The root adds its six verbs in this order; only show, recover and debug have CreateChildren
    // of their own.
    void CreateChildren(std::shared_ptr<Command> node) {
        node->AddCommand(Convert<ShowCommand>{}());
        node->AddCommand(Convert<ResetCommand>{}());
        node->AddCommand(Convert<RecoverCommand>{}());
        node->AddCommand(Convert<DebugCommand>{}());
        node->AddCommand(Convert<UpdateCommand>{}());
        node->AddCommand(Convert<ClearCommand>{}());
    }
    int Run(const std::vector<std::string>& args) {
        if (version) {
            printf("toy 1.0\n");
            return 0;
        }
        // This is the only place in the toy that calls through talkback; without --version Run
        // prints help through it and returns -1, and --version returns 0 first.
        talkback->Help();
        return -1;
    }
};

}  // namespace

// Each call runs Convert<RootCommand>{}() anew and returns its result; toy_main.cpp calls this and
// passes argv without the program name to Execute.
std::shared_ptr<Command> toy_root() { return Convert<RootCommand>{}(); }
