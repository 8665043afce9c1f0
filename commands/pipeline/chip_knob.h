// What the chip datapath knobs under debug update pipeline internal share:
// packet-drop, invalidate-coalesce and dcache-update each switch one datapath
// behaviour of the chip by writing its registers from the host, on every
// selected card, and differ only in their flags and the chip function.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/card_run.h"
#include "base/card_prefix.h"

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
    // The flag checks after the card selection: "" or the refusal's text.
    std::function<std::string()> checks;
    bool line_blank;  // a blank before the result line's end
};

// "ERROR - Invalid value specified for \"--<flag>\", max allowed is <max>\n"
// when value is above max, else "": the knobs' registers keep fewer bits than
// the flags take, and a value cut to them would set another one.
std::string chip_knob_max_check(const char* flag, uint32_t value, uint32_t max);

// The knob's run on the selected cards: the checks, one worker per card, the
// result lines.
template <class X>
int chip_knob_run(X* cmd, const chip_knob_s& knob) {
    return card_action_run<chip_knob_ctxt_s>(
        cmd, {
                 .checks = [&knob]() -> int32_t {
                     const std::string refused = knob.checks();
                     if (refused.empty()) return 0;
                     fputs(refused.c_str(), stderr);
                     return -1;
                 },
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
