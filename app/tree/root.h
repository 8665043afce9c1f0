// The root "tarvok" with --version and the whole command tree below it.
#pragma once

#include <memory>

#include "cli/cobalt.h"

// Builds the tree once, complete, before any word is routed, from the verbs'
// tables (app/tree/tree.h).
std::shared_ptr<Cobalt::detail::Command> tarvok_tree_create();
