// tarvok's command tree built in-process: every flag rule a node declares
// names flags the node has, of a type the rule can read. A misspelt name
// would otherwise surface only when someone runs that command.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/verbs/root.h"
#include "cli/cobalt.h"

namespace {

using Cobalt::FlagRule;
using Cobalt::detail::Command;
using Cobalt::detail::Flag;
using Cobalt::detail::FlagList;
using Cobalt::detail::TypeToEnum;

// Visits each node before its children, depth first, so one call from the root reaches every
// command in the tree.
void walk(Command& node, const std::function<void(Command&)>& visit) {
    visit(node);
    for (const auto& child : node.children_) walk(*child, visit);
}

// Gathers every flag name a rule mentions: all of its group, then flag, other and when; unset
// names are empty and left out.
std::vector<std::string_view> names_of(const FlagRule& rule) {
    std::vector<std::string_view> names(rule.group.begin(), rule.group.end());
    for (std::string_view name : {rule.flag, rule.other, rule.when}) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

TEST(CommandTree, RulesNameFlagsOfTheirNode) {
    auto root = tarvok_tree_create();
    size_t rules = 0;
    walk(*root, [&](Command& node) {
        const FlagList flags = node.AllFlags();
        const auto find = [&](std::string_view name) -> const Flag* {
            auto found = Cobalt::detail::FindByName(flags, name);
            return found == flags.end() ? nullptr : found->get();
        };
        for (const FlagRule& rule : node.flag_rules_) {
            rules++;
            const std::string where = node.CommandPath();
            for (std::string_view name : names_of(rule)) {
                EXPECT_NE(find(name), nullptr) << where << ": " << name;
            }
            const Flag* flag = find(rule.flag);
            // A rule whose own flag is missing was already reported above, so no type check is
            // possible.
            if (!flag) continue;
            const bool text = flag->type_ == TypeToEnum<std::string>::value;
            if (rule.kind == FlagRule::kRange) {
                // A range rule needs a numeric converter, or a string flag whose rule carries
                // items.
                EXPECT_TRUE(flag->converter_.number || (text && rule.items)) << where << ": " << rule.flag;
            }
            if (rule.kind == FlagRule::kChoice) {
                // A choice rule is only valid on a string flag.
                EXPECT_TRUE(text) << where << ": " << rule.flag;
            }
        }
    });
    // Without this, a tree with no rules would pass having checked nothing.
    EXPECT_GT(rules, 0u);
}

}  // namespace
