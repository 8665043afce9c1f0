/*
 * Applies the paging rule that every table walk runs after each page, and builds the error and
 * heading lines the two table-view forms print. pipeline_page_step counts the page and lets the
 * table's paging kind end or stall the walk. Otherwise it moves pos->start on to the card's next
 * index.
 */
#include "commands/pipeline/pipeline_table.h"

#include <cerrno>
#include <cstring>

pipeline_page_step_e pipeline_page_step(pipeline_paging_e paging, uint32_t bound, uint32_t next,
                                        pipeline_page_pos_s* pos) {
    // The count includes the page just read, so an end-marked table whose 65536th page still has
    // no marker stalls.
    pos->pages++;
    switch (paging) {
        case PIPELINE_PAGING_END_MARKER:
            if (next == PIPELINE_TABLE_END) return PIPELINE_PAGE_END;
            if (pos->pages >= PIPELINE_TABLE_MAX_PAGES) return PIPELINE_PAGE_STALLED;
            break;
        case PIPELINE_PAGING_ABOVE_BOUND:
            if (next > bound) return PIPELINE_PAGE_END;
            break;
        case PIPELINE_PAGING_TWO_PASS:
            // With a bound of 100, pass 0 reads until a next index above 100. The walk then
            // restarts at 0 with pass 1, and the next index above 100 ends it. The early return
            // skips the advance check, which a start of 0 would otherwise fail.
            if (next > bound) {
                if (pos->pass != 0) return PIPELINE_PAGE_END;
                pos->pass = 1;
                pos->start = 0;
                return PIPELINE_PAGE_NEXT;
            }
            break;
        case PIPELINE_PAGING_END_AT:
            if (next == bound) return PIPELINE_PAGE_END;
            if (next > bound) return PIPELINE_PAGE_STALLED;
            break;
    }
    // This is shared by every kind that has not ended. With start 40 and next 40, the walk would
    // ask again for pages already read.
    if (next <= pos->start) return PIPELINE_PAGE_STALLED;
    pos->start = next;
    return PIPELINE_PAGE_NEXT;
}

std::string pipeline_paging_text(const card_s& card, const char* msg_name) {
    return nic_msg_format(card, std::string("ERROR - ") + msg_name + " paging did not advance\n");
}

std::string pipeline_fixed_error_line(const card_s& card, const std::string& error) {
    return "ERROR: card " + card.uuid + " (" + card.bdf + "): " + error + "\n";
}

std::string pipeline_fixed_fail_text(const card_s& card, int err) {
    // A timeout gets a plain line. Any other errno becomes its strerror text under the card's
    // prefix, inside the error line.
    if (err == ETIMEDOUT) return "ERROR: card " + card.uuid + " (" + card.bdf + ") timed out\n";
    return pipeline_fixed_error_line(card, nic_msg_format(card, "ERROR - " + std::string(strerror(err)) + "\n"));
}

void pipeline_table_heading(const card_s& card) { printf("NIC  : %s (%s)\n\n", card.uuid.c_str(), card.bdf.c_str()); }
