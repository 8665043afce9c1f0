// tarvok show port eeprom: the management memory pages of the transceivers
// of the selected cards: the pages the card walks through (lower page and
// upper pages 0-3 of at most two ports per card), or with --port, --bank and
// --page one 256-byte page of each named port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/port_cmd.h"
#include "cli/cobalt.h"

class ShowPortEEPROMCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t bank;
    uint32_t page;

    static constexpr Cobalt::CommandInfo info{.use = "eeprom", .description = "show port QSFP EEPROM"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// Eight lines of 16 bytes in hex, two groups of eight.
void print_port_eeprom_page(const uint8_t* page);
