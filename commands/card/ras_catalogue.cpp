/*
 * Talks to a card's RAS catalogue over its IPC channel: walks the blocks and their sub-blocks with
 * properties, fetches the four identifier-name maps, and resolves a sub-block handle. Walks are
 * cursor-driven, each request carrying the last handle received, with a set of seen handles
 * stopping a card that repeats one. ras_handle_resolve reads the first selected card's catalogue
 * through ras_first_card_read, then matches names locally.
 */
#include "commands/card/ras_catalogue.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "base/card_prefix.h"
#include "app/runtime/card_workers.h"
#include "base/text_field.h"
#include "sdk/include/sdk/deadline.h"

std::string ras_name(const char (&field)[RAS_NAME_MAX]) { return jvx_text_field(field); }

// The static fallback lets a miss return a reference that outlives the call; a hit refers into the
// map and stays valid while the map does.
const std::string& ras_type_name(const ras_type_map_t& map, uint32_t id) {
    static const std::string unknown = "unknown";
    auto it = map.find(id);
    return it == map.end() ? unknown : it->second;
}

bool ras_number_parse(const std::string& text, uint64_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // errno is cleared so ERANGE below comes from this call. "0x10" gives 16, "010" gives 8,
    // "12abc" stops at 'a' and fails.
    errno = 0;
    const unsigned long long v = strtoull(text.c_str(), &end, 0);
    if (errno == ERANGE || end == text.c_str() || *end != '\0') return false;
    *value = v;
    return true;
}

namespace {

// A card that sends a handle it sent before would be asked round the same
// loop until the deadline.
std::string ras_repeat_text(const card_s& card, const char* msg, const char* what, uint64_t handle) {
    char text[128];
    // The handle is padded to 16 hex digits, so 0x2a prints as 0x000000000000002a.
    snprintf(text, sizeof(text), "ERROR - %s returned %s handle 0x%016" PRIx64 " twice\n", msg, what, handle);
    return nic_msg_format(card, text);
}

// The sub-blocks of one block, as many as the card announced at most, into
// the block's record. "" or the failure text.
std::string ras_sub_blocks_walk(card_ipc_channel_s* ch, const card_s& card, uint32_t announced,
                                ras_block_info_s* block) {
    std::set<uint64_t> seen;
    // The first cursor puts the block's handle in the upper 32 bits, e.g. block 5 gives 5 << 32
    // with RAS_SUB_BLOCK_CURSOR_FIRST ORed into the low bits; later cursors are the previous
    // sub-block's handle.
    uint64_t cursor = block->handle << 32 | RAS_SUB_BLOCK_CURSOR_FIRST;
    while (block->sub_blocks.size() < announced) {
        ras_get_next_sub_block_rsp_s next{};
        std::string err = card_ipc_exchange(ch, card, k_ras_get_next_sub_block_msg, ras_handle_req_s{cursor}, &next);
        if (!err.empty()) return err;
        // Only the low 32 bits of the handle are compared with the end marker.
        if (static_cast<uint32_t>(next.handle) == RAS_SUB_BLOCK_END) break;
        if (!seen.insert(next.handle).second) {
            return ras_repeat_text(card, "GET_NEXT_SUB_BLOCK", "sub-block", next.handle);
        }
        ras_get_sub_block_props_rsp_s props{};
        err = card_ipc_exchange(ch, card, k_ras_get_sub_block_props_msg, ras_handle_req_s{next.handle}, &props);
        if (!err.empty()) return err;
        block->sub_blocks.push_back(props.desc);
        cursor = next.handle;
    }
    return "";
}

}  // namespace

int ras_enumerate_blocks(const card_s& card, std::vector<ras_block_info_s>* blocks, std::string* err) {
    card_ipc_channel_s ch;
    *err = card_ipc_open(&ch, card);
    if (!err->empty()) return -1;
    std::set<uint64_t> seen;
    // Each GET_NEXT_BLOCK asks for the block after cursor; with no announced count of blocks, the
    // walk ends only on RAS_BLOCK_END, a repeated handle or a failure.
    uint64_t cursor = RAS_BLOCK_CURSOR_FIRST;
    for (;;) {
        ras_get_next_block_rsp_s next{};
        *err = card_ipc_exchange(&ch, card, k_ras_get_next_block_msg, ras_handle_req_s{cursor}, &next);
        if (!err->empty()) return -1;
        if (next.handle == RAS_BLOCK_END) return 0;
        if (!seen.insert(next.handle).second) {
            *err = ras_repeat_text(card, "GET_NEXT_BLOCK", "block", next.handle);
            return -1;
        }
        ras_block_info_s block;
        block.handle = next.handle;
        const std::string name = ras_name(next.name);
        // block.name starts zeroed, so copying at most RAS_NAME_MAX - 1 bytes leaves a terminating
        // NUL; a longer name is cut.
        memcpy(block.name, name.data(), name.size() < RAS_NAME_MAX ? name.size() : RAS_NAME_MAX - 1);
        block.type = next.type;
        *err = ras_sub_blocks_walk(&ch, card, next.num_sub_blocks, &block);
        if (!err->empty()) return -1;
        block.sub_block_count = static_cast<uint32_t>(block.sub_blocks.size());
        blocks->push_back(std::move(block));
        cursor = next.handle;
    }
}

