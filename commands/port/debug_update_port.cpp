/*
 * Writes one byte into the transceiver EEPROM of a front-panel port on each selected card.
 * RegisterFlags binds the flags and adds rules that require each one and limit it to 0-255. Run
 * narrows the values into one request, and fill copies that request into every card's context. The
 * callback sends the request as a single IPC message, and each card's outcome is reported through
 * card_port_action_line.
 */
#include "commands/port/debug_update_port.h"

#include <cstdio>
#include <cstring>

#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/port_cmd.h"
#include "cardmsg/jvx_port_msg.h"

using Cobalt::detail::Command;

namespace {

// Each value travels as one byte: a larger one would land elsewhere.
constexpr Cobalt::FlagRule k_eeprom_rules[] = {
    Cobalt::OneRequired("card", "bdf", "ERROR - \"--card\" or \"--bdf\" is mandatory\n").Help(),
    Cobalt::Required("physical-port", "ERROR - \"--physical-port (starting from 1)\" is mandatory\n").Help(),
    Cobalt::Required("page", "ERROR - \"--page\" is mandatory\n").Help(),
    Cobalt::Required("bank", "ERROR - \"--bank\" is mandatory\n").Help(),
    Cobalt::Required("offset", "ERROR - \"--offset\" is mandatory\n").Help(),
    Cobalt::Required("data", "ERROR - \"--data\" is mandatory\n").Help(),
    Cobalt::Range("physical-port", 0, 255, "ERROR - Invalid value specified for \"--physical-port\", max allowed is 255\n")
        .Help(),
    Cobalt::Range("page", 0, 255, "ERROR - Invalid value specified for \"--page\", max allowed is 255\n").Help(),
    Cobalt::Range("bank", 0, 255, "ERROR - Invalid value specified for \"--bank\", max allowed is 255\n").Help(),
    Cobalt::Range("offset", 0, 255, "ERROR - Invalid value specified for \"--offset\", max allowed is 255\n").Help(),
    Cobalt::Range("data", 0, 255, "ERROR - Invalid value specified for \"--data\", max allowed is 255\n").Help(),
};


// A port context extended with the zero-initialized request that the callback sends.
struct port_xcvr_eeprom_update_ctxt_s : port_cmd_ctxt_s {
    port_xcvr_eeprom_update_req_s req{};
};

void debug_update_port_xcvr_eeprom_update_cb(port_xcvr_eeprom_update_ctxt_s& ctxt) {
    port_status_rsp_s rsp{};
    // A single request with no open channel. The response is received but none of its fields are
    // read.
    ctxt.error = card_ipc_request(ctxt.card, k_port_debug_xcvr_eeprom_update_msg, ctxt.req, &rsp);
    // An empty error string gives status 0; anything else gives -1.
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

}  // namespace

void DebugUpdatePortTransceiverEepromCommand::RegisterFlags() {
    Command::AddFlag(this, &physical_port, "physical-port",
                     {.shorthand = "p",
                      .usage = "Specify front panel physical port number (starting from 1)",
                      .value_name = "1-4"});
    Command::AddFlag(this, &card, "card",
                     {.shorthand = "c", .usage = "Specify NIC UUIDs as comma separated list",
                      .value_name = "card-id1, card-id2, ..."});
    Command::AddFlag(this, &bdf, "bdf",
                     {.shorthand = "b", .usage = "Specify NIC PCIe BDFs as comma separated list",
                      .value_name = "card-bdf1, card-bdf2, ..."});
    Command::AddFlag(this, &page, "page", {.usage = "Specify page number(starting from 1) to write", .value_name = "1-255"});
    Command::AddFlag(this, &bank, "bank", {.usage = "Specify bank number(starting from 1) to write", .value_name = "1-255"});
    Command::AddFlag(this, &offset, "offset", {.usage = "Specify offset (starting from 1) to write", .value_name = "1-255"});
    Command::AddFlag(this, &data, "data",
                     {.usage = "Specify data to write to EEPROM at the given <page, bank, offset>", .value_name = "1-255"});
    // The rules refer to flags by their long names, so those names must match the ones registered
    // above.
    Command::AddFlagRules(this, k_eeprom_rules);
}

int DebugUpdatePortTransceiverEepromCommand::Run(const std::vector<std::string>& args) {
    // The braces fill the request's members in their declaration order. Because the rules keep
    // each value within 0-255, the cast keeps it whole; a value of 256 would wrap to 0.
    const port_xcvr_eeprom_update_req_s req{static_cast<uint8_t>(physical_port), static_cast<uint8_t>(page),
                                            static_cast<uint8_t>(bank), static_cast<uint8_t>(offset),
                                            static_cast<uint8_t>(data)};
    // The write runs with a 60-second timeout.
    return card_action_run<port_xcvr_eeprom_update_ctxt_s>(
        this, {.work = {.cb = debug_update_port_xcvr_eeprom_update_cb,
                        .timeout_s = 60,
                        .fill = [req](port_xcvr_eeprom_update_ctxt_s& c) { c.req = req; }},
               .line = [](const port_xcvr_eeprom_update_ctxt_s& c) {
                   // The report line for each card names the port it wrote to and the resulting
                   // status.
                   return card_port_action_line(c.card, c.req.physical_port, c.status);
               }});
}
