// The API's card handle: card UUID and PCIe BDF of the card's controller
// function. Either may be empty until jvx_card_handle_validate completes it.
#pragma once

#include <string>

struct jvx_card_handle_s {
    std::string uuid;
    std::string bdf;
    // The card's resource function, when the caller has looked it up in this
    // run already (empty: the direct-access set-up looks it up from bdf). A
    // forked child per card would otherwise scan the PCI tree again for what
    // its parent knows.
    std::string rsc_bdf{};
};
