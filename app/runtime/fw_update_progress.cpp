/*
 * Renders one firmware-update table row's cells, and writes one card's collected output to the log
 * stream under a separator line. The header's table and report templates call these once per card.
 */
#include "app/runtime/fw_update_progress.h"

const progress_layout_s k_fw_update_layout{
    .frame = 94, .row_fmt = "%-40s%-36s%-18s\n", .titles = {"Card Id", "Stage", "Progress"}};

void fw_update_progress_cells(const fw_update_progress_entry_s& entry, const card_progress_card_s& card,
                              const progress_tick_s& tick, fw_update_finished_e finished, progress_cells_s* cells) {
    cells->id = entry.id;
    cells->stage = entry.stage;
    cells->status = std::to_string(entry.progress);
    cells->status += '%';
    if (!card.finished) {
        cells->status += ' ';
        cells->status += tick.spinner;
    } else if (finished == FW_UPDATE_FINISHED_BRACKET || !card.elapsed.empty()) {
        cells->status += " [";
        cells->status += card.elapsed;
        cells->status += ']';
    }
}

void fw_update_log_write(FILE* log, const std::string& uuid, const std::string& output) {
    print_separator(85, log);
    fprintf(log, "NIC : %s\n%s\n\n\n", uuid.c_str(), output.c_str());
    fflush(log);
}
