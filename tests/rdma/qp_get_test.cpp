// The queue-pair query against the emulator's card memory: which pairs the
// selection passes, the header templates of the four forms and one of no
// form, and what each output mode writes per LIF.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rdma/rdma_qp_get.h"
#include "tests/rdma/lif_view_test_util.h"

namespace {

using namespace rdmatest;
namespace pt = boost::property_tree;

// Header templates in the window's part that tests own (8-byte units).
constexpr uint64_t k_tmpl = 0x1e800000;

// Splits on newlines; a trailing newline adds no final empty entry, while a blank line inside the
// text gives "".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character past each hit, so overlapping occurrences are counted too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// "label : value" with the label padded to width.
std::string kv(const std::string& label, const std::string& value, size_t width) {
    // A label longer than width is not cut, only left unpadded; kv("Local queue pair id", "3", 60)
    // gives the 19-character label, 41 spaces, " : 3".
    return label + std::string(label.size() < width ? width - label.size() : 0, ' ') + " : " + value;
}

class QpGet : public RdmaLifView<qp_view> {
  protected:
    // All states plus show_mac let any pair with a ring pass and fill the MAC columns of the list
    // row.
    void SetUp() override {
        RdmaLifView::SetUp();
        req.state_all = true;
        req.show_mac = true;
    }

    static void tmpl(uint64_t unit, const std::string& conf) {
        char a[32];
        // The template is written to emulator card 0 through its control command as
        // "0x<unit>:<conf>"; k_tmpl + 32 is 0x1e800020, the address the IPv6 selection case names.
        snprintf(a, sizeof(a), "0x%lx:", unit);
        emu::ctl({"set", "0", "rdma_header_template", a + conf});
    }
    // Pair q ready to send and receive, its template at unit.
    static void pair(uint32_t q, uint64_t unit, uint32_t size, const std::string& more = "") {
        char f[160];
        // Send state 4 and receive state 3 show as "RTS/RTR", and remote pair 0x11 shows as 17 in
        // the row and in the raw JSON.
        snprintf(f, sizeof(f),
                 "sqcb0.state=4,sqcb0.q.total=1,sqcb2.dst_qp=0x11,sqcb1.header_template_addr=0x%lx,"
                 "sqcb1.header_template_size=%u",
                 unit, size);
        // Extra fields from more are joined after a comma in the same fields call as the defaults.
        fields(5, "send", q, f + (more.empty() ? "" : "," + more));
        fields(5, "receive", q, "rqcb1.state=3,rqcb0.state=3");
    }
};

TEST_F(QpGet, ListRowOfIpv4Pair) {
    tmpl(k_tmpl,
         "size=42,smac=02:00:00:00:00:01,dmac=02:00:00:00:00:02,sip=10.0.0.1,dip=192.168.7.200,sport=49152,"
         "dport=4791,dscp=26,ack_dscp=46");
    pair(3, k_tmpl, 42);
    ASSERT_EQ(get(), 0);
    const std::string text = lif_text();
    char row[256];
    // The expected row: no pcp was set on this 42-byte template, so the PCP column holds "-" while
    // DSCP and ACK-DSCP carry 26 and 46.
    snprintf(row, sizeof(row), "%-10u%-10u%-10s%-10s%-20s%-20s%-40s%-40s%-7u%-7u%-5s%-5u%-10u", 3, 0x11, "RC",
             "RTS/RTR", "02:00:00:00:00:01", "02:00:00:00:00:02", "10.0.0.1", "192.168.7.200", 49152, 4791, "-", 26,
             46);
    char head1[256], head2[256];
    snprintf(head1, sizeof(head1), "%-10s%-10s%-10s%-10s%-20s%-20s%-40s%-40s%-7s%-7s%-5s%-5s%-10s", "LocalQP",
             "RemoteQP", "Service", "LQ/RQ", "SrcMACAddress", "DstMACAddress", "SrcIPAddress", "DstIPAddress", "Src",
             "Dst", "PCP", "DSCP", "ACK-DSCP");
    // The second header line carries only the ID, Type, State and Port parts; the address columns
    // under it are left blank.
    snprintf(head2, sizeof(head2), "%-10s%-10s%-10s%-10s%-20s%-20s%-40s%-40s%-7s%-7s", "ID", "ID", "Type", "State", "",
             "", "", "", "Port", "Port");
    const std::string rule(195, '-');
    // Header, rule, the two column-header lines, rule, one row, rule, a blank line, then the
    // count: nine lines for one pair.
    EXPECT_EQ(lines_of(text), (std::vector<std::string>{header(), rule, head1, head2, rule, row, rule, "",
                                                        "Number of queue pairs      : 1"}));
    EXPECT_EQ(one().count, 1u);
}

TEST_F(QpGet, TemplateForms) {
    struct form_case {
        uint32_t size;
        const char* conf;
        std::vector<std::string> lines;  // of the pair's detail block
    } cases[] = {
        {46,
         "size=46,sip=10.1.1.1,dip=10.1.1.2,sport=1,dport=2,dscp=63,pcp=5",
         {"Source IP address                    : 10.1.1.1", "Destination IP address               : 10.1.1.2",
          "Source port                          : 1", "Destination port                     : 2",
          "VLAN priority                        : 5", "DSCP or traffic class                : 63"}},
        {62,
         "size=62,sip=fd00::1,dip=fd00::2:3,sport=65535,dport=4791,dscp=10",
         {"Source IP address                    : fd00::1", "Destination IP address               : fd00::2:3",
          "Source port                          : 65535", "DSCP or traffic class                : 10"}},
        {66,
         "size=66,sip=2001:db8::5,dip=2001:db8::6,sport=7,dport=8,dscp=1,pcp=7",
         {"Source IP address                    : 2001:db8::5", "Destination port                     : 8",
          "VLAN priority                        : 7", "DSCP or traffic class                : 1"}},
        // A tagged template of priority 0 shows none; the ACK DSCP is an
        // IPv4 template's only.
        {46, "size=46,sip=10.1.1.1,dip=10.1.1.2,ack_dscp=9", {"IP protocol                          : UDP"}},
        {42, "size=42,sip=10.0.0.9,dip=10.0.0.8,ack_dscp=63", {"ACK DSCP or traffic class            : 63"}},
    };
    // Detail mode gives each pair a block of labelled lines; each case rewrites the same template
    // unit and pair 4, so only that case's values are on the card when it runs.
    req.detail = true;
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.conf);
        tmpl(k_tmpl, c.conf);
        pair(4, k_tmpl, c.size);
        ASSERT_EQ(get(), 0);
        const std::string text = lif_text();
        for (const std::string& l : c.lines) EXPECT_NE(text.find(l + "\n"), std::string::npos) << l << "\n" << text;
        // Only the 42-byte form may print an ACK DSCP line, so every other form is checked for its
        // absence.
        if (c.size != 42) {
            EXPECT_EQ(text.find("ACK DSCP"), std::string::npos);
        }
        // A 46-byte template without a pcp must print no VLAN priority line.
        if (c.size == 46 && std::string(c.conf).find("pcp") == std::string::npos) {
            EXPECT_EQ(text.find("VLAN priority"), std::string::npos);
        }
    }
}

