// The nodes of show lif, update lif, clear lif, show rdma, show pipeline and
// clear pipeline internal: which commands each group lists, which flags each
// node takes and shows, and what the parser leaves in the command objects.
// Most of it runs through a tree built in this process; what must show that
// no card is asked runs the real program in the sandbox.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/runtime/card_flags.h"
#include "app/tree/root.h"
#include "commands/pipeline/show_internal_table_key.h"
#include "commands/pipeline/show_internal_table_mac_vlan.h"
#include "commands/rdma/lif_pkt_dma.h"
#include "commands/rdma/show_rdma_qp.h"
#include "commands/rdma/show_rdma_queue.h"
#include "commands/rdma/show_rdma_tezra.h"
#include "commands/rdma/update_lif.h"
#include "tests/entry/in_process.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace {

using Cobalt::detail::Command;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testsupport::run_result;
using strings = std::vector<std::string>;

std::string join(const strings& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// One command line through a tree of its own, so that no flag value is left
// over from another case. err holds both what the framework writes through
// std::cerr and what a Run writes to the stderr descriptor.
struct parsed_s {
    std::shared_ptr<Command> root = tarvok_tree_create();
    run_result r;

    explicit parsed_s(const strings& words) {
        CaptureStderr();
        {
            entrytest::captured c;
            r.status = root->Execute(words) & 0xff;
            r.out = c.out.str();
            r.err = c.err.str();
        }
        r.err += GetCapturedStderr();
    }

    // The command object of the node at path.
    template <class X>
    X& object(strings path) {
        std::shared_ptr<Command> node = root->Find(path);
        EXPECT_TRUE(path.empty()) << "no node " << path.front();
        return *static_cast<X*>(node->command_object_.get());
    }
};

// The "Available commands:" rows of a usage, as "name | description".
strings listed_commands(const std::string& usage) {
    strings listed;
    size_t start = usage.find("Available commands:\n");
    if (start == std::string::npos) return listed;
    std::istringstream lines(usage.substr(start + 20));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        size_t name_end = line.find(' ', 2);
        size_t text = line.find_first_not_of(' ', name_end);
        listed.push_back(line.substr(2, name_end - 2) + " | " + line.substr(text));
    }
    return listed;
}

// The lines of one flag group of a help text ("Flags:" or "Global Flags:"),
// each cut at its first blank run: "--card, -c <ARG>".
strings flag_group(const std::string& help, const std::string& title) {
    strings flags;
    size_t start = help.find("\n" + title + "\n");
    if (start == std::string::npos) return flags;
    std::istringstream lines(help.substr(start + title.size() + 2));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        size_t gap = line.find("  ", 2);
        flags.push_back(line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2));
    }
    return flags;
}

