#include "commands/pipeline/chip_knob.h"

#include <cstdio>

#include "app/runtime/card_sdk.h"
#include "base/card_prefix.h"

void chip_knob_cb(chip_knob_ctxt_s& ctxt) {
    printf("Update on NIC: %s %s\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
    if (card_sdk_init(ctxt.card, ctxt.error) != 0) {
        ctxt.status = -1;
        return;
    }
    if (ctxt.knob(ctxt) != 0) {
        ctxt.error = nic_msg_format(ctxt.card, std::string("ERROR - Failed to update ") + ctxt.name + "\n");
        ctxt.status = -1;
        return;
    }
    ctxt.status = 0;
}

std::string chip_knob_max_check(const char* flag, uint32_t value, uint32_t max) {
    if (value <= max) return "";
    return std::string("ERROR - Invalid value specified for \"--") + flag + "\", max allowed is " +
           std::to_string(max) + "\n";
}
