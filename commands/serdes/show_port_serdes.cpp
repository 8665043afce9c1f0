/*
 * Registers the flags of the three lane views (signal detect, CDR lock and hardware config) and
 * runs them. Each Run builds its view with serdes_view from a worker callback, a text printer and
 * a JSON row generator, then hands the view to card_view_run.
 */
#include "commands/serdes/show_port_serdes.h"

#include "app/runtime/port_cmd.h"
#include "commands/serdes/show_port_serdes_lanes.h"

using Cobalt::detail::Command;

// Each view takes a port UUID and --json (-j). The flag sets the json member the class gets from
// card_cmd_s, which decides between the text printer and the row generator.
void ShowPortSerdesSignalDetectCmd::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show port serdes signal detect status in json format"});
}

void ShowPortSerdesCDRLockCmd::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show port serdes CDR lock status in json format"});
}

void ShowPortSerdesHwCfgCmd::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show port serdes hardware config information in json format"});
}

// Because serdes_view sets json_always, --json prints a document even when no card answered. The
// three Runs differ only in their three callbacks.
int ShowPortSerdesSignalDetectCmd::Run(const std::vector<std::string>& args) {
    return card_view_run(this, serdes_view(port_serdes_signal_detect_get_cb, print_port_serdes_signal_detect,
                                           generate_port_serdes_signal_detect_json_format));
}

int ShowPortSerdesCDRLockCmd::Run(const std::vector<std::string>& args) {
    return card_view_run(
        this, serdes_view(port_serdes_cdr_lock_get_cb, print_port_serdes_cdr_lock, generate_port_serdes_cdr_lock_json_format));
}

int ShowPortSerdesHwCfgCmd::Run(const std::vector<std::string>& args) {
    return card_view_run(this, serdes_view(port_serdes_hw_config_get_cb, print_port_serdes_hw_config,
                                           generate_port_serdes_hw_config_json_format));
}
