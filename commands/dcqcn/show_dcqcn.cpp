#include "commands/dcqcn/show_dcqcn.h"

#include "commands/cmd_not_available.h"

int ShowDCQCNCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
