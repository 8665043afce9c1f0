// A live progress table for the long per-card updates (a card profile, a
// transceiver's firmware): one row per card, redrawn in place every 100 ms
// while the workers run, until every row has finished. A command asks its
// runner for one (card_action_s::progress, app/card_run.h); the runner
// draws it:
//
//   progress_table_run({.frame = 82, .row_fmt = "%-40s%-24s%-18s\n", .titles = {"Card Id", "Stage", "Status"}},
//                      cards, quiet, [&](size_t i, const progress_tick_s& tick, progress_cells_s* row) {
//                          row->id = ...;
//                          row->stage = ...;
//                          row->finished = ...;   // the card's worker has ended
//                          row->status = row->finished ? "[" + elapsed + "]" : std::string(1, tick.spinner);
//                      });
//
// The header (frame dashes, titles, frame dashes) is printed first. Each tick
// asks every row for its cells, in row order, and writes the frame in one
// write: after the first, one cursor-up (ESC [1A) per row, then "\r" and the
// rows, each formatted by row_fmt. Then it sleeps 100 ms. Ticks come in
// windows of ten; the table ends after a window whose last tick found every
// row finished, so it is drawn at least ten times and its last frame shows
// every row finished. With quiet nothing is written, but the ticks, their
// timing and the calls of the row function stay the same (a caller's
// time-out counted in windows works alike).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct progress_layout_s {
    int frame = 0;                 // dashes above and below the header
    const char* row_fmt = nullptr;  // three "%s" cells and the line end
    const char* titles[3] = {};
};

struct progress_tick_s {
    uint32_t tick = 0;     // 100-ms ticks since the first frame
    uint32_t seconds = 0;  // complete windows of ten ticks before this one
    char spinner = '/';    // '/', '-', '\' or '|' by tick: the same for every running row
};

struct progress_cells_s {
    std::string id;
    std::string stage;
    std::string status;
    bool finished = false;  // counts towards the end of the table
};

using progress_row_fn = std::function<void(size_t row, const progress_tick_s& tick, progress_cells_s* cells)>;

void progress_table_run(const progress_layout_s& layout, size_t rows, bool quiet, const progress_row_fn& row);

// One row as the table prints it: row_fmt with the three cells, cut to 127
// bytes; a cut row keeps its line end, so the rows below stay in place.
std::string progress_row_text(const char* row_fmt, const progress_cells_s& cells);

// A duration as "mm:ss.mmm" (minutes, seconds, milliseconds).
std::string progress_elapsed_text(int64_t ms);
