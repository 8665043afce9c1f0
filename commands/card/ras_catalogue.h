// The client of a card's RAS catalogue (cardmsg/jvx_ras_msg.h), which the RAS
// views and the error injection share: the walk of every block and its
// sub-blocks with their properties, one sub-block's properties, the four type
// maps that name the catalogue's identifiers, and the lookup of a sub-block
// by block and sub-block name.
//
// Each call that talks to the card opens a channel of its own and closes it
// on every path; its failure text carries the card prefix and ends in a line
// feed. A card is data: a walk ends on the card's end markers, the counts it
// announced, a handle it sends a second time, or the thread's deadline.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/card_ipc.h"
#include "cardmsg/jvx_ras_msg.h"
#include "cli/cobalt.h"

// One block of the catalogue and the properties of its sub-blocks, in the
// order the card gave them.
struct ras_block_info_s {
    uint64_t handle = 0;
    char name[RAS_NAME_MAX] = {};  // at most 31 characters, NUL-terminated
    uint32_t type = 0;
    uint32_t sub_block_count = 0;  // the sub-blocks received, not those announced
    std::vector<ras_ipc_sub_block_desc_s> sub_blocks;
};

using ras_type_map_t = std::map<uint32_t, std::string>;

// The card's names of its identifiers, by GET_TYPE_MAP kind.
struct ras_type_maps_s {
    ras_type_map_t block_type_names;   // RAS_TYPE_MAP_BLOCK
    ras_type_map_t error_type_names;   // RAS_TYPE_MAP_ERROR
    ras_type_map_t target_type_names;  // RAS_TYPE_MAP_TARGET
    ras_type_map_t method_names;       // RAS_TYPE_MAP_METHOD
};

// The result of ras_lookup_sub_block when no sub-block has the names
// (sdk::sdk_ret_t's lookup failure).
constexpr int RAS_LOOKUP_FAILED = 4;

// Appends one record per block of the card's catalogue, with all its
// sub-blocks' properties; the blocks completed before a failure stay. 0, or
// -1 with *err set.
int ras_enumerate_blocks(const card_s& card, std::vector<ras_block_info_s>* blocks, std::string* err);

// The properties of one sub-block into *desc (left as it was on a failure).
// 0 or -1 with *err set.
int ras_get_sub_block_props(const card_s& card, uint64_t handle, ras_ipc_sub_block_desc_s* desc, std::string* err);

// The four maps, kinds 0 to 3 in order, on one channel; the maps filled
// before a failure keep their entries. 0 or -1 with *err set.
int ras_fetch_type_maps(const card_s& card, ras_type_maps_s* maps, std::string* err);

// One map of the given kind on an open channel, added to *map: a later name
// of an identifier replaces an earlier one. 0 or -1 with *err set.
int ras_fetch_type_map(card_ipc_channel_s* ch, const card_s& card, uint32_t kind, ras_type_map_t* map,
                       std::string* err);

// The handle of the first sub-block named sub_block under a block named block
// (exact, case-sensitive; every block of that name is searched): 0, or
// RAS_LOOKUP_FAILED with *handle unchanged. Sends nothing, says nothing.
int ras_lookup_sub_block(const std::vector<ras_block_info_s>& blocks, const std::string& block,
                         const std::string& sub_block, uint64_t* handle);

// A name field of the card, read within its width.
std::string ras_name(const char (&field)[RAS_NAME_MAX]);

// The name of an identifier in a map, or "unknown".
const std::string& ras_type_name(const ras_type_map_t& map, uint32_t id);

// A number given as text (a handle, an address, an error id): one unsigned
// 64-bit conversion in C notation (0x hexadecimal, a leading 0 octal, else
// decimal; leading blanks and a sign taken as strtoull takes them) that must
// use the whole text and stay in range. false for any other text.
bool ras_number_parse(const std::string& text, uint64_t* value);

// The sub-block named by --handle, or by --block and --sub-block on the
// first of the selected cards (its walk under the command's deadline): 0, or
// -1 after the message on stderr. The statistics view and the
// error injection take their sub-block so.
int32_t ras_handle_resolve(const card_cmd_s& cmd, const std::string& handle_text, const std::string& block,
                           const std::string& sub_block, uint64_t* handle);

// What a command reads from its first card before any worker starts (the
// catalogue for a lookup, the properties an injection is checked against):
// read(err) under the command's deadline, its failure text written on
// stderr. A card selection gave up on fails at once with the time-out text.
// 0, or read's failure.
int ras_first_card_read(const card_s& card, const std::function<int(std::string* err)>& read);

// The rules of --handle, --block and --sub-block: a handle, or both names.
extern const Cobalt::FlagRule k_ras_handle_rules[4];