TEST(LifRdmaPipelineTree, GroupsListTheirCommands) {
    struct listing_case {
        strings words;
        strings listed;
    };
    const std::vector<listing_case> cases = {
        // packet-dma-address and pcie are hidden.
        {{"show", "lif"}, {"internal | Show lif internal", "statistics | Show logical interface (lif) statistics"}},
        {{"show", "lif", "internal"}, {"queue-to-ud-pinning | Show lif internal queue to UXDMA pinning"}},
        // pcie and packet-dma-address hidden.
        {{"update", "lif"}, {}},
        {{"clear", "lif"}, {"statistics | Clear lif statistics"}},
        // tezra hidden, and its children too.
        {{"show", "rdma"},
         {"queue | Show RDMA queue information", "queue-pair | Show RDMA queue pair information",
          "statistics | Show RDMA statistics information"}},
        {{"show", "rdma", "tezra"}, {}},
        {{"show", "rdma", "queue"}, {"statistics | Show RDMA queue statistics information"}},
        {{"show", "rdma", "queue-pair"}, {"statistics | Show RDMA queue pair statistics information"}},
        {{"show", "pipeline"}, {"internal | Show pipeline internal commands", "rdma | Show pipeline RDMA information"}},
        {{"show", "pipeline", "internal"},
         {"anomalies | Show pipeline internal anomalies commands", "auto-clear | auto clear commands",
          "rdma | internal RDMA commands", "rdma-drop | Show RDMA drop test parameters and counters",
          "rsq-ring | rsq ring commands", "statistics | internal statistics commands",
          "table | internal table commands"}},
        {{"show", "pipeline", "internal", "table"},
         {"checksum | Show checksum TCAM table entries", "decode-roce-opcode | Show decode_roce_opcode table entries",
          "key-table | Show pipeline internal table key-table",
          "key-table-xlate | Show pipeline internal table key-table translations",
          "lif-properties-h2s | Show LIF properties host-to-switch table entry information",
          "lif-properties-s2h | Show LIF properties table information",
          "mac-vlan-filter | MAC_VLAN_FILTER table entry information", "nacl | Show NACL table entries",
          "rss-indir | Show RSS indirection table information", "rss-params | Show RSS paramater table information"}},
        {{"show", "pipeline", "internal", "statistics"},
         {"cache | internal statistics cache info", "global | internal statistics global commands",
          "memory | Show pipeline internal statistics memory"}},
        {{"show", "pipeline", "internal", "rdma"},
         {"ack-timeout-mode | Show ACK timeout mode", "anomalies | Show pipeline internal RDMA anomalies",
          "queue-ring | Show pipeline internal RDMA queue-ring"}},
        // tezra hidden.
        {{"show", "pipeline", "internal", "rdma", "anomalies"}, {}},
        {{"clear", "pipeline", "internal"},
         {"state | Clear pipeline internal state", "statistics | internal statistics commands"}},
        {{"clear", "pipeline", "internal", "statistics"}, {"global | internal statistics global commands"}},
    };
    for (const auto& c : cases) {
        strings words = c.words;
        words.push_back("--help");
        run_result r = parsed_s(words).r;
        EXPECT_EQ(r.status, 0) << join(words);
        EXPECT_EQ(r.err, "") << join(words);
        EXPECT_EQ(listed_commands(r.out), c.listed) << join(words) << "\n" << r.out;
    }
}

// A group prints its usage and fails; none of them says "not available".
TEST(LifRdmaPipelineTree, GroupNodesPrintTheirUsage) {
    const std::vector<strings> groups = {
        {"show", "lif", "internal"},
        {"clear", "lif", "-c", "x"},
        {"show", "rdma", "-b", "y"},
        {"show", "pipeline"},
        {"show", "pipeline", "internal"},
        {"show", "pipeline", "internal", "table", "--card", "x"},
        {"show", "pipeline", "internal", "statistics"},
        {"clear", "pipeline", "internal", "statistics"},
        // Takes its flags, and has no command to list.
        {"show", "pipeline", "rdma", "--card", "x"},
    };
    for (const auto& words : groups) {
        strings path;
        for (const auto& w : words) {
            if (w[0] == '-') break;
            path.push_back(w);
        }
        run_result r = parsed_s(words).r;
        EXPECT_EQ(r.status, 255) << join(words);
        EXPECT_EQ(r.err, "") << join(words);
        EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u) << join(words) << "\n" << r.out;
        EXPECT_EQ(r.out.find("not available"), std::string::npos) << join(words) << "\n" << r.out;
        const bool has_children = path != strings{"show", "pipeline", "rdma"};
        EXPECT_EQ(r.out.find("  tarvok " + join(path) + " [command]\n") != std::string::npos, has_children)
            << join(words) << "\n"
            << r.out;
        EXPECT_EQ(r.out.find("Available commands:") != std::string::npos, has_children) << join(words) << "\n" << r.out;
    }
}