// Pair 2 has a ring and an active send state but no remote pair, so its row shows zero MACs, "-"
// addresses and zero ports; with its receive record unset, the state reads "RTS/RST".
TEST_F(QpGet, PairWithoutRemoteShowsNoTemplate) {
    // A template size of no form is never read while the pair has no remote.
    fields(5, "send", 2, "sqcb0.q.total=1,sqcb0.state=4,sqcb1.header_template_size=50");
    ASSERT_EQ(get(), 0);
    const std::vector<std::string> lines = lines_of(lif_text());
    ASSERT_GE(lines.size(), 6u);
    char row[256];
    snprintf(row, sizeof(row), "%-10u%-10u%-10s%-10s%-20s%-20s%-40s%-40s%-7u%-7u%-5s%-5u%-10u", 2, 0, "RC", "RTS/RST",
             "00:00:00:00:00:00", "00:00:00:00:00:00", "-", "-", 0, 0, "-", 0, 0);
    // Index 5 is the row: header, rule, two column-header lines, rule, then the pair.
    EXPECT_EQ(lines[5], row);
}

// Pairs 1 to 3 share one template unit, but pair 2 claims a size of 50, which matches no form: the
// walk stops there, so pair 1 is counted and pair 3 is never reached.
TEST_F(QpGet, UnknownTemplateStopsTheWalk) {
    tmpl(k_tmpl, "size=42,sip=10.0.0.1,dip=10.0.0.2");
    pair(1, k_tmpl, 42);
    pair(2, k_tmpl, 50);
    pair(3, k_tmpl, 42);
    for (bool as_json : {false, true}) {
        SCOPED_TRACE(as_json ? "json" : "list");
        req.json = as_json;
        EXPECT_EQ(get(), -1);
        const rdma_lif_qps_s& r = one();
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.count, 1u);
        EXPECT_EQ(r.error, "NIC/Lif " + card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid +
                               " (5) : ERROR - Failed to get queue pair info queue id 2 Unknown header template\n");
        if (as_json) {
            // A pair's object was made: no closing text, and no "lif" at all.
            EXPECT_EQ(lif_text(r), "");
            const pt::ptree card_obj = json();
            EXPECT_EQ(card_obj.get<std::string>("id"), card.uuid);
            EXPECT_EQ(card_obj.count("lif"), 0u);
        } else {
            // A row for pair 3 would start "3" padded to ten columns after a newline; none may
            // appear, while the closing rule and a count of 1 are still written.
            EXPECT_EQ(count_of(lif_text(r), "\n3         "), 0u);
            EXPECT_NE(lif_text(r).find(std::string(195, '-') + "\n\nNumber of queue pairs      : 1\n"), std::string::npos);
        }
    }
}

