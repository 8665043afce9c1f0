/*
 * Draws a live progress table on the terminal. A header is printed once. Then every 100 ms a frame
 * is built with one line per row, filled from the caller's row function, and written in one go
 * over the previous frame. The loop checks for completion only on ten-tick boundaries and returns
 * once every row reports finished; tick.seconds counts the boundaries passed before that.
 */
#include "app/runtime/progress_table.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/runtime/runtime.h"
#include "base/text_field.h"

namespace {

constexpr uint32_t k_window_ticks = 10;
constexpr auto k_tick = std::chrono::milliseconds(100);
constexpr char k_cursor_up[] = "\x1b[1A";

// The whole frame in one write, so a terminal never shows half of it.
void frame_write(const std::string& frame) {
    // Flushes stdio first so the header printed through printf appears before these raw writes,
    // which bypass its buffer.
    fflush(stdout);
    for (size_t off = 0; off < frame.size();) {
        ssize_t n = write(STDOUT_FILENO, frame.data() + off, frame.size() - off);
        // A write interrupted by a signal is retried; any other failure, or a zero-byte write,
        // drops the rest of the frame.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

}  // namespace

std::string progress_row_text(const char* row_fmt, const progress_cells_s& cells) {
    char buf[128];
    // Stage and id may come from a card: no escape sequence reaches the terminal.
    const std::string stage = text_safe(cells.stage);
    const std::string id = text_safe(cells.id);
    int n = snprintf(buf, sizeof(buf), row_fmt, id.c_str(), stage.c_str(), cells.status.c_str());
    if (n < 0) return "\n";
    // On truncation buf[127] already holds the terminator, so the line feed at buf[126] keeps one
    // line per row and the cursor-up count right.
    if (static_cast<size_t>(n) >= sizeof(buf)) buf[sizeof(buf) - 2] = '\n';
    return buf;
}

std::string progress_elapsed_text(int64_t ms) {
    if (ms < 0) ms = 0;
    char buf[32];
    // For example, 125430 ms gives minutes 2, seconds 125 % 60 = 5 and milliseconds 430, written
    // as "02:05.430".
    snprintf(buf, sizeof(buf), "%02lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
             static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return buf;
}

void progress_table_run(const progress_layout_s& layout, size_t rows, bool quiet, const progress_row_fn& row) {
    if (!quiet) {
        print_separator(layout.frame, stdout);
        printf(layout.row_fmt, layout.titles[0], layout.titles[1], layout.titles[2]);
        print_separator(layout.frame, stdout);
    }
    progress_tick_s tick;
    std::string frame;
    progress_cells_s cells;
    for (bool first = true;; first = false) {
        size_t finished = 0;
        tick.spinner = "/-\\|"[tick.tick % 4];
        frame.clear();
        if (!first) {
            // The first frame has nothing above it to overwrite; later frames climb back over the
            // rows lines of the last one.
            for (size_t i = 0; i < rows; i++) frame += k_cursor_up;
        }
        frame += '\r';
        for (size_t i = 0; i < rows; i++) {
            // Cleared per row so fields set for one row never carry into the next.
            cells = progress_cells_s{};
            row(i, tick, &cells);
            if (cells.finished) finished++;
            frame += progress_row_text(layout.row_fmt, cells);
        }
        if (!quiet) frame_write(frame);
        tick.tick++;
        std::this_thread::sleep_for(k_tick);
        if (tick.tick % k_window_ticks == 0) {
            // Uses the finished count of the frame just drawn, so at least ten frames appear even
            // when every row is done at once.
            if (finished == rows) return;
            tick.seconds++;
        }
    }
}
