// Shared by the legend tests: every card's worker lists LIF 5 at the same
// moment, twice, in a process of their own (the mark that a legend was printed
// lasts as long as the process, so the test's own process would spoil it).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/jvx_lif.h"
#include "tests/rdma/rdma_test_util.h"

namespace rdmatest {

constexpr const char* k_legend_lif_uuid = "05000070-0100-0000-4242-024b56a00100";

inline size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// One card's worker: what it prints for the LIF, "!failed" first when the
// card would not answer.
using legend_fetch_fn = std::function<std::string(card_s& card, const jvx_lif_info_s& lif)>;

// Every card's worker, each mapping its card in its own thread; their texts
// one after the other, or "!" and why when a card could not be mapped.
inline std::string legend_all_cards(const std::vector<card_s>& cards, const legend_fetch_fn& fetch) {
    std::vector<std::string> out(cards.size());
    std::vector<std::thread> workers;
    for (size_t i = 0; i < cards.size(); i++) {
        workers.emplace_back([&cards, &out, &fetch, i] {
            card_s card = cards[i];
            std::string err;
            if (card_sdk_init(card, err) != 0) {
                out[i] = "!" + err;
                return;
            }
            jvx_lif_info_s lif;
            lif.lif_uuid = k_legend_lif_uuid;
            lif.lif_id = 5;
            lif.rdma_enabled = true;
            out[i] = fetch(card, lif);
        });
    }
    for (std::thread& w : workers) w.join();
    std::string all;
    for (const std::string& o : out) all += o;
    return all;
}

// Two cards, reset, each set up by pair_on(index); their workers run twice in
// a child process, whose text comes back in text. Call under
// ASSERT_NO_FATAL_FAILURE.
inline void legend_run(const std::function<void(const std::string& card_index)>& pair_on,
                       const legend_fetch_fn& fetch, std::vector<card_s>& cards, std::string& text) {
    emu::reset();
    const std::vector<emu::card_info> infos = emu::cards();
    ASSERT_EQ(infos.size(), 2u);
    for (const emu::card_info& c : infos) {
        pair_on(std::to_string(c.index));
        cards.push_back(paltest::card_record(c));
    }

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        const std::string all = legend_all_cards(cards, fetch) + legend_all_cards(cards, fetch);
        size_t off = 0;
        while (off < all.size()) {
            const ssize_t n = write(fds[1], all.data() + off, all.size() - off);
            if (n <= 0) _exit(1);
            off += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace rdmatest
