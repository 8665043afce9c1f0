// Where an RDMA LIF's key tables lie in card memory, as the card says in its
// LIF_KEY_TABLE_INFO reply: what every reader of the key tables asks first,
// on the channel its worker holds open while it reads card memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/lif_cmd.h"
#include "commands/rdma/rdma_key_table.h"

// One LIF's answer.
struct lif_key_table_info_s {
    uint16_t lif_id = 0;  // as sent: the low 16 bits of the LIF's hardware id
    std::string lif_uuid;
    uint64_t mr_key_table_base = 0;
    uint64_t xlate_key_table_base = 0;
    uint64_t value3 = 0;
    uint64_t key_table_entry_count = 0;
    uint64_t value5 = 0;
    uint32_t cq_count = 0;
    uint32_t sq_count = 0;
    uint32_t rq_count = 0;
};

// The key-table information of the card's RDMA LIFs that selectors pick
// (card_lif_list_get; none: every LIF), one exchange each on ch, appended to
// *out in the card's LIF order; LIFs without RDMA are not asked. ctxt names
// the card; on failure ctxt.rc is -1 and ctxt.err says why (card prefix,
// line feed), and the LIFs after the failed one are not asked. rc 0 with
// nothing appended: no selected LIF has RDMA.
void lif_key_table_info_req(card_ipc_channel_s* ch, card_cmd_ctxt_s& ctxt, const std::vector<lif_filter_s>& selectors,
                            std::vector<lif_key_table_info_s>* out);

// The reader's request for one LIF's table of key_type.
lif_key_table_get_req_s lif_key_table_req_of(const lif_key_table_info_s& info, uint8_t key_type);
