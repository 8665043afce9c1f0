// The card's board-configuration store on endpoint 1 of the card IPC: numbered
// parts that the host counts, sizes, reads, writes, erases and reloads, in
// chunks of at most 512 bytes (messages: cardmsg/pal_boardcfg_msg.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/pal_boardcfg_msg.h"
#include "nic_ipc/card_channel.h"

// All 0 on success, -1 on failure. The grell device is opened on the first
// operation (the card HYVO_BDF names, else the default node) and stays open;
// operations of several threads take turns.
int32_t boardcfg_ipc_dev_open();
int32_t boardcfg_ipc_nparts(uint32_t* count);
int32_t boardcfg_ipc_size(uint32_t part, uint32_t* size);
int32_t boardcfg_ipc_read(uint32_t part, uint8_t* buffer, uint64_t size);
int32_t boardcfg_ipc_write(uint32_t part, const uint8_t* buffer, uint64_t size);
int32_t boardcfg_ipc_erase(uint32_t part);
int32_t boardcfg_ipc_reload();

// A channel to the store of one chosen card (its grell IPC function), for
// callers that work on several cards at once: each opens its own. Closed when
// it goes out of scope.
using boardcfg_ipc_chan_s = card_channel_s;
int32_t boardcfg_ipc_chan_open(boardcfg_ipc_chan_s* ch, const char* grell_bdf);
int32_t boardcfg_ipc_chan_nparts(boardcfg_ipc_chan_s* ch, uint32_t* count);
int32_t boardcfg_ipc_chan_read(boardcfg_ipc_chan_s* ch, uint32_t part, uint8_t* buffer, uint64_t size);
// The same read of size bytes (every exchange of it, each checked), keeping
// only the first head_len bytes: for a caller that wants a part's head and
// no buffer of the whole part.
int32_t boardcfg_ipc_chan_read_head(boardcfg_ipc_chan_s* ch, uint32_t part, uint64_t size, uint8_t* head,
                                    uint64_t head_len);
int32_t boardcfg_ipc_chan_erase(boardcfg_ipc_chan_s* ch, uint32_t part);
