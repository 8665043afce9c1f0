#include "commands/qos/show_qos.h"

#include "commands/cmd_not_available.h"

int ShowQosCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
