#include "commands/port/update_port_xcvr.h"

#include <cstdio>

#include "app/card_flags.h"
#include "app/card_run.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

constexpr uint32_t k_not_given = 0xFFFFFFFFu;
constexpr uint32_t k_max_physical_port = 2;  // the cards have two cages

const std::string& loopback_usage() {
    static const std::string usage =
        "Specify transceiver loopback mode - host-input, host-output,\n" + std::string(72, ' ') + "media-input, media-output, none";
    return usage;
}

void register_physical_port_flag(Cobalt::detail::CommandObject object, uint32_t* physical_port, const char* shorthand) {
    Command::AddFlag(object, physical_port, "physical-port",
                     {.shorthand = shorthand,
                      .usage = "Specify front panel physical port number (starting from 1)",
                      .value_name = "1-2",
                      .default_value = k_not_given});
}

// The checks every transceiver command makes of the card and the port, in
// this order. 0, or -1 after the text on stderr.
int card_port_check(const std::string& card, const std::string& bdf, uint32_t physical_port) {
    if (card.empty() && bdf.empty()) {
        fputs("ERROR - \"--card\" or \"--bdf\" is mandatory\n", stderr);
        return -1;
    }
    if (physical_port == k_not_given) {
        fputs("ERROR - \"--physical-port\" is mandatory flag\n", stderr);
        return -1;
    }
    if (physical_port > k_max_physical_port) {
        fprintf(stderr, "ERROR - Invalid value specified for \"physical-port\", max allowed is %u\n", k_max_physical_port);
        return -1;
    }
    return 0;
}

}  // namespace

void update_port_xcvr_loopback_mode_cb(port_xcvr_loopback_ctxt_s& ctxt) {
    const jvx_status_e r = jvx_port_xcvr_loopback_mode_update(&ctxt.req, &ctxt.rsp);
    ctxt.status = r == JVX_STATUS_OK ? 0 : -1;
    if (r != JVX_STATUS_OK) ctxt.error = ctxt.rsp.error;
}

void update_port_xcvr_reset_cb(port_xcvr_reset_ctxt_s& ctxt) {
    const jvx_status_e r = jvx_port_xcvr_reset(&ctxt.req, &ctxt.rsp);
    ctxt.status = r == JVX_STATUS_OK ? 0 : -1;
    if (r != JVX_STATUS_OK) ctxt.error = ctxt.rsp.error;
}

void UpdatePortTransceiverCommand::RegisterFlags() {
    Command::AddFlag(this, &loopback_mode, "loopback-mode",
                     {.shorthand = "m", .usage = loopback_usage(), .value_name = "mode"});
    register_physical_port_flag(this, &physical_port, "");
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
}

void UpdatePortTransceiverCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<UpdatePortTransceiverFirmwareCommand>{}());
    node->AddCommand(Convert<UpdatePortTransceiverResetCommand>{}());
}

int UpdatePortTransceiverCommand::Run(const std::vector<std::string>& args) {
    if (loopback_mode.empty()) {
        fputs("ERROR - \"--loopback-mode\" flag is required\n", stderr);
        talkback->Help();
        return -1;
    }
    if (loopback_mode != "host-input" && loopback_mode != "host-output" && loopback_mode != "media-input" &&
        loopback_mode != "media-output" && loopback_mode != "none") {
        fputs("ERROR - Invalid value specified for \"--loopback-mode\", valid values are: host-input, host-output, "
              "media-input, media-output, none\n",
              stderr);
        return -1;
    }
    if (card_port_check(card, bdf, physical_port) != 0) return -1;
    return card_action_run<port_xcvr_loopback_ctxt_s>(
        this, {.work = {.cb = update_port_xcvr_loopback_mode_cb,
                        .timeout_s = 45,
                        .fill = [this](port_xcvr_loopback_ctxt_s& c) {
                            c.req.handle = {c.card.uuid, c.card.bdf};
                            c.req.physical_port = physical_port;
                            c.req.loopback_mode = loopback_mode;
                        }}});
}

void UpdatePortTransceiverResetCommand::RegisterFlags() {
    register_physical_port_flag(this, &physical_port, "p");
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
}

int UpdatePortTransceiverResetCommand::Run(const std::vector<std::string>& args) {
    if (card_port_check(card, bdf, physical_port) != 0) return -1;
    return card_action_run<port_xcvr_reset_ctxt_s>(
        this, {.work = {.cb = update_port_xcvr_reset_cb,
                        .timeout_s = 45,
                        .fill =
                            [this](port_xcvr_reset_ctxt_s& c) {
                                c.req.handle = c.card;
                                c.req.physical_port = physical_port;
                            }},
               .line = [](const port_xcvr_reset_ctxt_s& c) {
                   return card_port_action_line(c.card, c.req.physical_port, c.status);
               }});
}

void UpdatePortTransceiverFirmwareCommand::RegisterFlags() {
    Command::AddFlag(this, &image, "image",
                     {.shorthand = "i", .usage = "Specify full path to the firmware binary", .value_name = "firmware-path"});
    register_physical_port_flag(this, &physical_port, "p");
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &log_file, "log-file",
                     {.shorthand = "l", .usage = "Specify file to save transceiver firmware upgrade logs",
                      .value_name = "log-file"});
}

int UpdatePortTransceiverFirmwareCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
