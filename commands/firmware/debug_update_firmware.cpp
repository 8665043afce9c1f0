#include "commands/firmware/debug_update_firmware.h"

#include "commands/cmd_not_available.h"

int DebugUpdateFirmwareCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
