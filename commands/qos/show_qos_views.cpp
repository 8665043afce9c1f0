#include "commands/qos/show_qos_views.h"

#include "app/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowSchedulingCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show priority scheduling in json format"});
}

void ShowPFCCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show PFC configuration in json format"});
}

void ShowHeadroomCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show headroom configuration in json format"});
}

void ShowDSCPToPurposeCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show DSCP to purpose mapping in json format"});
}

void ShowPCPToPurposeCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show PCP to purpose mapping in json format"});
}

void ShowPriorityCommand::RegisterFlags() {
    Command::AddFlag(this, &priority, "priority",
                     {.usage = "Specify priority", .value_name = "priority", .default_value = 255});
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show priority configuration in json format"});
}

void ShowDSCPToPriorityMapCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show DSCP to priority mapping in json format"});
}

void ShowPCPToPriorityMapCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show PCP to priority mapping in json format"});
}

int ShowSchedulingCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPFCCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowHeadroomCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowDSCPToPurposeCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPCPToPurposeCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPriorityCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowDSCPToPriorityMapCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPCPToPriorityMapCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