TEST(LifRdmaPipelineTree, FlagsShownInHelp) {
    struct help_case {
        strings path;
        strings own;     // "Flags:"
        strings global;  // "Global Flags:"
    };
    const strings card_pair = {"--card, -c <card-uuid1, card-uuid2, ...>", "--bdf, -b <card-bdf1, card-bdf2, ...>"};
    const strings lif_group = {"--card, -c <card-uuid1, card-uuid2, ...>", "--bdf, -b <card-bdf1, card-bdf2, ...>",
                               "--lif, -l <lif-uuid1, lif-uuid2, ...>"};
    const std::vector<help_case> cases = {
        {{"show", "lif"},
         {"--json, -j", "--detail, -d"},
         {"--card, -c <card-uuid1, card-uuid2, ...>", "--bdf, -b <card-bdf1, card-bdf2, ...>",
          "--lif, -l <lif-uuid1, lif-uuid2, ...>"}},
        {{"show", "lif", "statistics"}, {"--json, -j", "--rdma"}, lif_group},
        // --rdma-mtu is hidden.
        {{"update", "lif"}, {}, lif_group},
        // --read-relaxed-ordering and --relaxed-ordering are hidden.
        {{"update", "lif", "pcie"}, {"--write-relaxed-ordering, -w <pcie-write-relaxed-ordering>"}, lif_group},
        {{"update", "lif", "packet-dma-address"},
         {"--adjust, -a <no. of bytes to adjust>", "--queue-id, -q <queue-id>"},
         lif_group},
        // --raw is hidden; --list comes last.
        {{"show", "rdma", "queue-pair"},
         {"--lif-hw-id <lif-hw-id>", "--queue-pair-id <queue-pair-id1, queue-pair-id2, ...>", "--used", "--status",
          "--summary", "--detail", "--json, -j", "--list"},
         {"--lif <lif-uuid>", "--src-ip <source-ip>", "--dst-ip <destination-ip>", "--state <state1, state2, ...>",
          "--error-disabled", "--tezra-cts", "--tezra-data", card_pair[0], card_pair[1]}},
        {{"show", "rdma", "queue"},
         {"--lif-hw-id <lif-hw-id>", "--queue-id <queue-id>", "--summary", "--json, -j", "--list"},
         {"--lif <lif-uuid>", "--type <queue-type>", "--status", "--state <queue-state1, queue-state2, ...>",
          "--error-disabled", card_pair[0], card_pair[1]}},
        {{"show", "rdma", "tezra"},
         {"--input-json, -i <tezra-telemetry-path>", "--eth-device, -e <eth-device1, eth-device2, ...>",
          "--roce-device, -r <roce1, roce2, ...>", "--channel, -c <channel-id1, channel-id2, ...>"},
         card_pair},
        {{"show", "pipeline", "internal", "rsq-ring"}, {}, {"--card, -c <ARG>", "--bdf, -b <ARG>"}},
        {{"show", "pipeline", "internal", "auto-clear"}, {}, card_pair},
        // Its own pair and the table's.
        {{"show", "pipeline", "internal", "table", "nacl"}, card_pair, card_pair},
        // No node above it carries card flags.
        {{"show", "pipeline", "internal", "statistics", "memory"}, card_pair, {}},
        {{"show", "pipeline", "internal", "statistics", "cache"},
         {card_pair[0], card_pair[1], "--p4-pipeline, -p <p4-pipeline>", "--instruction-cache, -i", "--data-cache, -d",
          "--mpu-cache, -m"},
         {}},
        // --level is hidden.
        {{"show", "pipeline", "internal", "table", "key-table-xlate"},
         {"--lif <lif-uuid>", "--lif-hw-id <lif-hw-id>", "--key-xlate-index <key-xlate-index>", "--key-type <key-type>",
          "--address-to-xlate <address-to-xlate>"},
         card_pair},
        {{"show", "pipeline", "internal", "table", "mac-vlan-filter"},
         {"--table-index, -i <table-index>", "--all"},
         card_pair},
        {{"show", "pipeline", "internal", "anomalies"},
         {card_pair[0], card_pair[1], "--json, -j", "--interrupts", "--port", "--packet-buffer", "--lif", "--rdma"},
         {}},
        {{"show", "pipeline", "internal", "rdma"}, {"--skip-data-copy, -s", "--json, -j"}, card_pair},
        {{"show", "pipeline", "internal", "rdma", "anomalies"},
         {"--lif <lif-uuid>", "--lif-hw-id <lif-hw-id>"},
         card_pair},
        {{"show", "pipeline", "internal", "rdma", "queue-ring"},
         {"--lif <lif-uuid>", "--queue-id <queue-id>", "--type <queue-type>", "--ring-id <ring-id>",
          "--start-entry-id <start-entry-id>", "--num-entry <num-entry>"},
         card_pair},
        {{"clear", "pipeline", "internal", "state"}, card_pair, {}},
    };
    for (const auto& c : cases) {
        strings words = c.path;
        words.push_back("--help");
        run_result r = parsed_s(words).r;
        EXPECT_EQ(r.status, 0) << join(words);
        EXPECT_EQ(flag_group(r.out, "Flags:"), c.own) << join(words) << "\n" << r.out;
        EXPECT_EQ(flag_group(r.out, "Global Flags:"), c.global) << join(words) << "\n" << r.out;
    }
}

