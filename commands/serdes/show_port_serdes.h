// tarvok show port internal serdes (hidden): the group of the serdes views
// of the ports, and its three lane views signal-detect, cdr-lock and
// hw-config. The views share one frame (serdes_view): a worker per card
// against a 30-second deadline, the failed cards' texts, one blank line,
// then each card's text or one JSON document, printed also when no card
// answered, so that a script always has one to read.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "app/runtime/card_run.h"
#include "app/runtime/output.h"
#include "cli/cobalt.h"

class ShowPortSerdesCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "serdes", .description = "Show port serdes information"};

    bool Hidden() { return true; }
};

class ShowPortSerdesSignalDetectCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "signal-detect",
                                              .description = "Show port serdes signal detect status"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPortSerdesCDRLockCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "cdr-lock", .description = "Show port serdes CDR lock status"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPortSerdesHwCfgCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "hw-config",
                                              .description = "Show port serdes hardware config information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// The run of a serdes view: its worker, its text and, for a view with
// --json, its JSON object of one card.
template <class Ctx>
card_view_s<Ctx> serdes_view(void (*cb)(Ctx&), void (*text)(const Ctx&),
                             void (*row)(out_fields_s&, const Ctx&) = nullptr) {
    card_view_s<Ctx> view;
    view.work = {.cb = cb, .timeout_s = 30};
    view.errors = {.blank_after = true};
    view.text = text;
    if (row) view.row = row;
    view.json_always = true;
    return view;
}
