// Card selection: the --card (UUIDs) and --bdf (PCIe BDFs) texts of a command
// turned into the ordered list of cards it works on. Runs in the main thread
// before any worker starts.
//
// Commands call it through the per-card runners (app/card_run.h), which
// select from the command's --card and --bdf before the workers start, in
// one of the forms of card_cmd_select (app/card_cmd.h).
//
// The rules, for both variants:
// - Lists are comma-separated; blanks anywhere are ignored; a name given twice
//   (or two functions of one card) selects the card once, at its first place.
//   --card and --bdf together are refused.
// - Neither list: every card of the host, at most the first 16 listed; a card
//   whose record cannot be read is reported, its BDF goes to failed and the
//   others are selected (card_select_jvx fails instead).
// - More than 16 cards, or none, is an error.
// - VELNOR_OPERATIONAL_SET narrows the list to that operational set; a card
//   named on the command line outside the set is an error.
// - VELNOR_VERSION_CHECK (a number, low 8 bits not 0) requires every card to
//   run tarvok's own release version.
// - Then each card's default configuration is replayed when the card's
//   generation changed (app/card_replay.h); its outcome never fails the
//   selection.
// Every failure is printed on stderr and gives -1; the lists are then not to
// be used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/card.h"

// Bits of card_select's flags.
constexpr uint32_t CARD_SELECT_NO_OPER_SET = 1;  // the commands that maintain operational sets
constexpr uint32_t CARD_SELECT_NO_REPLAY = 2;

// Appends the selected cards to *cards and, with neither list given, the BDFs
// of unreadable cards to *failed (may be null). The blanks of both texts are
// removed in place. 0 or -1.
int32_t card_select(std::string& uuids, std::string& bdfs, std::vector<card_s>* cards,
                    std::vector<std::string>* failed, uint32_t flags);

// The same rules for commands whose workers call the API with card handles:
// one handle per card, both members filled. No flags: the operational-set
// filter, the version check and the replay always run. 0 or -1.
int32_t card_select_jvx(std::string& uuids, std::string& bdfs, std::vector<jvx_card_handle_s>* handles);

// The operational-set filter. Without VELNOR_OPERATIONAL_SET nothing changes;
// else cards outside the set are dropped, or, when uuids or bdfs named the
// cards, the first one outside is an error. 0 or -1.
int32_t card_oper_set_filter(const std::string& uuids, const std::string& bdfs, std::vector<card_s>* cards);
int32_t card_oper_set_filter_jvx(const std::string& uuids, const std::string& bdfs,
                                 std::vector<jvx_card_handle_s>* handles);

// True when VELNOR_VERSION_CHECK is off or every card runs tarvok's release
// version; false after a message on stderr.
bool card_version_check(std::vector<card_s> cards);

// A BDF list as the selection reads it (blanks already removed): each piece
// must be a BDF, else "Error : Invalid BDF <piece>\n" on stderr, -1 and *bad
// (may be null) set to the piece; each BDF is appended to *bdfs once, in
// lower case. 0 or -1.
int32_t card_bdf_list_parse(const std::string& text, std::vector<std::string>* bdfs, std::string* bad);

// The selection's bound on the cards of one command: more than 16 is
// "ERROR - No. of NICs specified/detected <count> exceeded max. supported 16\n"
// on stderr and -1.
int32_t card_max_check(size_t count);

// True when the card function's IPC channel does not open (a card that no
// longer answers its host); a channel that opens is closed again at once.
bool card_ipc_unreachable(const std::string& bdf);

// Every PCIe function of the maker's ASIC on the host, at most 16, each a
// well-formed BDF (it names lock files and sysfs paths); a listing that fails
// finds none.
std::vector<std::string> card_asic_functions_list();

// Replaces the BDF of any PCI function of a card by the BDF of the card's
// controller function. 0, or -1 after a message on stderr (bdf unchanged).
int32_t card_controller_bdf_get(std::string& bdf);
