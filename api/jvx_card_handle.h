// The API's card handle: card UUID and PCIe BDF of the card's controller
// function. Either may be empty until jvx_card_handle_validate completes it.
#pragma once

#include <string>

struct jvx_card_handle_s {
    std::string uuid;
    std::string bdf;
};
