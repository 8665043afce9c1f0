// tarvok update card: the node that changes a card's settings, and its child
// update card time, which sets each card's clock.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_report.h"
#include "cli/cobalt.h"

// No Run: naming it prints its usage and fails.
class UpdateCardCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Update NIC information"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class UpdateCardTimeCommand {
public:
    Cobalt::Talkback talkback;
    struct tm tm;
    std::string card;
    std::string bdf;
    std::string timestamp;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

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

// The report of an update on each card: a blank line, "NIC %s (%s) :
// Successful" or "Unsuccessful" per card, a blank line, then the failed
// cards' texts on stderr and one more blank line after them. 0 or -1.
template <class Ctx>
int card_update_report(const std::vector<std::shared_ptr<Ctx>>& ctxts, const std::vector<std::string>& failed_cards) {
    fputs("\n", stdout);
    for (const auto& c : ctxts) {
        printf("NIC %s (%s) : %s\n", c->card.uuid.c_str(), c->card.bdf.c_str(),
               c->status == 0 ? "Successful" : "Unsuccessful");
    }
    fputs("\n", stdout);
    return card_report_result(card_error_pass(ctxts, {.blank_after_errors = true}), &failed_cards);
}
