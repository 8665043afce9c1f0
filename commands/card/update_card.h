// tarvok update card: the node that changes a card's settings, and its child
// update card time, which sets each card's clock.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

// No Run: naming it prints its usage and fails.
class UpdateCardCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Update NIC information"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class UpdateCardTimeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    struct tm tm;
    std::string timestamp;

    static constexpr Cobalt::CommandInfo info{.use = "time", .description = "Update NIC time information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_time_update_ctxt_s : card_thread_ctxt_s {
    struct tm time {};
};

void card_time_update_cb(card_time_update_ctxt_s& ctxt);

// "current" (the host's local time) or "YYYY-MM-DD hh:mm:ss" (more text after
// the seconds is ignored) into *tm. Fields the text does not give keep their
// value. false when the text cannot be read.
bool card_time_parse(const std::string& text, struct tm* tm);
