// tarvok debug card: the card debug branch, whose --card and --bdf every
// command beneath it takes, and under internal ras inject the RAS error
// injection (event): one error injected into one sub-block of every selected
// card. The whole request (sub-block, method, its argument) is checked against
// the first card's catalogue before any card is sent it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_ras_msg.h"
#include "cli/cobalt.h"

class DebugCardCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;  // --card
    std::string bdf;   // --bdf

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Card debug commands"};

    void RegisterFlags();
};

class DebugCardInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Card internal debug commands"};
};

class DebugCardInternalRasCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{
        .use = "ras", .description = "RAS (Reliability, Availability, Serviceability) debug commands"};
};

class DebugCardInternalRasInjectCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "inject", .description = "RAS injection commands"};
};

class InjectEventRasCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string handle_text;  // --handle
    std::string block;        // --block
    std::string sub_block;    // --sub-block
    std::string method;       // --method
    std::string address;      // --address
    std::string error_type;   // --error-type
    std::string error_id;     // --error-id
    ras_ipc_inject_req_s request;  // what every card is sent, once checked

    static constexpr Cobalt::CommandInfo info{.use = "event", .description = "Inject a RAS error into a sub-block"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct ras_inject_ctxt_s : card_thread_ctxt_s {
    ras_ipc_inject_req_s request = {};
};

void tarvok_ras_error_inject_cb(ras_inject_ctxt_s& ctxt);
