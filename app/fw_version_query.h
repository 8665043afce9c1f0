// One card's firmware versions and running banks, and the running firmware
// version of a list of cards (the card selection's version check).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_fw_version.h"
#include "app/card.h"

struct show_fw_version_ctxt_s {
    card_s card;
    uint8_t detail = 0;  // in: skip the running-bank probe; with json, every image
    uint8_t json = 0;    // in: the version report text instead of parsed versions
    int32_t status = 0;  // 0, -1, or the card lock's failure
    std::string error;   // card-prefixed lines, empty on success
    jvx_card_firmware_version_s versions;
    std::string firmware_json;
    uint8_t soc_running = 0;  // 1 bank A, 2 bank B, 3 gold; 0 when not probed
    uint8_t suc_running = 0;  // 1 bank A, 2 bank B; 0 when not probed
    uint32_t board_id = 0;
};

// The per-card worker: reads the running banks, the versions and the board
// id. Its runner holds the card's lock file around it (.lock = {.card =
// true}): a card locked by another command fails with the lock's message.
void show_firmware_version_cb(show_fw_version_ctxt_s& ctxt);

// The running firmware version of each card (that of the bank its SOC runs),
// appended to versions in card order, one worker per card (at most 16) within
// TARVOK_CMD_TIMEOUT, default 10 seconds. 0, or non-zero (-1 or the first
// failing card's status) with err set to the card-prefixed text.
int32_t get_fw_version(const std::vector<card_s>& cards, std::vector<std::string>& versions, std::string& err);
