// Command lines run through the toy program: routing, flag parsing, help and
// errors, byte for byte on both streams, with the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cobalt.h"
#include "tests/support/run.h"

namespace {

// One listing line: the left part padded to column 70, then its text.
std::string row(const std::string& left, const std::string& text) {
    // Pads the left part to 70 characters, so the text starts 72 characters in, after the two
    // leading spaces. A left part of 70 characters or more gets no padding and runs straight into
    // its text. For example, "clear" (5 characters) gets 65 spaces.
    return "  " + left + std::string(left.size() < 70 ? 70 - left.size() : 0, ' ') + text + "\n";
}

// The root's usage, byte for byte, as printed after an error and for a bare group. The command
// rows are written alphabetically, so a change in the toy's order shows up as a mismatch.
const std::string kRootUsage =
    "Usage:\n"
    "  tarvok [flags]\n"
    "  tarvok [command]\n"
    "\nAvailable commands:\n" +
    row("clear", "Clear commands") + row("debug", "Debug commands") + row("recover", "Recovery commands") +
    row("reset", "Reset commands") + row("show", "Show commands") + row("update", "Update commands") + "\nFlags:\n" +
    row("--version, -V", "Show tarvok version") +
    "\nUse \"tarvok [command] --help\" for more information about a command.\n";
// Help puts the node's description and a blank line before the same usage text. The root with no
// words prints this help but exits with 255, while "help" and "-h" exit with 0.
const std::string kRootHelp = "Command line interface\n\n" + kRootUsage;

// The show group's usage lists only card and secret, although "show firmware" is routable (a
// hidden child) and "show legacy" exists (a deprecated child). Neither appears here.
const std::string kShowUsage =
    "Usage:\n"
    "  tarvok show [command]\n"
    "\nAvailable commands:\n" +
    row("card", "Show NIC/card information") + row("secret", "Show secret things") +
    "\nUse \"tarvok show [command] --help\" for more information about a command.\n";

// A leaf's usage has a "[flags]" line and a bare line, then its own flags and the inherited global
// ones, and no closing "Use ..." line.
const std::string kShowCardUsage =
    "Usage:\n"
    "  tarvok show card [flags]\n"
    "  tarvok show card\n"
    "\nFlags:\n" +
    row("--json, -j", "Show in json format") + row("--verbose, -v", "Show more") +
    row("--count <ARG>", "Number of entries") + row("--delay <seconds>", "Delay before the command") +
    row("--addr <address>", "Start address") + "\nGlobal Flags:\n" +
    row("--card, -c <card-uuid1, card-uuid2, ...>", "Specify NIC UUIDs as comma separated list") +
    row("--bdf, -b <card-bdf1, card-bdf2, ...>", "Specify NIC PCIe BDFs as comma separated list");
// Same layout as kRootHelp: description, blank line, usage.
const std::string kShowCardHelp = "Show NIC/card information\n\n" + kShowCardUsage;

// A group with a single child still prints the "Available commands" list and the closing hint
// line.
const std::string kRecoverUsage =
    "Usage:\n"
    "  tarvok recover [command]\n"
    "\nAvailable commands:\n" +
    row("card", "Recover the card") +
    "\nUse \"tarvok recover [command] --help\" for more information about a command.\n";

// Only --bdf appears under Global Flags here, while show card also lists --card. The global flags
// shown therefore depend on the node.
const std::string kRecoverCardUsage =
    "Usage:\n"
    "  tarvok recover card [flags]\n"
    "  tarvok recover card\n"
    "\nFlags:\n" +
    row("--all", "Recover all cards") + "\nGlobal Flags:\n" +
    row("--bdf, -b <card-bdf1, card-bdf2, ...>", "Specify NIC PCIe BDFs as comma separated list");

// The exact stdout line that the show card leaf prints. bdf is always empty in these cases, which
// is why the text has "bdf= " with a trailing space. The default for rest is the value of every
// flag left unset; note that count is -1.
std::string card_values(const std::string& card = "",
                        const std::string& rest = "json=0 verbose=0 count=-1 delay=0 addr=0") {
    return "card=" + card + " bdf= " + rest + "\n";
}

// One toy run: a label for failure messages, the arguments after the program path, and the exact
// exit status, stdout and stderr.
struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// Each case runs the built toy as a fresh process, with the program path as its first argument.
// Status, stdout and stderr are all compared, so a difference in any one of them fails the case,
// tagged with its label.
void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        std::vector<std::string> argv{testsupport::built("cobalt_toy")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = testsupport::run(argv);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Every refusal exits with 255 and prints the usage of the deepest node reached. Suggestions come
// both from a shared prefix ("r" gives recover and reset) and from near misses ("shwo", "Show").
// "xyzzy" gets no suggestion block, only the error and a blank line.
TEST(Execute, RoutesAndReportsUnknownWords) {
    run_cases({
        {"no words runs the root", {}, 255, kRootHelp, ""},
        {"version", {"--version"}, 0, "toy 1.0\n", ""},
        {"version shorthand", {"-V"}, 0, "toy 1.0\n", ""},
        {"group node prints its usage", {"show"}, 255, kShowUsage, ""},
        {"hidden child is routable", {"show", "firmware"}, 0, "firmware\n", ""},
        {"typo",
         {"shwo"},
         255,
         kRootUsage,
         "Error : Unknown argument \"shwo\" for tarvok\n\nDid you mean this?\n   show\n\n"},
        {"prefix suggests every match",
         {"r"},
         255,
         kRootUsage,
         "Error : Unknown argument \"r\" for tarvok\n\nDid you mean this?\n   recover\n   reset\n\n"},
        {"nothing close", {"xyzzy"}, 255, kRootUsage, "Error : Unknown argument \"xyzzy\" for tarvok\n\n"},
        {"deprecated child is not routable",
         {"show", "legacy"},
         255,
         kShowUsage,
         "Error : Unknown argument \"legacy\" for tarvok show\n\n"},
        {"names are case-sensitive",
         {"Show"},
         255,
         kRootUsage,
         "Error : Unknown argument \"Show\" for tarvok\n\nDid you mean this?\n   show\n\n"},
        {"leaf takes no words",
         {"recover", "card", "extra"},
         255,
         kRecoverCardUsage,
         "Error : Unknown argument \"extra\" for tarvok recover card\n\n"},
    });
}

TEST(Execute, Help) {
    // "help help" shows the long description of the help command itself and one usage line, with
    // no flag section.
    const std::string help_help =
        "Help about any command\n\n"
        "Help provides help for any command in the application.\n"
        "Simply type tarvok help [path to command] for details.\n\n"
        "Usage:\n"
        "  tarvok help [command]\n";
    // Help resolves words as far as they match and ignores the rest, so "help show nope" gives
    // show's help. A bare "recover" prints only its usage and exits with 255; "help recover card"
    // prints description and usage and exits with 0.
    run_cases({
        {"help", {"help"}, 0, kRootHelp, ""},
        {"-h", {"-h"}, 0, kRootHelp, ""},
        {"help of a path", {"help", "show", "card"}, 0, kShowCardHelp, ""},
        {"unmatched words are ignored", {"help", "show", "nope"}, 0, "Show commands\n\n" + kShowUsage, ""},
        {"--help", {"show", "card", "--help"}, 0, kShowCardHelp, ""},
        {"-h among other flags", {"show", "card", "--card", "x", "-jh"}, 0, kShowCardHelp, ""},
        {"hidden node answers --help",
         {"show", "firmware", "--help"},
         0,
         "Show firmware\n\nUsage:\n  tarvok show firmware\n",
         ""},
        {"own flags all hidden",
         {"show", "secret", "--help"},
         0,
         "Show secret things\n\nUsage:\n  tarvok show secret [flags]\n  tarvok show secret\n\nFlags:\n",
         ""},
        {"recover", {"recover"}, 255, kRecoverUsage, ""},
        {"recover card", {"help", "recover", "card"}, 0, "Recover the card\n\n" + kRecoverCardUsage, ""},
        {"help of help", {"help", "help"}, 0, help_help, ""},
    });
}

// Cases worth noting: values can be joined across words by commas, a value given twice keeps the
// first, and hex needs "0x" while "010" reads as decimal 10. A value that starts with a dash
// counts as the next flag ("Missing input"). Numeric parse failures print the usage with nothing
// on stderr.
TEST(Execute, Flags) {
    // A bundle that holds a flag needing a value is refused as a whole, and the error names the
    // full bundle "jc", not one letter.
    const std::string unknown_jc = "Error : Unknown flag: jc\n";
    run_cases({
        {"bundle", {"show", "card", "-jv"}, 0, card_values("", "json=1 verbose=1 count=-1 delay=0 addr=0"), ""},
        {"bundle with a value", {"show", "card", "-jc", "x"}, 255, kShowCardUsage, unknown_jc},
        {"shorthand with a value", {"show", "card", "-c", "x"}, 0, card_values("x"), ""},
        {"comma-joined words", {"show", "card", "--card", "a,", "b", ",c"}, 0, card_values("a,b,c"), ""},
        {"comma-joined words as typed", {"show", "card", "--card", "a,", "b,", "c"}, 0, card_values("a,b,c"), ""},
        {"joined with =", {"show", "card", "--card=a,b"}, 0, card_values("a,b"), ""},
        {"value missing", {"show", "card", "--card", "-j"}, 255, kShowCardUsage, "Error : Missing input for card\n"},
        {"negative with =",
         {"show", "card", "--count=-5"},
         0,
         card_values("", "json=0 verbose=0 count=-5 delay=0 addr=0"),
         ""},
        {"negative as a word",
         {"show", "card", "--count", "-5"},
         255,
         kShowCardUsage,
         "Error : Missing input for count\n"},
        {"given twice keeps the first", {"show", "card", "--card", "a", "--card", "b"}, 0, card_values("a"), ""},
        {"=false on a boolean",
         {"show", "card", "--json=false"},
         255,
         kShowCardUsage,
         "Error : Unexpected input for json\n"},
        {"flag before a word takes it",
         {"recover", "card", "--all", "extra"},
         255,
         kRecoverCardUsage,
         "Error : Unexpected input for all\n"},
        {"persistent flag by shorthand",
         {"recover", "card", "-b", "0000:01:00.0", "--all"},
         0,
         "recover card all=1 bdf=0000:01:00.0\n",
         ""},
        {"flag of another node", {"recover", "card", "--json"}, 255, kRecoverCardUsage, "Error : Unknown flag: json\n"},
        {"lone dash selects no flag", {"show", "card", "-", "5"}, 255, kShowCardUsage, "Error : Unknown flag: \n"},
        {"hexadecimal",
         {"show", "card", "--addr", "0x1F"},
         0,
         card_values("", "json=0 verbose=0 count=-1 delay=0 addr=31"),
         ""},
        {"decimal",
         {"show", "card", "--addr", "31"},
         0,
         card_values("", "json=0 verbose=0 count=-1 delay=0 addr=31"),
         ""},
        {"hex digits without 0x",
         {"show", "card", "--addr", "1F"},
         255,
         kShowCardUsage,
         "Error : Invalid input 1F for addr\n"},
        {"leading zero is decimal",
         {"show", "card", "--delay", "010"},
         0,
         card_values("", "json=0 verbose=0 count=-1 delay=10 addr=0"),
         ""},
        {"not a number", {"show", "card", "--delay", "soon"}, 255, kShowCardUsage, ""},
        {"unsigned above the int range", {"show", "card", "--delay", "3000000000"}, 255, kShowCardUsage, ""},
        {"negative unsigned", {"show", "card", "--delay=-1"}, 255, kShowCardUsage, ""},
        {"negative unsigned long", {"show", "card", "--addr=-1"}, 255, kShowCardUsage, ""},
        {"hexadecimal int", {"show", "card", "--count", "0x10"}, 255, kShowCardUsage, ""},
        {"hidden flag is parsed", {"show", "secret", "-t", "abc"}, 0, "token=abc\n", ""},
    });
}

TEST(Execute, FlagRules) {
    // The help of "debug rules" is captured first, because some rule failures print exactly this
    // text on stdout.
    auto help = testsupport::run({testsupport::built("cobalt_toy"), "help", "debug", "rules"});
    ASSERT_EQ(help.status, 0);
    // Checks that the captured text really is this node's help, by finding a flag only this node
    // has.
    ASSERT_NE(help.out.find("--colours <ARG>"), std::string::npos) << help.out;
    // The toy's success line: "given:" followed by each flag it counts as given, each after a
    // space, then the size and level values.
    const auto given = [](const std::string& flags, const std::string& values = "size=0 level=-1") {
        return "given:" + flags + " " + values + "\n";
    };
    auto rules = [](std::vector<std::string> more) {
        std::vector<std::string> args{"debug", "rules"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Only some rules print the help after their error ("card with all"); the others leave stdout
    // empty. With several broken rules, only the first in table order reports. The range error
    // prints 0x65 as 101. A size of 0 (its default) and a negative level both count as not given,
    // but a level of 0 counts as given.
    run_cases({
        {"nothing given", rules({}), 255, "", "ERROR - name or all is mandatory\n"},
        {"an empty text is not given", rules({"--name="}), 255, "", "ERROR - name or all is mandatory\n"},
        {"exclusive", rules({"--name", "x", "--all"}), 255, "", "ERROR - name and all\n"},
        {"refused when another is given, then the help",
         rules({"--all", "--card", "c"}),
         255,
         help.out,
         "ERROR - card with all\n"},
        {"the first broken rule of the table speaks",
         rules({"--all", "--card", "c", "--mode", "x"}),
         255,
         help.out,
         "ERROR - card with all\n"},
        {"choice is exact", rules({"--all", "--mode", "Fast"}), 255, "", "ERROR - bad mode Fast\n"},
        {"range names the number, not the text",
         rules({"--all", "--size", "0x65"}),
         255,
         "",
         "ERROR - size 101 not in 1-100\n"},
        {"the unset default given counts as not given", rules({"--all", "--size", "0"}), 0, given(" all"), ""},
        {"a negative number counts as not given", rules({"--all", "--level=-3"}), 0, given(" all", "size=0 level=-3"), ""},
        {"zero is given", rules({"--all", "--level", "0"}), 255, "", "ERROR - level 0\n"},
        {"items are checked one after the other",
         rules({"--all", "--items", "9,x"}),
         255,
         "",
         "ERROR - item value 9\n"},
        {"an item that is no number", rules({"--all", "--items", "1,x,9"}), 255, "", "ERROR - item x not digits\n"},
        {"an empty item", rules({"--all", "--items", "1,,2"}), 255, "", "ERROR - items 1,,2 no number\n"},
        {"a final comma adds no item",
         rules({"--all", "--items", "1,7,"}),
         0,
         given(" all items"),
         ""},
        {"choices of a list in any case", rules({"--all", "--colours", "RED,Green"}), 0, given(" all"), ""},
        {"a list item not among the choices",
         rules({"--all", "--colours", "red,Blue"}),
         255,
         "",
         "ERROR - colour Blue of red,Blue\n"},
        {"required when another is given", rules({"--name", "x", "--card", "c"}), 255, "", "ERROR - bdf with card\n"},
        {"all given", rules({"--name", "x", "--card", "c", "--bdf", "b", "--mode", "slow", "--size", "7"}), 0,
         given(" name mode size", "size=7 level=-1"), ""},
        {"late rules: together", rules({"--name", "x", "--late", "--mode", "fast"}), 255, "",
         "ERROR - mode and size together\n"},
        {"late rules: neither", rules({"--name", "x", "--late"}), 0, given(" name"), ""},
    });
}

// Warnings go to stdout ahead of the command's own output, once per group. Out-of-range list items
// print "ERROR" lines on stderr yet leave status 0, unless a later item fails to parse, which
// gives 255. The 99999999999 case shows that items wider than 32 bits are read.
TEST(Execute, ListWarningAndGroupRules) {
    auto scan = [](std::vector<std::string> more) {
        std::vector<std::string> args{"debug", "scan", "run"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The scan command's output when it runs; state stays "unset" unless --state is given.
    const std::string ran = "scan state=unset\n";
    const std::string warned = "WARN - card and bdf ignored\n";
    run_cases({
        {"nothing given", scan({}), 0, ran, ""},
        {"a warning on stdout, once for the group, and on", scan({"--card", "c", "--bdf", "b"}), 0, warned + ran, ""},
        {"none of a group, the warning before", scan({"--bdf", "b", "--name", "ab"}), 255, warned,
         "ERROR - card or bdf with name\n"},
        {"a predicate on the text", scan({"--name", "abc"}), 255, "", "ERROR - odd name abc\n"},
        {"the inherited flag reaches the member", scan({"--state", "up"}), 0, "scan state=up\n", ""},
        {"every white space dropped", scan({"--state=\tup ,\vdown"}), 0, "scan state=\tup ,\vdown\n", ""},
        {"a strict list: a final comma is an empty item", scan({"--state", "up,"}), 255, "", "ERROR - state \n"},
        {"a strict list: blanks alone are one empty item", scan({"--state", " "}), 255, "", "ERROR - state \n"},
        {"warnings for each item out of range", scan({"--levels", "1,5,7,"}), 0, ran,
         "ERROR - level 5\nERROR - level 7\n"},
        {"warned, then refused", scan({"--levels", "5,x"}), 255, "", "ERROR - level 5\nERROR - levels 5,x no number\n"},
        {"64-bit decimals", scan({"--levels", " \t99999999999"}), 0, ran, "ERROR - level 99999999999\n"},
        {"a sign is no digit", scan({"--levels", "+1"}), 255, "", "ERROR - levels +1 no number\n"},
    });
}

// Rules joins single rules and arrays in argument order at compile time. Here abc is a, b, c, so
// all is b, c, then a, b, c, then a: six rules spelling "bcabca".
TEST(Flags, RulesJoinedInOrder) {
    constexpr Cobalt::FlagRule a = Cobalt::Required("a", "a\n");
    constexpr Cobalt::FlagRule bc[] = {Cobalt::Required("b", "b\n"), Cobalt::Required("c", "c\n")};
    constexpr auto abc = Cobalt::Rules(a, bc);
    constexpr auto all = Cobalt::Rules(bc, abc, a);
    static_assert(all.size() == 6);
    std::string order;
    for (const Cobalt::FlagRule& rule : all) order += rule.flag;
    EXPECT_EQ(order, "bcabca");
}

// A throw inside a command body becomes "Error : ..." on stderr and exit status 255. A standard
// exception prints its message; an unknown flag name, whether looked up directly or used in a
// rule, gives "Unknown flag"; any other thrown value gives "Unknown exception". A command that
// throws nothing exits with 0 and prints nothing.
TEST(Execute, FailureInsideACommandEndsOnlyTheCommand) {
    run_cases({
        {"standard exception", {"debug", "throw", "--what", "runtime"}, 255, "", "Error : boom\n"},
        {"flag looked up by a wrong name", {"debug", "throw", "--what", "flag"}, 255, "", "Error : Unknown flag\n"},
        {"rule on a flag the node lacks", {"debug", "throw", "--what", "rule"}, 255, "", "Error : Unknown flag\n"},
        {"anything else", {"debug", "throw", "--what", "other"}, 255, "", "Error : Unknown exception\n"},
        {"nothing thrown", {"debug", "throw"}, 0, "", ""},
    });
}

}  // namespace
