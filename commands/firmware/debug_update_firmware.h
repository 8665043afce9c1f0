// tarvok debug update firmware: boot image selection and secure-boot
// operations. Not built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateFirmwareCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "firmware", .description = "Debug update firmware"};

    int Run(const std::vector<std::string>& args);
};
