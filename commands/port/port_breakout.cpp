/*
 * Turns the breakout flags into card requests and card replies into table rows or action lines.
 * Each Run method hands card_view_run or card_action_run a per-card worker and a fill lambda,
 * which copies the port (and mode) into that card's context. Each worker opens the card's port
 * channel, makes one exchange and leaves status, error and reply data in the context. The two mode
 * mappers convert between the flag text, the wire byte and the printed name.
 */
#include "commands/port/port_breakout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "api/jvx_util.h"
#include "app/card_flags.h"
#include "app/card_ipc.h"
#include "app/card_run.h"
#include "app/runtime.h"
#include "cardmsg/jvx_port_msg.h"

using Cobalt::detail::Command;

namespace {

// Both rule tables use this text, so the range errors of show and update read the same.
constexpr char k_max_port_text[] = "ERROR - Invalid value specified for \"physical-port\", max allowed is {max}\n";

// Show takes no card flag; only the port range is checked, where 0 means every port.
constexpr Cobalt::FlagRule k_show_rules[] = {
    Cobalt::Range("physical-port", 0, PORT_BREAKOUT_MAX_PORTS, k_max_port_text).Help(),
};

// Update needs a card, a port and a mode before Run is reached; the port range is the same as
// show's.
constexpr Cobalt::FlagRule k_update_rules[] = {
    Cobalt::OneRequired("card", "bdf", "ERROR - \"--card\" or \"--bdf\" is mandatory\n").Help(),
    Cobalt::Required("physical-port", "ERROR - \"--physical-port\" is mandatory flag\n").Help(),
    Cobalt::Required("mode", "ERROR - \"--mode\" is mandatory flag\n").Help(),
    Cobalt::Range("physical-port", 0, PORT_BREAKOUT_MAX_PORTS, k_max_port_text).Help(),
};

}  // namespace

int port_breakout_mode_code(const std::string& mode) {
    // Both unbroken names are mapped to 0 before the lookup, because the lookup's 0 is read below
    // as unknown. For example, "1x800g-8" gives 0, "2x200g" gives its table code, and "foo" gives
    // -1.
    if (mode == "1x400g" || mode == "1x800g-8") return JVX_PORT_BREAKOUT_MODE_NONE;
    // The API's lookup gives 0 for any text it does not know.
    const jvx_port_breakout_mode_e code = jvx_port_breakout_mode(mode);
    return code == JVX_PORT_BREAKOUT_MODE_NONE ? -1 : static_cast<int>(code);
}

// Code 0 and codes past the last known mode are answered here, so the API's name lookup only sees
// codes from 1 to JVX_PORT_BREAKOUT_MODE_4X100G_1.
const char* port_breakout_mode_text(uint8_t code) {
    if (code == JVX_PORT_BREAKOUT_MODE_NONE) return "None";
    if (code > JVX_PORT_BREAKOUT_MODE_4X100G_1) return "Unknown";
    return jvx_port_breakout_mode_name(static_cast<jvx_port_breakout_mode_e>(code));
}

void port_breakout_mode_get_cb(port_breakout_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    // Returns without an exchange when the channel cannot be opened.
    if (!port_channel_open(&ch, ctxt)) return;
    port_breakout_mode_get_rsp_s rsp{};
    ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_port_breakout_mode_get_msg,
                                   port_breakout_mode_get_req_s{ctxt.physical_port}, &rsp);
    // After a failed exchange, port_count and modes keep their zero defaults.
    if (!ctxt.error.empty()) {
        ctxt.status = -1;
        return;
    }
    ctxt.port_count = rsp.count;
    // modes is copied whole, slot 0 included, so modes[p] keeps the card's port numbering that
    // starts at 1.
    memcpy(ctxt.modes, rsp.modes, sizeof(ctxt.modes));
}

void update_port_breakout_mode_cb(port_breakout_update_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!port_channel_open(&ch, ctxt)) return;
    port_status_rsp_s rsp{};
    ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_port_breakout_mode_update_msg,
                                   port_breakout_mode_update_req_s{ctxt.physical_port, ctxt.breakout_mode}, &rsp);
    // Status comes only from the exchange's text: empty gives 0, anything else gives -1, which
    // card_port_action_line turns into the card's line.
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

