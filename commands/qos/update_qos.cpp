#include "commands/qos/update_qos.h"

#include "commands/cmd_not_available.h"

int UpdateQosCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
