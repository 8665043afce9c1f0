// The nodes under "recover".
#include "app/tree/tree.h"
#include "app/tree/verbs.h"
#include "commands/card/recover_card.h"

namespace {

// The only row, so RecoverCommand gains just RecoverCardCommand.
constexpr tree_row_s k_rows[] = {
    tree_row<RecoverCommand, RecoverCardCommand>(),
};

}  // namespace

std::span<const tree_row_s> tree_recover_rows() { return k_rows; }
