#include "commands/port/show_port_eeprom.h"

#include "app/port_cmd.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowPortEEPROMCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &bank, "bank",
                     {.usage = "Specify QSFP bank", .value_name = "qsfp-bank", .default_value = 0xFFFFFFFFu});
    Command::AddFlag(this, &page, "page",
                     {.usage = "Specify QSFP page", .value_name = "qsfp-page", .default_value = 0xFFFFFFFFu});
}

int ShowPortEEPROMCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
