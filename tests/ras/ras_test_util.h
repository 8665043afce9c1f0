// Fixture of the RAS tests: the card view fixture, a catalogue loaded into a
// card of the emulator from a text, and the card records the client takes.
#pragma once

#include <fstream>
#include <string>

#include "app/runtime/card.h"
#include "cardmsg/jvx_ras_msg.h"
#include "tests/card/card_test_util.h"

namespace rastest {

class RasCmd : public cardtest::CardCmd {
  protected:
    // The card's catalogue from a fixture text (emu/handlers/ras.cpp).
    void load(int card, const std::string& text) {
        const std::string path = "/tmp/ras_catalogue_" + std::to_string(card) + ".txt";
        std::ofstream(path) << text;
        set(card, "ras_catalogue", path);
    }
    card_s card(int i) const {
        card_s c;
        c.uuid = uuid(i), c.bdf = cards[i].bdf, c.grell_bdf = cards[i].grell, c.core_bdf = cards[i].core;
        return c;
    }
};

// The type maps most cases share.
inline const char* const k_maps =
    "map 0 1 memory\n"
    "map 1 1 ecc_1b\n"
    "map 1 2 parity_err\n"
    "map 1 3 link\n"
    "map 2 1 sram\n"
    "map 3 0 none\n"
    "map 3 1 parity\n"
    "map 3 2 poison\n"
    "map 3 3 interface\n";

}  // namespace rastest
