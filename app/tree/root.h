// The root "tarvok" with --version and the whole command tree below it.
#pragma once

#include <memory>

#include "cli/cobalt.h"

// The root and the verbs, from the verbs' tables (app/tree/tree.h); every
// node below a verb is built when something first looks at its parent's
// children (routing, usage, help), so the tree behaves as if complete.
std::shared_ptr<Cobalt::detail::Command> tarvok_tree_create();
