// tarvok show port: the configuration and state of the ports of the selected
// cards (or of the ports --port names), as a block per port, a table
// (--brief) or JSON; and the parent of every port view, which inherit its
// --card and --bdf.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/output.h"
#include "app/port_cmd.h"
#include "cli/cobalt.h"
#include "commands/port/port_info.h"

class ShowPortCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool brief;

    static constexpr Cobalt::CommandInfo info{.use = "port", .description = "show port information"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};

// The views of one card's ports: the detail text or the JSON, and the brief
// table (text only).
void port_info_row(out_fields_s& out, const port_info_get_ctxt_s& ctxt);
void print_port_info_brief(const port_info_get_ctxt_s& ctxt);
