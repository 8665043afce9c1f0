/*
 * Registers the flags of the port PRBS view and runs it through card_view_run. A worker on each
 * card fetches its ports' PRBS status, and the results go either to the text printer or, with
 * --json, to the JSON row generator.
 */
#include "commands/serdes/show_port_prbs.h"

#include "app/runtime/card_run.h"
#include "app/runtime/port_cmd.h"
#include "commands/serdes/port_prbs.h"

void ShowPortPRBSCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Cobalt::detail::Command::AddFlag(this, &json, "json",
                                     {.shorthand = "j", .usage = "Show port PRBS status in json format"});
}

// Unlike the serdes views, no document when no card answered.
int ShowPortPRBSCommand::Run(const std::vector<std::string>& args) {
    // Failed cards' error texts get a blank line before the first one and another after them all.
    // Each card's worker has 30 seconds.
    return card_view_run<port_prbs_cmd_ctxt_s>(this, {
                                                         .work = {.cb = handle_port_prbs_status_cb, .timeout_s = 30},
                                                         .errors = {.blank_before_first = true, .blank_after = true},
                                                         .row = generate_port_prbs_json_output,
                                                         .text = print_port_prbs,
                                                     });
}
