// What the chip datapath knobs under debug update pipeline internal share:
// packet-drop, invalidate-coalesce and dcache-update each switch one datapath
// behaviour of the chip by writing its registers from the host, on every
// selected card, and differ only in their flags and the chip function.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/card_run.h"
#include "base/card_prefix.h"
#include "cli/cobalt.h"

// --enable and --disable, the switch of every knob under debug update
// pipeline internal (auto-clear's too), bound to enable and disable; the
// knob says in its own words what each turns.
void register_knob_switch_flags(Cobalt::detail::CommandObject object, bool* enable, bool* disable,
                                std::string_view enable_usage, std::string_view disable_usage);
template <class X>
void register_knob_switch_flags(X* object, std::string_view enable_usage, std::string_view disable_usage) {
    register_knob_switch_flags(object, &object->enable, &object->disable, enable_usage, disable_usage);
}

// The switch's rules, checked after the card selection: one of the two,
// the both-given refusal first, with a knob's own checks between them.
inline constexpr Cobalt::FlagRule k_knob_switch_exclusive =
    Cobalt::Exclusive("enable", "disable", "ERROR - Specify only either enable or disable\n");
inline constexpr Cobalt::FlagRule k_knob_switch_required =
    Cobalt::OneRequired("enable", "disable", "ERROR - Specify either enable or disable\n");

// A knob's number, 0 counting as not given. The chip keeps it in fewer bits
// than the flag takes: a value cut to them would set another one, so each
// knob declares its maximum (a Range rule).
void register_knob_value_flag(Cobalt::detail::CommandObject object, uint32_t* value, std::string_view name,
                              std::string_view usage, std::string_view value_name);

struct chip_knob_ctxt_s : card_thread_ctxt_s {
    uint8_t enable = 0;  // 1 enable, 0 disable
    uint32_t value = 0;  // the knob's number, when it has one
    // The knob on the mapped card: 0, or non-zero when a register access failed.
    uint32_t (*knob)(const chip_knob_ctxt_s& ctxt) = nullptr;
    const char* name = "";  // the node's name, for the failure text
};

// "Update on NIC: <uuid> <bdf>", the card mapped, the knob: status 0, or -1
// with the card-prefixed text.
void chip_knob_cb(chip_knob_ctxt_s& ctxt);

struct chip_knob_s {
    const char* name;  // the node's name
    uint32_t (*knob)(const chip_knob_ctxt_s& ctxt);
    bool enable;
    uint32_t value;
    // The flag rules checked after the card selection.
    std::span<const Cobalt::FlagRule> rules;
    bool line_blank;  // a blank before the result line's end
};

// The knob's run on the selected cards: the rules, one worker per card, the
// result lines.
template <class X>
int chip_knob_run(X* cmd, const chip_knob_s& knob) {
    return card_action_run<chip_knob_ctxt_s>(
        cmd, {
                 .checks = [cmd, &knob]() -> int32_t { return Cobalt::detail::CheckFlags(cmd, knob.rules); },
                 .work = {.cb = chip_knob_cb,
                          .timeout_s = 10,
                          .fill =
                              [&knob](chip_knob_ctxt_s& c) {
                                  c.enable = knob.enable ? 1 : 0;
                                  c.value = knob.value;
                                  c.knob = knob.knob;
                                  c.name = knob.name;
                              }},
                 .line =
                     [blank = knob.line_blank](const chip_knob_ctxt_s& c) {
                         return nic_msg_format(c.card, std::string(c.status == 0 ? "Successful" : "Unsuccessful") +
                                                           (blank ? " \n" : "\n"));
                     },
             });
}
