// tarvok show card interrupts: the chip interrupts pending on each card, as
// a table (on standard output and in a file per card) or as JSON. Each card's
// chip is scanned in a child process of its own, from a fresh interrupt tree,
// so every count is 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/jvx_card_intr.h"
#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/card_fork.h"
#include "app/runtime/card_workers.h"
#include "app/runtime/output.h"
#include "cli/cobalt.h"

class ShowCardInterruptsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool all;
    std::string out_dir;

    static constexpr Cobalt::CommandInfo info{.use = "interrupts", .description = "Show NIC/card interrupts"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One interrupt as it crosses the pipe (host byte order), followed by
// name_len bytes of name and desc_len bytes of description.
struct card_intr_rec_s {
    uint64_t count;
    uint64_t last_hit_sec;
    uint64_t last_hit_nsec;
    uint32_t severity;
    uint32_t name_len;
    uint32_t desc_len;
    uint8_t ignore_first_hit;
    uint8_t ignored;
    uint8_t clear_by_zero;
    uint8_t reserved;
};
static_assert(sizeof(card_intr_rec_s) == 40);

// One record of a card's result, its texts pointing into the result.
struct card_intr_view_s {
    card_intr_rec_s rec;
    std::string_view name, desc;
};

struct card_interrupts_ctxt_s {
    card_s card;
    int32_t status = 0;
    std::string error;
    const ShowCardInterruptsCommand* cmd = nullptr;  // its --all and --out-dir
    // The card's interrupts as the child sent them, and the records in them.
    std::string records;
    std::vector<card_intr_view_s> intrs;
    // The API's own text, as the child sent it (may be empty): the views
    // that name the failure rather than say it failed.
    std::string api_error;
};
// One card's output: its table on the screen and in a file, or its JSON.
void card_interrupts_row(out_fields_s& out, const card_interrupts_ctxt_s& c);
// The fields of one interrupt: an object of a JSON list, or a table row.
void card_intr_fields(out_fields_s& out, const card_intr_view_s& intr);

// The forked query of one card's interrupts (every one with cmd's --all;
// without cmd, those a scan reports), made in the thread that forks, and
// what the worker takes of the child's result.
extern const card_work_fork_s<card_interrupts_ctxt_s> k_card_interrupts_fork;

// The record callback of jvx_card_interrupts_get in the child: appends the
// record to the std::string ctxt points to.
void print_card_interrupts(const jvx_card_interrupt_info_s* info, void* ctxt);
// The records of a card's result; false when the result is malformed (a
// record cut short, or a name or description over its bound).
bool card_intr_records_parse(const std::string& records, std::vector<card_intr_view_s>* out);
// The table rows of one interrupt: the row, then a continuation row per
// further 45 characters of the description.
std::string card_intr_rows(const card_intr_view_s& intr);
