/*
 * Entry points for serving a number of emulated cards and for control commands.
 */
#pragma once

#include <string>
#include <vector>

namespace emu {

int serve(int ncards, bool daemon);
int ctl_main(const std::vector<std::string>& args);

}  // namespace emu
