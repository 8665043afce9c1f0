#include "app/tree/root.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/tree/tree.h"
#include "app/tree/verbs.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

class RootCommand {
public:
    Cobalt::Talkback talkback;
    bool version;

    static constexpr Cobalt::CommandInfo info{.use = "tarvok", .description = "Command line interface"};

    void RegisterFlags() {
        Command::AddFlag(this, &version, "version", {.shorthand = "V", .usage = "Show tarvok version"});
    }

    int Run(const std::vector<std::string>& args) {
        if (version) {
            printf("%s\n", TARVOK_RELEASE_VERSION);
            return 0;
        }
        talkback->Help();
        return -1;
    }
};

constexpr tree_row_s k_rows[] = {
    tree_row<RootCommand, ShowCommand>(),
    tree_row<RootCommand, ResetCommand>(),
    tree_row<RootCommand, RecoverCommand>(),
    tree_row<RootCommand, DebugCommand>(),
    tree_row<RootCommand, UpdateCommand>(),
    tree_row<RootCommand, ClearCommand>(),
};

using tree_table_fn = std::span<const tree_row_s> (*)();
constexpr tree_table_fn k_tables[] = {
    tree_root_rows,  tree_show_rows,    tree_update_rows, tree_clear_rows,
    tree_reset_rows, tree_recover_rows, tree_debug_rows,  tree_debug_update_rows,
};

// Adds the children of node, whose class is known by info, in table order.
// Each child's own children wait until something looks at them: a command
// line builds, and registers the flags of, only the nodes it reaches.
void tree_children_grow(Command& node, const void* info) {
    for (tree_table_fn table : k_tables) {
        for (const tree_row_s& row : table()) {
            if (row.parent != info) {
                continue;
            }
            std::shared_ptr<Command> child = row.make();
            child->GrowLater(tree_children_grow, row.node);
            node.AddCommand(std::move(child));
        }
    }
}

}  // namespace

std::span<const tree_row_s> tree_root_rows() { return k_rows; }

std::shared_ptr<Command> tarvok_tree_create() {
    std::shared_ptr<Command> root = Convert<RootCommand>{}();
    tree_children_grow(*root, &RootCommand::info);
    return root;
}
