/*
 * Registers the hidden breakout view's --physical-port flag. Run ignores the flag and the
 * arguments and returns cmd_not_available's result.
 */
#include "commands/port/show_port_breakout.h"

#include "commands/cmd_not_available.h"

void ShowPortBreakoutCommand::RegisterFlags() {
    Cobalt::detail::Command::AddFlag(
        this, &physical_port, "physical-port",
        {.shorthand = "p",
         .usage = "Specify front panel physical port number (starting from 1, 0 for all ports)",
         .value_name = "physical-port-number"});
}

int ShowPortBreakoutCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
