// The queue-pair statistics table's legend, once in a whole run: two cards'
// workers build their tables at the same moment, in a process of their own
// (the mark that the legend was printed lasts as long as the process).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "commands/rdma/rdma_qp_stats.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

constexpr const char* k_lif_uuid = "05000070-0100-0000-4242-024b56a00100";

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Pair 3 of LIF 5 on card i in use, with traffic.
void pair_on(int i) {
    const std::string c = std::to_string(i);
    emu::ctl({"set", c, "rdma_qstate_lif", "5"});
    emu::ctl({"set", c, "rdma_qstate_field", "5:send:3:sqcb0.state=4,sqcb0.q.total=1,sqcb4.tx_num_pkts=8"});
}

// Both cards' tables, built in a thread each; "!" and why when a card could
// not be read.
std::string both_cards(const std::vector<card_s>& cards) {
    std::vector<std::string> out(cards.size());
    std::vector<std::thread> workers;
    for (size_t i = 0; i < cards.size(); i++) {
        workers.emplace_back([&cards, &out, i] {
            card_s card = cards[i];
            std::string err;
            if (card_sdk_init(card, err) != 0) {
                out[i] = "!" + err;
                return;
            }
            jvx_lif_info_s lif;
            lif.lif_uuid = k_lif_uuid;
            lif.lif_id = 5;
            lif.rdma_enabled = true;
            rdma_qp_stats_get_req_s req;
            req.lifs = {lif};
            req.state_all = true;
            req.brief = true;
            rdma_qp_stats_get_rsp_s rsp;
            if (card_rdma_queue_pair_stats_get(card, req, &rsp) != 0) out[i] = "!failed";
            for (const auto& r : rsp.lif_rsps) out[i] += r.output;
        });
    }
    for (std::thread& w : workers) w.join();
    std::string all;
    for (const std::string& o : out) all += o;
    return all;
}

TEST(QpStatsLegend, OncePerRun) {
    emu::reset();
    const std::vector<emu::card_info> infos = emu::cards();
    ASSERT_EQ(infos.size(), 2u);
    std::vector<card_s> cards;
    for (const emu::card_info& c : infos) {
        pair_on(c.index);
        cards.push_back(paltest::card_record(c));
    }

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        const std::string text = both_cards(cards) + both_cards(cards);
        size_t off = 0;
        while (off < text.size()) {
            const ssize_t n = write(fds[1], text.data() + off, text.size() - off);
            if (n <= 0) _exit(1);
            off += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(text.find('!'), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "Legend\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "Number of queue pairs : 1\n"), 4u);
    EXPECT_EQ(count_of(text, "\n3              8    "), 4u);
}

}  // namespace
