// The Run of a command whose implementation has not landed yet: the node is
// in the tree with its final texts and flags, so listings and scripts see the
// command set the tool will have, and running it fails plainly.
#pragma once

#include "cli/cobalt.h"

// "ERROR - <command path> is not available yet\n" on stderr; -1.
int cmd_not_available(Cobalt::Talkback node);
