// The nodes under "debug", but for those under "debug update"
// (app/tree/debug_update.cpp).
#include "app/tree/tree.h"
#include "app/tree/verbs.h"
#include "commands/debug/debug_card.h"
#include "commands/debug/debug_execute.h"
#include "commands/port/debug_port.h"

namespace {

// DebugUpdateCommand is added here, but its own children come from tree_debug_update_rows, because
// growing a node scans every table.
constexpr tree_row_s k_rows[] = {
    tree_row<DebugCommand, DebugCardCommand>(),
    tree_row<DebugCardCommand, DebugCardInternalCommand>(),
    tree_row<DebugCardInternalCommand, DebugCardInternalRasCommand>(),
    tree_row<DebugCardInternalRasCommand, DebugCardInternalRasInjectCommand>(),
    tree_row<DebugCardInternalRasInjectCommand, InjectEventRasCommand>(),
    tree_row<DebugCommand, DebugExecuteCommand>(),
    tree_row<DebugCommand, DebugPortCommand>(),
    tree_row<DebugCommand, DebugUpdateCommand>(),
};

}  // namespace

// Views the static array above; listed in root.cpp's k_tables.
std::span<const tree_row_s> tree_debug_rows() { return k_rows; }
