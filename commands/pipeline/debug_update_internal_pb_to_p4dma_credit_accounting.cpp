#include "commands/pipeline/debug_update_internal_pb_to_p4dma_credit_accounting.h"

#include "commands/cmd_not_available.h"

int DebugUpdateInternalPbToP4dmaCreditAccountingCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
