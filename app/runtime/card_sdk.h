// Set-up of a command worker's direct register and memory access to its card
// (the entry points are in sdk/lib/pal/card_sdk.h).
#pragma once

#include <cstdint>
#include <string>

#include "app/runtime/card.h"
#include "sdk/lib/pal/card_sdk.h"

// card_sdk_map for a card record: 0, or -1 with error set to the card's
// message line.
int32_t card_sdk_init(card_s& card, std::string& error);
