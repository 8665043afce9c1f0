// tarvok's command tree built in-process: every flag rule a node declares
// names flags the node has, of a type the rule can read. A misspelt name
// would otherwise surface only when someone runs that command. And the verbs'
// tables wire every row they hold into the tree, once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tree/root.h"
#include "app/tree/tree.h"
#include "cli/cobalt.h"

namespace {

using Cobalt::FlagRule;
using Cobalt::detail::Command;
using Cobalt::detail::Flag;
using Cobalt::detail::FlagList;
using Cobalt::detail::TypeToEnum;

void walk(Command& node, const std::function<void(Command&)>& visit) {
    visit(node);
    for (const auto& child : node.children_) walk(*child, visit);
}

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
            if (!flag) continue;
            const bool text = flag->type_ == TypeToEnum<std::string>::value;
            if (rule.kind == FlagRule::kRange) {
                EXPECT_TRUE(flag->converter_.number || (text && rule.items)) << where << ": " << rule.flag;
            }
            if (rule.kind == FlagRule::kChoice) {
                EXPECT_TRUE(text) << where << ": " << rule.flag;
            }
        }
    });
    EXPECT_GT(rules, 0u);
}

// A row whose parent class hangs nowhere (a parent named by mistake, or a
// row in no table) would leave its command out of the tree without a word.
TEST(CommandTree, EveryRowHangsUnderANodeOfTheTree) {
    const std::span<const tree_row_s> tables[] = {
        tree_root_rows(),  tree_show_rows(),    tree_update_rows(), tree_clear_rows(),
        tree_reset_rows(), tree_recover_rows(), tree_debug_rows(),  tree_debug_update_rows(),
    };
    ASSERT_FALSE(tables[0].empty());
    const Cobalt::CommandInfo* root = tables[0][0].parent;
    size_t rows = 0;
    for (const auto& table : tables) {
        for (const tree_row_s& row : table) {
            rows++;
            bool placed = row.parent == root;
            for (const auto& other : tables) {
                for (const tree_row_s& r : other) placed = placed || r.node == row.parent;
            }
            EXPECT_TRUE(placed) << row.node->use << " hangs under \"" << row.parent->use
                                << "\", which no row puts in the tree";
        }
    }
    EXPECT_GT(rows, 100u);
}

// Two rows of one name under one parent: the second could never be reached.
TEST(CommandTree, NoTwoSiblingsShareAName) {
    auto root = tarvok_tree_create();
    walk(*root, [&](Command& node) {
        for (size_t i = 1; i < node.children_.size(); i++) {
            EXPECT_NE(node.children_[i - 1]->Name(), node.children_[i]->Name())
                << node.CommandPath() << " has two children named " << node.children_[i]->Name();
        }
    });
}

}  // namespace
