// tarvok show port transceiver: the transceiver module in each port's cage,
// from the port record (kind, state, lengths, vendor fields, with --detail
// the EEPROM image, lane monitoring and thresholds), as text or JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/port_cmd.h"
#include "cli/cobalt.h"

class ShowPortTransceiverCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool detail;

    static constexpr Cobalt::CommandInfo info{.use = "transceiver", .description = "show port transceiver"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// The text of EEPROM bytes first..last (inclusive): trailing blanks dropped,
// bytes outside 0x20-0x7E as '_', at most 32 characters.
std::string xcvr_eeprom_field_str(const uint8_t* eeprom, uint32_t first, uint32_t last);