void ShowPortBreakoutCommand::RegisterFlags() {
    Command::AddFlag(this, &physical_port, "physical-port",
                     {.shorthand = "p",
                      .usage = "Specify front panel physical port number (starting from 1, 0 for all ports)",
                      .value_name = "physical-port-number"});
    Command::AddFlagRules(this, k_show_rules);
}

int ShowPortBreakoutCommand::Run(const std::vector<std::string>& args) {
    // Static because table_s keeps only the c_str pointer, which must outlive every card's
    // printing.
    static const std::string legend = std::string(85, '-') + "\n";
    table_s table{.legend = legend.c_str(),
                  .cols = {{"Card Id", -40}, {"PCIe BDF", -15}, {"Physical Port", -16}, {"Breakout mode", -14}}};
    // Copied into each card's context by the fill lambda before that card's worker runs.
    const uint8_t asked = static_cast<uint8_t>(physical_port);
    return card_view_run<port_breakout_get_ctxt_s>(
        this, {.work = {.cb = port_breakout_mode_get_cb,
                        .timeout_s = 45,
                        .fill = [asked](port_breakout_get_ctxt_s& c) { c.physical_port = asked; }},
               .errors = {.blank_first = true, .blank_after_errors = true},
               .text = [&table](const port_breakout_get_ctxt_s& c) {
                   // The header and the 84-dash separator are printed only while table.started is
                   // false.
                   if (!table.started) {
                       table_header(table);
                       print_separator(84, stdout);
                   }
                   // The reply holds the modes of eight ports, whatever count the card claims.
                   const uint32_t rows = std::min(c.port_count, PORT_BREAKOUT_MAX_PORTS);
                   for (uint32_t i = 1; i <= rows; i++) {
                       // When a port was asked, p is that port on every row. With 0, p runs from 1
                       // to rows; for example, a count of 4 reads modes[1] to modes[4].
                       const uint32_t p = c.physical_port ? c.physical_port : i;
                       table_row(table, {c.card.uuid, c.card.bdf, std::to_string(p), port_breakout_mode_text(c.modes[p])});
                   }
               }});
}

void UpdatePortBreakoutCommand::RegisterFlags() {
    Command::AddFlag(this, &physical_port, "physical-port",
                     {.shorthand = "p",
                      .usage = "Specify front panel physical port number (starting from 1)",
                      .value_name = "1-4"});
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &mode, "mode",
                     {.usage = "Specify breakout mode (1x400g | 1x400g-4 | 2x200g | 4x100g | 1x800g-8 | 1x800g-4 | "
                               "2x400g-4 | 2x400g-2 | 4x200g-2 | 4x200g-1 | 8x100g-1 | 4x100g-1)",
                      .value_name = "breakout-mode"});
    Command::AddFlagRules(this, k_update_rules);
}

int UpdatePortBreakoutCommand::Run(const std::vector<std::string>& args) {
    // The names are the API's table's, read in either case.
    std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return std::tolower(c); });
    const int code = port_breakout_mode_code(mode);
    // An unknown mode stops before any card is contacted, after printing the error and the help.
    if (code < 0) {
        fputs("ERROR - Invalid value specified for \"--mode\", refer to help string\n", stderr);
        talkback->Help();
        return -1;
    }
    breakout_mode = static_cast<uint8_t>(code);

    // These copies reach every card's context through the fill lambda.
    const uint8_t port = static_cast<uint8_t>(physical_port), m = breakout_mode;
    return card_action_run<port_breakout_update_ctxt_s>(
        this, {.work = {.cb = update_port_breakout_mode_cb,
                        .timeout_s = 45,
                        .fill =
                            [port, m](port_breakout_update_ctxt_s& c) {
                                c.physical_port = port;
                                c.breakout_mode = m;
                            }},
               .line = [](const port_breakout_update_ctxt_s& c) {
                   return card_port_action_line(c.card, c.physical_port, c.status);
               }});
}