// Hidden or inherited, these flags parse and reach the command.
TEST(LifRdmaPipelineTree, HiddenAndInheritedFlagsParse) {
    // update lif runs: its hidden flag and the inherited --lif reach it.
    run_result r = parsed_s({"update", "lif", "--rdma-mtu", "4096", "-l", "x"}).r;
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR - Invalid UUID \"x\"\n");
}

// The same for the nodes that run: their own checks answer, not the parser.
TEST(LifRdmaPipelineTree, HiddenAndInheritedFlagsParseOnRunningNodes) {
    const std::vector<std::pair<strings, std::string>> cases = {
        {{"show", "rdma", "queue-pair", "--raw", "--used", "--lif", "x", "--lif-hw-id", "3"},
         "ERROR - Specify only one of lif uuid or h/w id\n"},
        {{"show", "rdma", "queue", "statistics", "--type", "sq", "--state", "all", "--status", "--error-disabled",
          "--lif", "x", "--drop", "--lif-hw-id", "3"},
         "ERROR - Specify only one of lif uuid or h/w id\n\n"},
        {{"show", "rdma", "tezra", "status", "-c", "x", "-i", "/f", "-e", "a", "-r", "b"},
         "ERROR - Cannot specify both \"--eth-device\" and \"--roce-device\"\n\n"},
        // update lif pcie, show lif packet-dma-address, clear lif statistics
        {{"update", "lif", "pcie", "-r", "enable", "-p", "disable", "-w", "enable", "-c", "x"},
         "ERROR - Invalid UUID \"x\"\n"},
        {{"show", "lif", "packet-dma-address", "-q", "3", "-l", "x"},
         "ERROR - Invalid UUID, specify only one valid lif UUID only\n"},
        {{"clear", "lif", "statistics", "-l", "x"}, "ERROR - Invalid UUID \"x\"\n"},
        // show lif statistics, show lif pcie, show lif internal queue-to-ud-pinning
        {{"show", "lif", "statistics", "--rdma", "-j", "-l", "x"}, "ERROR - Invalid UUID \"x\"\n"},
        {{"show", "lif", "pcie", "-j", "-l", "x"}, "ERROR - Invalid UUID \"x\"\n"},
        {{"show", "lif", "internal", "queue-to-ud-pinning", "-b", "y"}, "Error : Invalid BDF y\n"},
        // tezra's warning goes to stdout.
        {{"show", "pipeline", "internal", "rdma", "anomalies", "tezra", "-i", "/f", "-b", "y"}, ""},
        {{"show", "pipeline", "internal", "rdma", "queue-ring", "--type", "sq", "--card", "x"},
         "ERROR - Invalid UUID \"x\"\n"},
    };
    for (const auto& [words, err] : cases) {
        run_result r = parsed_s(words).r;
        EXPECT_EQ(r.status, 255) << join(words);
        EXPECT_EQ(r.err, err) << join(words);
    }
}

