// The live progress table: frames, cursor movement, the end of the display
// in windows of ten ticks, the cut of a long row.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/runtime/progress_table.h"

namespace {

const progress_layout_s k_layout{.frame = 82, .row_fmt = "%-40s%-24s%-18s\n", .titles = {"Card Id", "Stage", "Status"}};

// What the table writes on stdout while fn runs.
template <class F>
std::string stdout_of(F&& fn) {
    fflush(stdout);
    char path[] = "/tmp/progress_table_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    unlink(path);
    const int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    fn();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    char buf[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof(buf))) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

std::string row(const std::string& id, const std::string& stage, const std::string& status) {
    char buf[256];
    snprintf(buf, sizeof(buf), "%-40s%-24s%-18s\n", id.c_str(), stage.c_str(), status.c_str());
    return buf;
}

// Two rows: the first finishes at tick 12, so the display ends after the
// second window; every frame after the first moves up over both rows.
TEST(ProgressTable, FramesAndWindows) {
    std::vector<progress_tick_s> ticks;
    const std::string out = stdout_of([&] {
        progress_table_run(k_layout, 2, false, [&](size_t i, const progress_tick_s& tick, progress_cells_s* c) {
            if (i == 0) ticks.push_back(tick);
            c->id = "card" + std::to_string(i);
            c->finished = i == 1 || tick.tick >= 12;
            c->stage = c->finished ? "Done" : "Activation";
            c->status = c->finished ? "[00:01.200]" : std::string(1, tick.spinner);
        });
    });
    ASSERT_EQ(ticks.size(), 20u);
    for (uint32_t t = 0; t < 20; t++) {
        EXPECT_EQ(ticks[t].tick, t);
        EXPECT_EQ(ticks[t].seconds, t / 10);
        EXPECT_EQ(ticks[t].spinner, "/-\\|"[t % 4]);
    }
    const std::string dashes = std::string(82, '-') + "\n";
    std::string want = dashes + row("Card Id", "Stage", "Status") + dashes;
    for (uint32_t t = 0; t < 20; t++) {
        if (t > 0) want += "\x1b[1A\x1b[1A";
        want += "\r";
        want += t >= 12 ? row("card0", "Done", "[00:01.200]") : row("card0", "Activation", std::string(1, "/-\\|"[t % 4]));
        want += row("card1", "Done", "[00:01.200]");
    }
    EXPECT_EQ(out, want);
}

// Every row finished at once: still one whole window. Quiet: nothing on
// stdout, the same ticks.
TEST(ProgressTable, AtLeastOneWindowAndQuiet) {
    for (bool quiet : {false, true}) {
        size_t calls = 0;
        const std::string out = stdout_of([&] {
            progress_table_run(k_layout, 1, quiet, [&](size_t, const progress_tick_s&, progress_cells_s* c) {
                calls++;
                c->id = "x";
                c->finished = true;
            });
        });
        EXPECT_EQ(calls, 10u);
        if (quiet) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 10);
        }
    }
}

TEST(ProgressTable, LongRowKeepsItsLineEnd) {
    progress_cells_s c{.id = "card", .stage = std::string(200, 's'), .status = "[00:00.001]"};
    const std::string text = progress_row_text(k_layout.row_fmt, c);
    ASSERT_EQ(text.size(), 127u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(40, 86), std::string(86, 's'));

    // A row of 127 bytes with its line end is not cut; control bytes of a
    // stage are shown, not sent to the terminal.
    c.stage = std::string(24, 'a');
    c.status = std::string(62, 'b');
    EXPECT_EQ(progress_row_text(k_layout.row_fmt, c), row("card", std::string(24, 'a'), std::string(62, 'b')));
    c = {.id = "card", .stage = "Erase\x1b[2J", .status = "/"};
    EXPECT_EQ(progress_row_text(k_layout.row_fmt, c), row("card", "Erase\\x1b[2J", "/"));
}

TEST(ProgressTable, ElapsedText) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00.000"}, {61500, "01:01.500"}, {192045, "03:12.045"}, {59999, "00:59.999"}, {6000000, "100:00.000"}};
    for (const auto& [ms, text] : cases) EXPECT_EQ(progress_elapsed_text(ms), text) << ms;
}

}  // namespace
