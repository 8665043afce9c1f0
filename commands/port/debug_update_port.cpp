#include "commands/port/debug_update_port.h"

#include <cstdio>
#include <cstring>

#include "app/card_ipc.h"
#include "app/card_run.h"
#include "app/port_cmd.h"
#include "cardmsg/jvx_port_msg.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

constexpr uint32_t k_not_given = 0xFFFFFFFFu;

struct port_xcvr_eeprom_update_ctxt_s : port_cmd_ctxt_s {
    port_xcvr_eeprom_update_req_s req{};
};

void debug_update_port_xcvr_eeprom_update_cb(port_xcvr_eeprom_update_ctxt_s& ctxt) {
    port_status_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_port_debug_xcvr_eeprom_update_msg, ctxt.req, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

}  // namespace

void DebugUpdatePortCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<DebugUpdatePortTransceiverCommand>{}());
    node->AddCommand(Convert<DebugUpdatePortPRBSCommand>{}());
}

void DebugUpdatePortTransceiverCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<DebugUpdatePortTransceiverEepromCommand>{}());
}

int DebugUpdatePortPRBSCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void DebugUpdatePortTransceiverEepromCommand::RegisterFlags() {
    Command::AddFlag(this, &physical_port, "physical-port",
                     {.shorthand = "p",
                      .usage = "Specify front panel physical port number (starting from 1)",
                      .value_name = "1-4",
                      .default_value = k_not_given});
    Command::AddFlag(this, &card, "card",
                     {.shorthand = "c", .usage = "Specify NIC UUIDs as comma separated list",
                      .value_name = "card-id1, card-id2, ..."});
    Command::AddFlag(this, &bdf, "bdf",
                     {.shorthand = "b", .usage = "Specify NIC PCIe BDFs as comma separated list",
                      .value_name = "card-bdf1, card-bdf2, ..."});
    Command::AddFlag(this, &page, "page",
                     {.usage = "Specify page number(starting from 1) to write", .value_name = "1-255",
                      .default_value = k_not_given});
    Command::AddFlag(this, &bank, "bank",
                     {.usage = "Specify bank number(starting from 1) to write", .value_name = "1-255",
                      .default_value = k_not_given});
    Command::AddFlag(this, &offset, "offset",
                     {.usage = "Specify offset (starting from 1) to write", .value_name = "1-255",
                      .default_value = k_not_given});
    Command::AddFlag(this, &data, "data",
                     {.usage = "Specify data to write to EEPROM at the given <page, bank, offset>",
                      .value_name = "1-255",
                      .default_value = k_not_given});
}

int DebugUpdatePortTransceiverEepromCommand::Run(const std::vector<std::string>& args) {
    const auto refuse = [this](const char* text) {
        fputs(text, stderr);
        talkback->Help();
        return -1;
    };
    if (card.empty() && bdf.empty()) return refuse("ERROR - \"--card\" or \"--bdf\" is mandatory\n");
    const std::pair<uint32_t, const char*> mandatory[] = {
        {physical_port, "ERROR - \"--physical-port (starting from 1)\" is mandatory\n"},
        {page, "ERROR - \"--page\" is mandatory\n"},
        {bank, "ERROR - \"--bank\" is mandatory\n"},
        {offset, "ERROR - \"--offset\" is mandatory\n"},
        {data, "ERROR - \"--data\" is mandatory\n"},
    };
    for (const auto& [value, text] : mandatory) {
        if (value == k_not_given) return refuse(text);
    }
    // Each travels as one byte: a larger value would land elsewhere.
    const std::pair<uint32_t, const char*> bytes[] = {
        {physical_port, "physical-port"}, {page, "page"}, {bank, "bank"}, {offset, "offset"}, {data, "data"}};
    for (const auto& [value, name] : bytes) {
        if (value > 255) {
            fprintf(stderr, "ERROR - Invalid value specified for \"--%s\", max allowed is 255\n", name);
            talkback->Help();
            return -1;
        }
    }
    const port_xcvr_eeprom_update_req_s req{static_cast<uint8_t>(physical_port), static_cast<uint8_t>(page),
                                            static_cast<uint8_t>(bank), static_cast<uint8_t>(offset),
                                            static_cast<uint8_t>(data)};
    return card_action_run<port_xcvr_eeprom_update_ctxt_s>(
        this, {.work = {.cb = debug_update_port_xcvr_eeprom_update_cb,
                        .timeout_s = 60,
                        .fill = [req](port_xcvr_eeprom_update_ctxt_s& c) { c.req = req; }},
               .line = [](const port_xcvr_eeprom_update_ctxt_s& c) {
                   return card_port_action_line(c.card, c.req.physical_port, c.status);
               }});
}
