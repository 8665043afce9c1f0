#include "commands/serdes/show_port_serdes_capture.h"

#include "app/runtime/port_cmd.h"
#include "commands/cmd_not_available.h"
#include "commands/serdes/show_port_serdes_dump.h"

namespace {

void register_out_file_flag(Cobalt::detail::CommandObject object, std::string* out_file, std::string_view usage) {
    Cobalt::detail::Command::AddFlag(object, out_file, "out-file",
                                     {.shorthand = "o", .usage = usage, .value_name = "file-path"});
}

}  // namespace

void ShowPortSerdesGTALogCmd::RegisterFlags() {
    register_port_uuid_flag(this);
    register_out_file_flag(this, &out_file, "Specify file to save GTA log");
}

void ShowPortSerdesANLTCmd::RegisterFlags() {
    register_port_serdes_flags(this);
    register_out_file_flag(this, &out_file, "Specify file to save ANLT info");
}

// The Y-K scan is of one port's lane.
void ShowPortSerdesYKscanCmd::RegisterFlags() {
    Cobalt::detail::Command::AddFlag(this, &port, "port",
                                     {.shorthand = "p", .usage = "Specify port UUID", .value_name = "port-uuid"});
    register_port_lane_flag(this, &lane);
    Cobalt::detail::Command::AddFlag(this, &num_samples, "num-samples",
                                     {.shorthand = "n",
                                      .usage = "Specify number of samples for the Y-K scan",
                                      .value_name = "0-800",
                                      .default_value = 0xFFFFFFFF});
    register_out_file_flag(this, &out_file, "Specify file to save Y-K scan info");
}

void ShowPortSerdesADCInfoCmd::RegisterFlags() {
    register_port_serdes_flags(this);
    register_out_file_flag(this, &out_file, "Specify file to save ADC information");
}

int ShowPortSerdesGTALogCmd::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPortSerdesANLTCmd::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPortSerdesYKscanCmd::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ShowPortSerdesADCInfoCmd::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