// The ids repeat 5 and list it before 2, yet each pair is shown once and 2 comes before 5, so the
// ids only select pairs and never set their order.
TEST_F(QpGet, IdListAndTableEnds) {
    // Pairs 2 and 5 in reset with no ring: shown when named, whatever their
    // state; 0 and ids past the send table never.
    req.qp_ids = {5, 2, 5, 0, 16, 99};
    req.state_all = false;
    req.summary = true;
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(one().count, 2u);
    EXPECT_EQ(lines_of(lif_text()),
              (std::vector<std::string>{header(), "Number of queue pairs      : 2", "Number of CTS queue pairs  : 0",
                                        "Number of data queue pairs : 0"}));

    req.summary = false;
    req.detail = true;
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(count_of(lif_text(), "Local queue pair id                  : 2\n"), 1u);
    EXPECT_EQ(count_of(lif_text(), "Local queue pair id                  : 5\n"), 1u);
    EXPECT_LT(lif_text().find(": 2\n"), lif_text().find(": 5\n"));

    // A send table of one entry: no pair, the closing lines alone.
    emu::ctl({"set", "0", "rdma_qstate_lif", "5:0"});
    // Resetting req clears every option, including lifs and the state flags, so both must be set
    // again.
    req = {};
    req.lifs = {lif};
    req.state_all = true;
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(lif_text(),
              header() + "\n" + std::string(195, '-') + "\n\nNumber of queue pairs      : 0\n");
}

// word1 is the second 32-bit word of LIF 5's map entry, so map bits 59-63 are its bits 27-31;
// clearing 0x1f << 27 and setting 1 << 27 writes length code 1, which the qstate read must report
// as 2 receive entries.
TEST_F(QpGet, PairsPastTheReceiveTableAreSkipped) {
    // Receive table cut to 2 entries (length code 1 of type 4, map bits 59-63)
    // while the send table keeps 16.
    const uint64_t word1 = RDMA_QSTATE_MAP_BASE + 5 * RDMA_QSTATE_MAP_ENTRY_SIZE + 4;
    const uint32_t v = static_cast<uint32_t>(std::stoul(emu::ctl({"reg", "0", "read", std::to_string(word1)}), nullptr, 16));
    const uint32_t cut = (v & ~(0x1fu << 27)) | (1u << 27);
    emu::ctl({"reg", "0", "write", std::to_string(word1), std::to_string(cut)});
    queue_info_s now[RDMA_QTYPES] = {};
    ASSERT_EQ(rdma_get_lif_qstate(5, now), RDMA_QSTATE_OK);
    ASSERT_EQ(now[RDMA_QTYPE_RECV].num_entries, 2u);
    ASSERT_EQ(now[RDMA_QTYPE_SEND].num_entries, 16u);

    // Only pair 1 lies inside the two-entry receive table, so of ids 1 and 3 just one passes.
    req.qp_ids = {1, 3};
    req.summary = true;
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(one().count, 1u);
    req.qp_ids = {};
    req.detail = true;
    // Pairs 3 and 15 get rings too, yet the walk over all pairs still shows pair 1 alone.
    for (uint32_t q : {1u, 3u, 15u}) fields(5, "send", q, "sqcb0.q.total=1");
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(one().count, 1u);
    EXPECT_NE(lif_text().find("Local queue pair id                  : 1\n"), std::string::npos);
}

