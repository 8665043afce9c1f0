#include "commands/firmware/update_firmware_cpld.h"

#include "commands/cmd_not_available.h"

int UpdateFirmwareCPLDCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
