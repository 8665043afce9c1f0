#include "commands/port/show_port_stats.h"

#include "app/port_cmd.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowPortStatisticsFecCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show port statistics in json format"});
}

int ShowPortStatisticsFecCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowPortStatisticsCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &internal, "internal", {.usage = "Show internal port statistics"});
    Command::AddFlag(this, &anomalies, "anomalies", {.usage = "Show anomalous port statistics, if any"});
    Command::AddFlag(this, &rate, "rate", {.usage = "Show port pps/bps statistics"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show port statistics in json format"});
}

void ShowPortStatisticsCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Cobalt::detail::Convert<ShowPortStatisticsFecCommand>{}());
}

int ShowPortStatisticsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
