// The command tree, wired in one place. Every node below the root is one row:
// the class of the node it hangs under and its own class. The rows under each
// verb are that verb's table (app/tree/<verb>.cpp); a new command is its file
// under commands/<family>/ plus one row in its verb's table. Command classes
// never add children themselves.
//
//   constexpr tree_row_s k_rows[] = {
//       tree_row<ShowCommand, ShowCardCommand>(),
//       tree_row<ShowCardCommand, ShowCardFlashCommand>(),
//       tree_row<ShowCardFlashCommand, ShowCardFlashPartitionCommand>(),
//   };
//
// A node's children are the rows that name its class as their parent, added
// in table order. A class is known by its constant info (each class has one,
// at one address), so the same class may hang in two places and both get its
// children. The rows are data: when and how nodes are built is tarvok_tree_create's
// business alone.
#pragma once

#include <memory>
#include <span>

#include "cli/cobalt.h"

struct tree_row_s {
    const Cobalt::CommandInfo* parent;
    const Cobalt::CommandInfo* node;
    std::shared_ptr<Cobalt::detail::Command> (*make)();  // the node alone, without children
};

template <class X>
std::shared_ptr<Cobalt::detail::Command> tree_node_make() {
    return Cobalt::detail::Convert<X>{}();
}

template <class Parent, class Node>
constexpr tree_row_s tree_row() {
    return {&Parent::info, &Node::info, &tree_node_make<Node>};
}

// The tables, one per verb (and the root's: the verbs).
std::span<const tree_row_s> tree_root_rows();
std::span<const tree_row_s> tree_show_rows();
std::span<const tree_row_s> tree_update_rows();
std::span<const tree_row_s> tree_clear_rows();
std::span<const tree_row_s> tree_reset_rows();
std::span<const tree_row_s> tree_recover_rows();
std::span<const tree_row_s> tree_debug_rows();
std::span<const tree_row_s> tree_debug_update_rows();
