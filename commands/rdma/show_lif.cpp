#include "commands/rdma/show_lif.h"

#include "commands/cmd_not_available.h"

int ShowLifCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
