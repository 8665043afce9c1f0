// Default-configuration replay: the tarvok command lines of the
// configuration directory's "velnor_init_hook.txt" (optional, first) and
// "velnor_default_cfg.txt" are run for a card, each as a nested tarvok
// process through the shell with " -c <card UUID>", whenever the card's
// generation id differs from the one recorded after its last replay.
//
// Per card, under the configuration directory's <BDF>/ directory:
// "tarvok_card_state.lock" (held while the card's lines run; the nested
// processes see it busy and skip their own replay) and
// "tarvok_card_state.txt" (the generation id of the last successful unforced
// replay). What happened goes to the card log
// "<operational directory>tarvok_card_<BDF>.log", and to stdout as well when
// TARVOK_CARD_STATE_DEBUG is a number whose low 8 bits are not 0.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/runtime/card.h"

// Replays the cards in order. force replays regardless of the generation id
// and leaves the state files alone. results (may be null) receives one entry
// per card processed: rc -1 with err holding the log when a line failed (the
// card's later lines are not run), else rc 0. A missing default-configuration
// file or one without command lines touches no card and gives no results.
// Nothing here fails the caller. The BDFs of the cards whose lines were run.
std::vector<std::string> card_default_config_apply(std::vector<card_s> cards, bool force,
                                                   std::vector<card_cmd_ctxt_s>* results);

// The card log of a card BDF opened for appending, or null (also for a text
// that is no BDF) with *why (may be null) saying why. Root's file in a
// directory others may reach: it must be a directory that root owns and no
// one else can write, and the log a regular file reached through no link.
// The caller writes and closes it.
FILE* tarvok_debug_log_file_create(std::string bdf, std::string* why = nullptr);
// Its path: the operational directory + "tarvok_card_" + BDF + ".log".
std::string tarvok_debug_log_file_name(const std::string& bdf);
