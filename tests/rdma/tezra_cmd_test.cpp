// show rdma tezra, its statistics and status, run against card 0 of the
// emulator with host interfaces built in the sandbox: which devices, channels
// and queue pairs a telemetry file shows, the statistics report, and the
// refusals, each before the step it guards.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/card/card_test_util.h"

namespace {

namespace fs = std::filesystem;
using cardtest::dashes;

const char* const k_file = "/tmp/tezra.json";
// The second function of a card whose two ports are two PCIe functions.
const char* const k_other_fn = "/tmp/tezra_fn/0000:99:00.1";

// A device of the file: its names and its channels, each with its pairs.
struct tdev_s {
    std::string eth, roce;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> channels;
};

std::string telemetry_json(const std::vector<tdev_s>& devs) {
    std::string j = R"({"app_name": "allreduce", "process_id": 7, "num_device": 1, "device": [)";
    for (size_t d = 0; d < devs.size(); d++) {
        j += d ? ", " : "";
        j += R"({"id": )" + std::to_string(d) + R"(, "eth_device": ")" + devs[d].eth + R"(", "roce_device": ")" +
             devs[d].roce + R"(", "num_channel": 1, "status": "active", "channel": [)";
        for (size_t c = 0; c < devs[d].channels.size(); c++) {
            j += c ? ", " : "";
            j += R"({"id": )" + std::to_string(devs[d].channels[c].first) +
                 R"(, "num_queue_pair": 1, "status": "active", "stats": {"num_wqe_sent": 5}, "queue_pair": [)";
            const auto& qps = devs[d].channels[c].second;
            for (size_t q = 0; q < qps.size(); q++) {
                j += q ? ", " : "";
                j += R"({"id": )" + std::to_string(qps[q]) +
                     R"(, "status": "active", "stats": {"num_wqe_sent": 3, "wqe_completion_stats": []}})";
            }
            j += "]}";
        }
        j += R"(], "stats": {"wqe_stats": {"num_wqe_sent": 9, "wqe_size_stats": []}, "cq_poll_count": 4}})";
    }
    return j + "]}";
}

class TezraCmd : public cardtest::CardCmd {
  protected:
    TezraCmd() { card_count = 1; }
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "lif", "1 name=enpA0");
        iface("enpA0", "roceA0");
        write({{"enpA0", "roceA0", {{3, {100, 101, 102, 103, 104, 105}}, {7, {}}}}});
    }
    void TearDown() override {
        for (const std::string& name : made) {
            testsupport::run({"ip", "link", "del", name});
            std::error_code ec;
            fs::remove_all("/sys/class/net/" + name, ec);
        }
        std::error_code ec;
        fs::remove_all(eth_dir() + "/infiniband", ec);
        fs::remove_all(k_other_fn, ec);
        fs::remove(k_file, ec);
    }

    std::string eth_dir() const { return fs::canonical("/sys/bus/pci/devices/" + cards[0].eth).string(); }
    // A host interface of card 0's Ethernet function (or of another
    // function) with a RoCE device, as its driver makes them.
    void iface(const std::string& name, const std::string& roce, std::string function = "") {
        if (function.empty()) function = eth_dir();
        made.push_back(name);
        ASSERT_EQ(testsupport::run({"ip", "link", "add", name, "type", "bridge"}).status, 0);
        fs::create_directories("/sys/class/net/" + name);
        fs::create_symlink(function, "/sys/class/net/" + name + "/device");
        fs::create_directories(function + "/infiniband/" + roce);
    }
    static void write(const std::vector<tdev_s>& devs) { std::ofstream(k_file) << telemetry_json(devs); }

    static std::string table_head() {
        char head[128];
        snprintf(head, sizeof(head), "%-48s%-14s%-20s\n", "Device", "TEZRA channel", "QP id");
        return head + dashes(82);
    }
    std::string device_col(const std::string& roce) const {
        std::string d = uuid(0) + "/" + roce;
        return d + std::string(48 - d.size(), ' ');
    }
    static std::string channel_col(int id) {
        std::string c = std::to_string(id);
        return c + std::string(14 - c.size(), ' ');
    }

    std::vector<std::string> made;
};