TEST_F(QpGet, ShownPairsAreReadAfreshAfterTheSelection) {
    fields(5, "send", 1, "sqcb0.state=4,sqcb0.q.total=1");
    expect_pairs_read_afresh();
}

// Calls the filter directly on pair 1 of LIF 5; cts and data count CTS and data pairs only when
// the pair passes, and each case starts from place(5) before pair 1's records are written.
TEST_F(QpGet, Selection) {
    tmpl(k_tmpl, "size=42,sip=10.0.0.1,dip=10.0.0.2");
    tmpl(k_tmpl + 32, "size=62,sip=fd00::1,dip=fd00::2");
    struct sel_case {
        const char* name;
        const char* sq;  // send record of pair 1 (total 1 unless given)
        const char* rq;
        void (*set)(rdma_qp_get_req_s&);
        bool pass;
        uint32_t cts = 0, data = 0;
    } cases[] = {
        {"no ring", "sqcb0.q.total=0,sqcb0.state=4", "", [](rdma_qp_get_req_s&) {}, false},
        {"all states, reset", "sqcb0.state=0", "", [](rdma_qp_get_req_s&) {}, true},
        {"drained passes error", "sqcb0.state=6", "",
         [](rdma_qp_get_req_s& r) {
             r.state_all = false;
             r.state_error = true;
         },
         true},
        {"init never", "sqcb0.state=1", "",
         [](rdma_qp_get_req_s& r) {
             r.state_all = false;
             r.state_error = r.state_reset = r.state_active = r.state_in_progress = true;
         },
         false},
        {"idle active pair is not in progress", "sqcb0.state=3", "",
         [](rdma_qp_get_req_s& r) {
             r.state_all = false;
             r.state_in_progress = true;
         },
         false},
        {"receive ring 5 busy", "sqcb0.state=3", "rqcb0.ring5.pi=1",
         [](rdma_qp_get_req_s& r) {
             r.state_all = false;
             r.state_in_progress = true;
         },
         true},
        {"RC proxy index ahead", "sqcb0.state=4", "rqcb1.proxy_pindex=2",
         [](rdma_qp_get_req_s& r) {
             r.state_all = false;
             r.state_in_progress = true;
         },
         true},
        {"proxy index of another service", "sqcb0.state=4", "rqcb1.proxy_pindex=2,rqcb1.service=3",
         [](rdma_qp_get_req_s& r) {
             r.state_all = false;
             r.state_in_progress = true;
         },
         false},
        {"responder RX alone is no error-disabled pair", "", "rqcb5.qp_err_disabled=1",
         [](rdma_qp_get_req_s& r) { r.error_disabled = true; }, false},
        {"responder TX error-disabled, state not asked", "sqcb0.state=1", "rqcb4.tx_qp_err_disabled=1",
         [](rdma_qp_get_req_s& r) {
             r.error_disabled = true;
             r.state_all = false;
         },
         true},
        {"unused", "", "", [](rdma_qp_get_req_s& r) { r.used = true; }, false},
        {"used by write-immediate", "sqcb4.tx_num_write_msgs_imm_data=1", "",
         [](rdma_qp_get_req_s& r) { r.used = true; }, true},
        {"used by read responses", "", "rqcb4.tx_num_read_resp_pkts=3", [](rdma_qp_get_req_s& r) { r.used = true; },
         true},
        {"CTS pair counted", "sqcb0.tezra=1", "", [](rdma_qp_get_req_s&) {}, true, 1, 0},
        {"data pair counted", "sqcb0.tezra=1,sqcb0.tezra_data=1", "", [](rdma_qp_get_req_s&) {}, true, 0, 1},
        {"CTS asked, data pair", "sqcb0.tezra=1,sqcb0.tezra_data=1", "",
         [](rdma_qp_get_req_s& r) { r.tezra_cts = true; }, false},
        {"data asked, plain pair", "sqcb0.tezra_data=1", "", [](rdma_qp_get_req_s& r) { r.tezra_data = true; },
         false},
        {"either asked, CTS pair", "sqcb0.tezra=1", "",
         [](rdma_qp_get_req_s& r) { r.tezra_cts = r.tezra_data = true; }, true, 1, 0},
        {"source address of the template", "sqcb1.header_template_addr=0x1e800000,sqcb1.header_template_size=42", "",
         [](rdma_qp_get_req_s& r) { ip_addr_parse("10.0.0.1", &r.src_ip); }, true},
        {"other destination", "sqcb1.header_template_addr=0x1e800000,sqcb1.header_template_size=42", "",
         [](rdma_qp_get_req_s& r) { ip_addr_parse("10.0.0.1", &r.dst_ip); }, false},
        {"IPv6 template", "sqcb1.header_template_addr=0x1e800020,sqcb1.header_template_size=62", "",
         [](rdma_qp_get_req_s& r) {
             ip_addr_parse("fd00::1", &r.src_ip);
             ip_addr_parse("fd00::2", &r.dst_ip);
         },
         true},
        {"address asked, template of no form", "sqcb1.header_template_size=50", "",
         [](rdma_qp_get_req_s& r) { ip_addr_parse("10.0.0.1", &r.src_ip); }, false},
    };
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];
    for (const sel_case& c : cases) {
        SCOPED_TRACE(c.name);
        place(5);
        // Every case's send record starts with a ring total of 1, followed by the case's own
        // fields.
        std::string s = std::string("sqcb0.q.total=1") + (*c.sq ? "," : "") + c.sq;
        fields(5, "send", 1, s);
        if (*c.rq) fields(5, "receive", 1, c.rq);
        rdma_qp_get_req_s r;
        // A default request asks for all states; a case's set function may narrow it.
        r.state_all = true;
        c.set(r);
        uint32_t cts = 0, data = 0;
        EXPECT_EQ(rdma_qp_filter_match(1, sq, rq, r, &cts, &data), c.pass);
        EXPECT_EQ(cts, c.cts);
        EXPECT_EQ(data, c.data);
    }
}

