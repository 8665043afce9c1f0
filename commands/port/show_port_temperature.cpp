#include "commands/port/show_port_temperature.h"

#include "app/port_cmd.h"
#include "commands/cmd_not_available.h"

void ShowPortTemperatureCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Cobalt::detail::Command::AddFlag(this, &json, "json",
                                     {.shorthand = "j", .usage = "Show port temperature in json format"});
}

int ShowPortTemperatureCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