TEST_F(TezraCmd, ChannelsAndPairsOfTheCardsDevices) {
    const std::string pairs = "100, 101, 102, 103, \n" + std::string(62, ' ') + "104, \n" + std::string(62, ' ') + "105\n";
    auto r = tarvok({"show", "rdma", "tezra", "-i", k_file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + table_head() + device_col("roceA0") + channel_col(3) + pairs + std::string(48, ' ') +
                         channel_col(7) + "\n\n");

    struct filter_case {
        std::string channel;
        std::string rows;
    };
    const std::vector<filter_case> cases = {
        {"7x", device_col("roceA0") + channel_col(7) + "\n\n"},
        {" 7 , 3 ", device_col("roceA0") + channel_col(3) + pairs + std::string(48, ' ') + channel_col(7) + "\n\n"},
        {"3,", device_col("roceA0") + channel_col(3) + pairs + "\n"},
    };
    for (const filter_case& c : cases) {
        r = tarvok({"show", "rdma", "tezra", "-i", k_file, "-c", c.channel});
        EXPECT_EQ(r.status, 0) << c.channel << ": " << r.err;
        EXPECT_EQ(r.out, "\n" + table_head() + c.rows) << c.channel;
    }

    // --card draws a warning and changes nothing else; -c is the channel.
    r = tarvok({"show", "rdma", "tezra", "-i", k_file, "--card", "X", "-c", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "WARN - Card UUID/BDF will be ignored\n\n" + table_head() + device_col("roceA0") + channel_col(7) +
                         "\n\n");

    r = tarvok({"show", "rdma", "tezra", "-i", k_file, "-c", "99"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(r.err, "ERROR - No matches found for filter criteria specified\n\n");
}

// Two devices of the card, each with its own channels; a second entry of the
// same names in the file is never used; a device of the file on no host
// interface of the card shows nothing.
TEST_F(TezraCmd, OneEntryPerDeviceTheFirstOfItsNames) {
    set(0, "lif", "2 name=enpA1");
    iface("enpA1", "roceA1", k_other_fn);
    write({{"enpA1", "roceA1", {{8, {1}}}},
           {"enpA0", "roceA0", {{3, {2}}}},
           {"enpA0", "roceA0", {{4, {9}}}},
           {"enpZ0", "roceZ0", {{5, {6}}}}});
    auto r = tarvok({"show", "rdma", "tezra", "-i", k_file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + table_head() + device_col("roceA0") + channel_col(3) + "2\n\n" + device_col("roceA1") +
                         channel_col(8) + "1\n\n");

    r = tarvok({"show", "rdma", "tezra", "-i", k_file, "-e", "enpA1, enpQ"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + table_head() + device_col("roceA1") + channel_col(8) + "1\n\n");
}

// Each refusal comes before the step it guards: the name filters and the
// channel list before any card is asked, the telemetry after the selection.
TEST_F(TezraCmd, Refusals) {
    struct refusal_case {
        std::vector<std::string> args;
        std::string err;
        bool card_asked;
    };
    const std::vector<refusal_case> cases = {
        {{"-e", "eth0", "-r", "roce0"}, "ERROR - Cannot specify both \"--eth-device\" and \"--roce-device\"\n\n", false},
        {{"-c", "1,,2"}, "ERROR - Failed to parse TEZRA channel from 1,,2\n", false},
        {{"-c", " , 1"}, "ERROR - Failed to parse TEZRA channel from ,1\n", false},
        {{"-c", "99999999999999999999"}, "ERROR - Failed to parse TEZRA channel from 99999999999999999999\n", false},
        {{"-i", "/proc/nonexistent"}, "ERROR - telemetry json /proc/nonexistent doesnt exist or not accessible\n", true},
        {{"-i", k_file, "-e", "nosuch0"},
         "ERROR - No device found matching eth-device/roce-device names specified\n\n", true},
        {{"-i", k_file, "-r", "roceA0 "}, "", true},
    };
    for (const refusal_case& c : cases) {
        emu::ctl(std::vector<std::string>{"log", "clear"});
        std::vector<std::string> args = {"show", "rdma", "tezra"};
        if (c.args[0] != "-i") args.insert(args.end(), {"-i", k_file});
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tarvok(args);
        const std::string what = c.args[0] + " " + c.args[1];
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;  // blanks around a name do not count
            continue;
        }
        EXPECT_EQ(r.status, 255) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(emu::ctl(std::vector<std::string>{"log", "0"}).empty(), !c.card_asked) << what;
    }

    // Without the file: the message, then the help of the node invoked.
    for (const std::vector<std::string>& node :
         {std::vector<std::string>{"show", "rdma", "tezra"}, {"show", "rdma", "tezra", "statistics"},
          {"show", "rdma", "tezra", "status"}}) {
        auto r = tarvok(node);
        std::vector<std::string> help = node;
        help.push_back("--help");
        const auto h = tarvok(help);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "ERROR - \"--telemetry\" flag is required\n");
        EXPECT_EQ(r.out, h.out);
    }

    auto r = tarvok({"show", "rdma", "tezra", "status", "-i", k_file, "-c", "U"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "WARN - Card UUID/BDF will be ignored\n\n");
    EXPECT_EQ(r.err, "ERROR - Not implemented\n\n");
}

// A file that does not read ends the command with its error and exit
// status 1; so does a FIFO in the file's place, which is not waited on.
TEST_F(TezraCmd, FileThatDoesNotReadEndsTheProcess) {
    std::ofstream(k_file) << R"({"device": [{"id": "abc"}]})";
    auto r = tarvok({"show", "rdma", "tezra", "statistics", "-i", k_file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "stoull\n");

    const char* fifo = "/tmp/tezra_fifo.json";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo, 0600), 0);
    r = tarvok({"show", "rdma", "tezra", "-i", fifo});
    fs::remove(fifo);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("telemetry json ") + fifo + ": not a regular file\n");
}

TEST_F(TezraCmd, StatisticsOfTheDevicesPairs) {
    // 256 queue pairs on LIF 1: 100 to 105 in its table, 300 beyond it.
    set(0, "rdma_qstate_lif", "1:8");
    set(0, "rdma_qstate_field", "1:send:101:sqcb4.tx_num_pkts=4242");
    write({{"enpA0", "roceA0", {{3, {100, 101, 102, 103, 104, 105, 300}}}}});
    auto r = tarvok({"show", "rdma", "tezra", "statistics", "-i", k_file, "-r", "roceA0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("\nNIC/Lif : " + uuid(0) + " (" + cards[0].bdf + ") / ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" (1)\n" + dashes(110)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  TEZRA Channel Id : 3\n  " + dashes(22)), std::string::npos) << r.out;
    for (int q = 100; q <= 105; q++) {
        EXPECT_NE(r.out.find("    QP id : " + std::to_string(q) + "\n"), std::string::npos) << q;
    }
    EXPECT_EQ(r.out.find("    QP id : 300\n"), std::string::npos);
    EXPECT_NE(r.out.find(" : 4242\n"), std::string::npos);
    size_t telemetry_blocks = 0;
    for (size_t at = 0; (at = r.out.find("    TEZRA statistics:\n", at)) != std::string::npos; at++) telemetry_blocks++;
    EXPECT_EQ(telemetry_blocks, 7u);
    const std::string tail = "    Completion statistics:\n\n  Number of queue pairs : 7\n\n";
    ASSERT_GT(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// A LIF whose queue state the card does not have: its pairs' errors under
// "Lif errors :" on stderr, its report still printed, and the command's
// result left to the cards.
TEST_F(TezraCmd, StatisticsWithAFailedLif) {
    set(0, "lif", "3000 name=enpA1 rdma=1");
    iface("enpA1", "roceA1", k_other_fn);
    write({{"enpA1", "roceA1", {{2, {5, 6}}}}, {"enpA0", "roceA0", {{3, {1}}}}});
    auto r = tarvok({"show", "rdma", "tezra", "statistics", "-i", k_file});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string lif_err = "NIC/Lif " + uuid(0) + " (" + cards[0].bdf + ") / ";
    ASSERT_EQ(r.err.rfind("Lif errors :\n  " + lif_err, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(3000) : ERROR - Failed to get lif qstate 3000, err 2\n" + lif_err), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.rfind("\n\nNIC/Lif : ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" (1)\n"), std::string::npos);
    EXPECT_NE(r.out.find(" (3000)\n"), std::string::npos);
    EXPECT_NE(r.out.find("  Number of queue pairs : 0\n\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Number of queue pairs : 1\n\n"), std::string::npos) << r.out;
}

}  // namespace