// An own flag of a node is not its children's.
TEST(LifRdmaPipelineTree, OwnFlagsStayOnTheirNode) {
    const std::vector<std::pair<strings, std::string>> cases = {
        {{"show", "lif", "pcie", "--rdma"}, "rdma"},
        {{"show", "lif", "internal", "queue-to-ud-pinning", "-j"}, "j"},
        {{"show", "rdma", "queue-pair", "statistics", "--used"}, "used"},
        {{"show", "rdma", "queue-pair", "statistics", "--summary"}, "summary"},
        {{"show", "rdma", "queue-pair", "statistics", "--detail"}, "detail"},
        {{"show", "rdma", "queue-pair", "statistics", "--status"}, "status"},
        {{"show", "rdma", "queue-pair", "statistics", "--raw"}, "raw"},
        {{"show", "rdma", "queue-pair", "statistics", "--list"}, "list"},
        {{"show", "rdma", "queue", "statistics", "--summary"}, "summary"},
        {{"show", "rdma", "queue", "statistics", "--raw"}, "raw"},
        {{"show", "rdma", "queue", "statistics", "--list"}, "list"},
        {{"show", "rdma", "tezra", "statistics", "--channel", "1"}, "channel"},
        {{"show", "pipeline", "internal", "rdma", "queue-ring", "--lif-hw-id", "1"}, "lif-hw-id"},
        {{"show", "pipeline", "internal", "rdma", "anomalies", "tezra", "--lif", "x"}, "lif"},
        {{"show", "pipeline", "internal", "rdma", "ack-timeout-mode", "-s"}, "s"},
    };
    for (const auto& [words, flag] : cases) {
        run_result r = parsed_s(words).r;
        EXPECT_EQ(r.status, 255) << join(words);
        EXPECT_EQ(r.err, "Error : Unknown flag: " + flag + "\n") << join(words);
        EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u) << join(words) << "\n" << r.out;
    }
}

TEST(LifRdmaPipelineTree, ParsedMembers) {
    {
        // On tezra -c is its own --channel; below it, --card.
        parsed_s p({"show", "rdma", "tezra", "-c", "1,2"});
        auto& tezra = p.object<ShowRDMATEZRACommand>({"show", "rdma", "tezra"});
        EXPECT_EQ(tezra.channel, "1,2");
        EXPECT_EQ(Cobalt::detail::FlagValue(&tezra, "card"), "");
    }
    {
        parsed_s p({"show", "rdma", "tezra", "statistics", "-c", "U", "-e", "eth0"});
        auto& stats = p.object<ShowRDMATEZRAStatisticsCommand>({"show", "rdma", "tezra", "statistics"});
        EXPECT_EQ(Cobalt::detail::FlagValue(&stats, "card"), "U");
        EXPECT_EQ(stats.eth_device, "eth0");
        EXPECT_EQ(p.object<ShowRDMATEZRACommand>({"show", "rdma", "tezra"}).channel, "");
    }

    const strings mac_vlan = {"show", "pipeline", "internal", "table", "mac-vlan-filter"};
    struct mac_vlan_case {
        strings flags;
        uint32_t index;
    };
    for (const auto& c : std::vector<mac_vlan_case>{{{}, 1024}, {{"-i", "0x3ff"}, 1023}, {{"-i", "0"}, 0}}) {
        strings words = mac_vlan;
        words.insert(words.end(), c.flags.begin(), c.flags.end());
        parsed_s p(words);
        EXPECT_EQ(p.object<ShowPipelineInternalTableMacVlan>(mac_vlan).table_index, c.index) << join(words);
    }

    const strings xlate = {"show", "pipeline", "internal", "table", "key-table-xlate"};
    struct xlate_case {
        std::string address;
        unsigned long value;
    };
    // Decimal without "0x", whatever the usage says.
    for (const auto& c : std::vector<xlate_case>{{"10", 10}, {"0x10", 16}, {"0x7fff00001000", 0x7fff00001000}}) {
        strings words = xlate;
        words.insert(words.end(), {"--address-to-xlate", c.address});
        parsed_s p(words);
        auto& x = p.object<ShowPipelineInternalTableKeyTableXlate>(xlate);
        EXPECT_EQ(x.address_to_xlate, c.value) << c.address;
        EXPECT_EQ(x.lif_hw_id, k_lif_hw_id_any) << c.address;
    }

    {
        // Not given: the values that say so, none of them 0.
        parsed_s p({"update", "lif", "packet-dma-address"});
        auto& dma = p.object<UpdateLifPKtDMACommand>({"update", "lif", "packet-dma-address"});
        EXPECT_EQ(dma.adjust, 2147483647);
        EXPECT_EQ(dma.queue_id, 0xFFFFFFFFu);
        EXPECT_EQ(p.object<UpdateLifCommand>({"update", "lif"}).rdma_mtu, 0xFFFFFFFFu);
        EXPECT_EQ(p.object<ShowRDMAQueueCommand>({"show", "rdma", "queue"}).queue_id, 0xFFFFFFFFu);
        EXPECT_EQ(p.object<ShowRDMAQueueCommand>({"show", "rdma", "queue"}).lif_hw_id, 0xFFFFu);
        EXPECT_EQ(p.object<ShowRDMAQPCommand>({"show", "rdma", "queue-pair"}).lif_hw_id, 0xFFFFu);
    }
    {
        parsed_s p({"update", "lif", "packet-dma-address", "--adjust=-64", "-q", "0x10", "-l", "x"});
        auto& dma = p.object<UpdateLifPKtDMACommand>({"update", "lif", "packet-dma-address"});
        EXPECT_EQ(dma.adjust, -64);
        EXPECT_EQ(dma.queue_id, 16u);
        EXPECT_EQ(Cobalt::detail::FlagValue(&dma, "lif"), "x");
    }
}