TEST_F(QpGet, RawDumpOfAPair) {
    tmpl(k_tmpl, "size=42,sip=10.0.0.1,dip=10.0.0.2,sport=5,dport=6");
    pair(3, k_tmpl, 42, "sqcb1.tx_psn=0xffffff");
    req.qp_ids = {3};
    req.raw = true;
    ASSERT_EQ(get(), 0);
    const std::vector<std::string> lines = lines_of(lif_text());
    // header, rule, SQ line, two address lines, 372 fields, RQ line, 249
    // fields, blank line; then the closing lines.
    ASSERT_EQ(lines.size(), 1 + 1 + 1 + 2 + 372 + 1 + 249 + 1 + 3u);
    EXPECT_EQ(lines[0], header());
    char sq_line[64], rq_line[64];
    // The send record is dumped as 960 bytes and the receive record as 512, each from
    // rdma_record_addr of its table and pair 3.
    snprintf(sq_line, sizeof(sq_line), "SQ 3 addr 0x%lx size 960", rdma_record_addr(info[RDMA_QTYPE_SEND], 3));
    snprintf(rq_line, sizeof(rq_line), "RQ 3 addr 0x%lx size 512", rdma_record_addr(info[RDMA_QTYPE_RECV], 3));
    EXPECT_EQ(lines[2], sq_line);
    EXPECT_EQ(lines[3], "\t" + kv("Source IP/port", "10.0.0.1/5", 48));
    EXPECT_EQ(lines[4], "\t" + kv("Destination IP/port", "10.0.0.2/6", 48));
    EXPECT_EQ(lines[5 + 372], rq_line);
    for (size_t i = 5; i < 5 + 372 + 1 + 249; i++) {
        if (i == 5 + 372) continue;
        // The tab is index 0 and the label fills indexes 1 to 48, so every field line has " : 0x"
        // at index 49.
        EXPECT_EQ(lines[i].find(" : 0x"), 49u) << lines[i];
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\t" + kv("sqcb1.tx_psn", "0xffffff", 48)), lines.end());
    EXPECT_EQ(lines[5 + 372 + 1 + 249], "");
}

TEST_F(QpGet, StatusAndJsonModes) {
    tmpl(k_tmpl, "size=42,sip=10.0.0.1,dip=10.0.0.2");
    pair(3, k_tmpl, 42);
    req.status = true;
    ASSERT_EQ(get(), 0);
    const std::vector<std::string> lines = lines_of(lif_text());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], header());
    // Status lines pad labels to 60 at the top level and to 58 after a two-space indent, so 2 + 58
    // keeps every colon in one column.
    EXPECT_EQ(lines[2], kv("Local queue pair id", "3", 60));
    EXPECT_EQ(lines[3], "Send queue status :");
    EXPECT_EQ(lines[4], "  " + kv("Queue state", "ready-to-send", 58));
    EXPECT_NE(lif_text().find("Receive queue status :\n  Queue state"), std::string::npos);

    // JSON wins over every text mode; raw with it gives every record field.
    req.detail = true;
    req.json = true;
    ASSERT_EQ(get(), 0);
    // With JSON on, the detail text is dropped and the LIF's text stays empty.
    EXPECT_EQ(lif_text(), "");
    pt::ptree c = json();
    EXPECT_EQ(c.begin()->first, "id");
    const pt::ptree& l = c.get_child("lif").begin()->second;
    EXPECT_EQ(l.begin()->first, "id");
    EXPECT_EQ(l.get<std::string>("id"), lif.lif_uuid);
    const pt::ptree& p = l.get_child("queue_pair").begin()->second;
    EXPECT_EQ(p.get<std::string>("spec.local_qp_id"), "3");
    EXPECT_EQ(p.get<std::string>("spec.service_type"), "rc");
    EXPECT_EQ(p.get<std::string>("status.receive_queue.queue_state"), "ready-to-receive");

    req.raw = true;
    ASSERT_EQ(get(), 0);
    const pt::ptree raw_card = json();
    const pt::ptree& raw = raw_card.get_child("lif").begin()->second.get_child("queue_pair").begin()->second;
    EXPECT_EQ(raw.get<std::string>("local_qp_id"), "3");
    // The raw JSON gives fields under their record names, with the remote pair written in decimal,
    // 0x11 as "17".
    EXPECT_EQ(raw.get<std::string>("send_queue.sqcb2.dst_qp"), "17");

    // No pair passes: the closing lines go to the output, the LIF object
    // stays empty.
    req = {};
    req.lifs = {lif};
    req.json = true;
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(lif_text(), std::string(195, '-') + "\n\nNumber of queue pairs      : 0\n");
    EXPECT_EQ(json().get_child("lif").begin()->second.data(), "");
}

