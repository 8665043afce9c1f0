// Every node's help and usage, from one command tree built in this process
// the way tarvok builds it, against the expected texts in golden/help.txt.
// The help of a node is what `tarvok PATH --help` prints, routed by the same
// Execute; its usage is what an error or a group node prints.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/entry/in_process.h"
#include "tests/support/run.h"

namespace {

using Cobalt::detail::Command;

void dump(Command& node, const std::vector<std::string>& path, std::string& text) {
    std::string line = "tarvok";
    for (const auto& w : path) line += " " + w;
    std::vector<std::string> args = path;
    args.push_back("--help");
    const testsupport::run_result r = entrytest::execute(args);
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
        dump(*child, below, text);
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

TEST(HelpTexts, EveryNodeAsExpected) {
    Command& root = entrytest::tree();
    root.InjectHelpCommand();  // as the first Execute would, so that the walk sees the help node
    std::string text;
    dump(root, {}, text);

    const std::string golden = testsupport::source_dir() + "/tests/entry/golden/help.txt";
    const std::string want = read_file(golden);
    if (text != want) {
        const std::string got = testsupport::build_dir() + "/help.txt";
        std::ofstream(got, std::ios::binary) << text;
        ADD_FAILURE() << "the help texts differ from " << golden << " at " << first_difference(want, text)
                      << "\nthe whole dump is in " << got
                      << "; where the change is meant, it becomes the expected text";
    }
}

}  // namespace