// A table index that is not a number stops the command before any card is
// asked: the framework prints the usage alone for a text that reads as no
// number, and names the value when only its tail is wrong.
TEST(LifRdmaPipelineTree, BadNumberAsksNoCard) {
    emu::reset();
    const strings mac_vlan = {"show", "pipeline", "internal", "table", "mac-vlan-filter"};
    struct bad_case {
        std::string value;
        std::string err;
    };
    for (const auto& c : std::vector<bad_case>{{"zz", ""}, {"3ff", "Error : Invalid input 3ff for i\n"}}) {
        strings argv = {testsupport::built("tarvok")};
        argv.insert(argv.end(), mac_vlan.begin(), mac_vlan.end());
        argv.insert(argv.end(), {"-i", c.value});
        run_result r = testsupport::run(argv, {"-SUDO_USER", "-SUDO_UID"});
        EXPECT_EQ(r.status, 255) << c.value;
        EXPECT_EQ(r.err, c.err) << c.value;
        EXPECT_EQ(r.out.rfind("Usage:\n  tarvok " + join(mac_vlan) + " [flags]\n", 0), 0u) << r.out;
    }
    EXPECT_EQ(emu::ctl("log 0"), "");
    EXPECT_EQ(emu::ctl("log 1"), "");
}

// A node with --lif-hw-id alone, for its range rule.
class LifHwIdNode {
public:
    static inline LifHwIdNode* made = nullptr;
    Cobalt::Talkback talkback;
    uint32_t lif_hw_id;

    static constexpr Cobalt::CommandInfo info{.use = "hw-id", .description = "LIF hardware id"};
    void RegisterFlags() {
        made = this;
        register_lif_hw_id_flag(this, &lif_hw_id);
    }
};

// The id's range rule on --lif-hw-id given with the id. The parser reads
// the flag's text as an int, so the id is stored over a parsed one: every
// 32-bit id reaches the rule.
int32_t lif_hw_id_check(uint32_t id) {
    std::shared_ptr<Command> node = Cobalt::detail::Convert<LifHwIdNode>{}();
    Command::ParseFlags(node->AllFlags(), {{"--lif-hw-id", "0"}});
    LifHwIdNode::made->lif_hw_id = id;
    const Cobalt::FlagRule rules[] = {k_lif_hw_id_range_rule};
    return node->CheckFlagRules(rules);
}

TEST(LifRdmaPipelineTree, LifHwIdCheck) {
    struct check_case {
        uint32_t id;
        int32_t result;
        std::string err;
    };
    const std::string refused = "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n";
    // 131071 would reach the card as 0xFFFF: every LIF.
    for (const auto& c : std::vector<check_case>{{7, 0, ""},
                                                 {0, 0, ""},
                                                 {65535, 0, ""},
                                                 {65536, -1, refused},
                                                 {131071, -1, refused},
                                                 {0xFFFFFFFF, -1, refused}}) {
        CaptureStderr();
        EXPECT_EQ(lif_hw_id_check(c.id), c.result) << c.id;
        EXPECT_EQ(GetCapturedStderr(), c.err) << c.id;
    }
}

}  // namespace