TEST_F(QpGet, LifsOfTheCard) {
    jvx_lif_info_s off = lif;
    off.rdma_enabled = false;
    jvx_lif_info_s bad = lif;
    bad.lif_id = 3000;
    req.json = true;
    struct lifs_case {
        const char* name;
        std::vector<jvx_lif_info_s> lifs;
        int32_t rc;
        size_t results;
        // A printf format whose %s takes the card's uuid; the "none" case has no id member at all.
        const char* card_json;  // the card object, compact
    } cases[] = {
        {"none", {}, 0, 0, "{\"lif\":\"\"}"},
        {"RDMA off", {off}, 0, 0, "{\"id\":\"%s\",\"lif\":\"\"}"},
        {"one failing beside a good one", {lif, bad}, -1, 2, "{\"id\":\"%s\"}"},
    };
    for (const lifs_case& c : cases) {
        SCOPED_TRACE(c.name);
        req.lifs = c.lifs;
        EXPECT_EQ(get(), c.rc);
        EXPECT_EQ(rsp->lif_rsps.size(), c.results);
        std::ostringstream compact;
        pt::write_json(compact, json(), false);
        char want[256];
        snprintf(want, sizeof(want), c.card_json, card.uuid.c_str());
        EXPECT_EQ(compact.str(), std::string(want) + "\n");
    }
    // The LIFs were given as the good one then LIF 3000, so the failed response is the second; it
    // keeps the error only, with no text and a count of 0.
    const rdma_lif_qps_s& failed = rsp->lif_rsps[1];
    EXPECT_EQ(failed.error, "NIC/Lif " + card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid +
                                " (3000) : ERROR - Failed to get lif qstate 3000, err 2\n");
    EXPECT_EQ(lif_text(failed), "");
    EXPECT_EQ(failed.count, 0u);
}

}  // namespace
