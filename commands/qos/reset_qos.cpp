/*
 * Resets the QoS configuration of each selected port through the shared QoS update run, which
 * prints the result table.
 */
#include "commands/qos/reset_qos.h"

#include "api/jvx_qos.h"
#include "app/runtime/card_flags.h"
#include "commands/qos/qos_run.h"

using Cobalt::detail::Command;

namespace {

using reset_ctxt_s = qos_update_ctxt_s<jvx_qos_reset_req_s>;

// One reset per port; a failed reset stops the card's later ports.
void qos_reset_cb(reset_ctxt_s& ctxt) { qos_ports_update(ctxt, jvx_qos_reset); }

}  // namespace

void ResetQosCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddPersistentFlag(
        this, &port, "port",
        {.shorthand = "p", .usage = "Specify UUID of port to be reset", .value_name = "port-uuid1, port-uuid2, ..."});
}

int ResetQosCommand::Run(const std::vector<std::string>& args) { return qos_update_run<reset_ctxt_s>(this, qos_reset_cb); }