int ras_get_sub_block_props(const card_s& card, uint64_t handle, ras_ipc_sub_block_desc_s* desc, std::string* err) {
    ras_get_sub_block_props_rsp_s props{};
    *err = card_ipc_request(card, k_ras_get_sub_block_props_msg, ras_handle_req_s{handle}, &props);
    if (!err->empty()) return -1;
    *desc = props.desc;
    return 0;
}

int ras_fetch_type_map(card_ipc_channel_s* ch, const card_s& card, uint32_t kind, ras_type_map_t* map,
                       std::string* err) {
    ras_get_type_map_rsp_s rsp{};
    *err = card_ipc_exchange(ch, card, k_ras_get_type_map_msg, ras_get_type_map_req_s{kind}, &rsp);
    if (!err->empty()) return -1;
    // The reply has room for eight entries: a larger count reads those.
    const uint32_t count = rsp.count < RAS_TYPE_MAP_ENTRIES_MAX ? rsp.count : RAS_TYPE_MAP_ENTRIES_MAX;
    for (uint32_t i = 0; i < count; i++) (*map)[rsp.entries[i].id] = ras_name(rsp.entries[i].name);
    return 0;
}

int ras_fetch_type_maps(const card_s& card, ras_type_maps_s* maps, std::string* err) {
    card_ipc_channel_s ch;
    *err = card_ipc_open(&ch, card);
    if (!err->empty()) return -1;
    // The array order must follow the kind numbers, e.g. kind 2 fills target_type_names.
    ras_type_map_t* const by_kind[RAS_TYPE_MAP_KINDS] = {&maps->block_type_names, &maps->error_type_names,
                                                         &maps->target_type_names, &maps->method_names};
    for (uint32_t kind = 0; kind < RAS_TYPE_MAP_KINDS; kind++) {
        // One channel serves all four requests; the first failing kind stops the loop, leaving the
        // later maps unfilled.
        if (ras_fetch_type_map(&ch, card, kind, by_kind[kind], err) != 0) return -1;
    }
    return 0;
}

int ras_lookup_sub_block(const std::vector<ras_block_info_s>& blocks, const std::string& block,
                         const std::string& sub_block, uint64_t* handle) {
    // When the first block of a name lacks the sub-block, the search goes on to the next block of
    // that name.
    for (const auto& b : blocks) {
        if (ras_name(b.name) != block) continue;
        for (const auto& s : b.sub_blocks) {
            if (ras_name(s.name) == sub_block) {
                *handle = s.handle;
                return 0;
            }
        }
    }
    return RAS_LOOKUP_FAILED;
}

int ras_first_card_read(const card_s& card, const std::function<int(std::string* err)>& read) {
    const card_cmd_scope* scope = card_cmd_scope::current();
    // Selection gave up on the card already: it is not waited for again.
    if (scope && scope->late(card.bdf)) {
        // The time-out text takes the same card prefix as any other card error.
        fputs(nic_msg_format(card, "ERROR - " + card_msg_errno_text(ETIMEDOUT) + "\n").c_str(), stderr);
        return -1;
    }
    std::string err;
    int rc;
    {
        // optional, because without a command scope there is no deadline to bind; the inner braces
        // end the deadline before the error is printed.
        std::optional<sdk::deadline_scope> bound;
        if (scope) bound.emplace(scope->deadline);
        rc = read(&err);
    }
    if (rc != 0) fputs(err.c_str(), stderr);
    return rc;
}

// Together: --handle alone, or both --block and --sub-block. E.g. --block alone fails the fourth
// rule, and --handle with --sub-block fails the second.
const Cobalt::FlagRule k_ras_handle_rules[4] = {
    Cobalt::Exclusive("handle", "block", "ERROR - --handle and --block/--sub-block are mutually exclusive\n"),
    Cobalt::Exclusive("handle", "sub-block", "ERROR - --handle and --block/--sub-block are mutually exclusive\n"),
    Cobalt::OneRequired("handle", "block", "ERROR - Specify either --handle or both --block and --sub-block\n"),
    Cobalt::OneRequired("handle", "sub-block", "ERROR - Specify either --handle or both --block and --sub-block\n"),
};

int32_t ras_handle_resolve(const card_cmd_s& cmd, const std::string& handle_text, const std::string& block,
                           const std::string& sub_block, uint64_t* handle) {
    // A non-empty --handle is taken without reading any card: "0x1f" gives 31, while "abc" is
    // rejected here.
    if (!handle_text.empty()) {
        if (ras_number_parse(handle_text, handle)) return 0;
        fprintf(stderr, "ERROR - Invalid handle: %s\n", handle_text.c_str());
        return -1;
    }
    if (cmd.cards.empty()) {
        fputs("ERROR - No cards available for name lookup\n", stderr);
        return -1;
    }
    std::vector<ras_block_info_s> blocks;
    if (ras_first_card_read(cmd.cards[0], [&](std::string* err) {
            return ras_enumerate_blocks(cmd.cards[0], &blocks, err);
        }) != 0) {
        return -1;
    }
    if (ras_lookup_sub_block(blocks, block, sub_block, handle) != 0) {
        fprintf(stderr, "ERROR - Sub-block '%s' not found in block '%s'\n", sub_block.c_str(), block.c_str());
        return -1;
    }
    return 0;
}
