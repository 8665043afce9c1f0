// A small command tree shaped like the top of tarvok's, for the framework's
// tests: tarvok with --version, the six verbs, and a few commands below show,
// recover and debug that exercise every kind of flag and node.
#pragma once

#include <memory>

#include "cli/cobalt.h"

std::shared_ptr<Cobalt::detail::Command> toy_root();
