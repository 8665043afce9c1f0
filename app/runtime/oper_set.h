// Operational sets: named groups of cards kept in "operational-set.json" in
// the configuration directory. While VELNOR_OPERATIONAL_SET names a set, card
// selection keeps only that set's cards.
//
//   {
//       "operational-set": [
//           { "name": "train", "nic": [ { "bdf": "0000:08:00.0", "uuid": "4242..." } ] }
//       ]
//   }
//
// With no sets the member is the empty string. Writers (the update and clear
// commands) hold card_oper_set_lock_file() through card_lock_acquire (card id
// empty) for their whole read-modify-write; readers take no lock, since the
// writer replaces the file by a rename.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct card_oper_set_member_s {
    std::string bdf;   // key "bdf": the card's PCIe BDF
    std::string uuid;  // key "uuid": the card's UUID
};

// One set: its name (case-sensitive) and its cards, in file order.
struct card_oper_set_s {
    std::string name;
    std::vector<card_oper_set_member_s> cards;
};

// Every set of the file, in file order.
struct card_oper_set_cfg_s {
    std::vector<card_oper_set_s> sets;
};

// The file's text into *text: 0; 1 when there is no file of that name; -1
// with *why saying why a file that is there could not be read (a link that
// loops or dangles, a directory, a FIFO, no permission).
int card_oper_set_text_read(std::string* text, std::string* why);

// Reads the file into *cfg (emptied first). No file gives no sets; a file
// that is there but cannot be read is an error, so that no writer replaces
// what it could not read. A set without cards is dropped. 0, or -1 after a
// message on stderr; *cfg is then to be discarded.
int parse_card_oper_set_json(card_oper_set_cfg_s* cfg);

// Replaces the file with *cfg: a temporary file beside it, created
// exclusively and never through a link, written and flushed to disk, then
// renamed over it, so that a reader (and a crash) sees the old or the new
// file whole. 0, or -1 after a message on stderr; the old file is then intact.
int generate_card_oper_set_json(const card_oper_set_cfg_s* cfg);

// The set VELNOR_OPERATIONAL_SET names. Unset: *used false, 0, the file is not
// read. Set: *used true, set->name the value, and on 0 set->cards a copy of
// the first set of that name; -1 after a message on stderr when the file is
// unreadable or no set has the name (the empty name included).
int card_oper_set_get(card_oper_set_s* set, bool* used);

// Runs change (a read-modify-write of the file) while holding the writers'
// lock file, and returns its result; change gets the text the lock routines
// gathered so far. -1 after the lock's text on stderr when another writer
// holds it; the file is then not touched.
int card_oper_set_locked(const std::function<int(const std::string& lock_err)>& change);

// Path of the file and of the writers' lock file.
std::string card_oper_set_file();
std::string card_oper_set_lock_file();
