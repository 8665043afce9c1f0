// The generated interrupt register table, checked against every count,
// histogram, naming rule and known row the chip's description states; and
// the per-thread life of the tree.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/runtime/card_fork.h"

#include "sdk/rtos-shared/src/lib/asicpd/ostrel/asicerror/asicerror.h"

namespace {

struct pair_s {
    intr_reg_t* reg;
    intr_field_t* field;
};

// Every (register, field) pair the walk from all_csrs offers, in walk order.
std::vector<pair_s> walk_all() {
    std::vector<pair_s> out;
    // The lambda captures nothing and reaches the output vector only through the void* context
    // argument. It returns false for every pair, and out keeps each pair the walk offers, in the
    // walk's order.
    walk_interrupts([](intr_reg_t* r, intr_field_t* f, void* v) {
        static_cast<std::vector<pair_s>*>(v)->push_back({r, f});
        return false;
    }, &out);
    return out;
}

// Each register once, by kind.
struct tree_s {
    // Registers are sorted into three lists by their kind. Fields are sorted by the kind of the
    // register that holds them, so group_fields holds the links from groups down to leaves and
    // root_fields the links from roots down to groups.
    std::vector<intr_reg_t*> roots, groups, leaves;
    std::vector<pair_s> leaf_fields, group_fields, root_fields;
};

// Visits depth first. The seen set makes a register that is reached a second time add nothing;
// qyl0 links groups that all_csrs also links. So each register and each of its fields is recorded
// once. Any kind that is neither root nor group is recorded as a leaf.
void collect(intr_reg_t* r, std::set<intr_reg_t*>& seen, tree_s& t) {
    if (!seen.insert(r).second) return;
    (r->kind == INTR_REG_ROOT ? t.roots : r->kind == INTR_REG_GROUP ? t.groups : t.leaves).push_back(r);
    for (uint32_t i = 0; i < r->field_count; i++) {
        intr_field_t* f = &r->fields[i];
        (r->kind == INTR_REG_ROOT ? t.root_fields : r->kind == INTR_REG_GROUP ? t.group_fields : t.leaf_fields)
            .push_back({r, f});
        // Only fields with a child recurse; a leaf field with a null child ends the descent there.
        if (f->child) collect(f->child, seen, t);
    }
}

// all_csrs is visited first, so every group it links is recorded under it, in its field order.
// qyl0 then adds only itself and its fields, because its children are already in seen.
tree_s whole_tree() {
    tree_s t;
    std::set<intr_reg_t*> seen;
    collect(&intr_root_all_csrs(), seen, t);
    collect(&intr_root_qyl0(), seen, t);
    return t;
}

// Strips ".int_groups.intreg" from a group register's name to give its path; for example,
// "pn.pni.pnitr.int_groups.intreg" gives "pn.pni.pnitr". A name without that suffix is reported as
// a test failure.
std::string group_path(const intr_reg_t* group) {
    const std::string n = group->name, suffix = ".int_groups.intreg";
    EXPECT_TRUE(n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) << n;
    return n.substr(0, n.size() - suffix.size());
}

// Turns a register name into the form the root fields use: '.' and '[' become '_', and ']' is
// dropped, so "nx.gl[7].invupdmst" becomes "nx_gl_7_invupdmst".
std::string identifier(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '.' || c == '[') {
            out += '_';
        } else if (c != ']') {
            out += c;
        }
    }
    return out;
}

// Searches by full name, first the leaves and then the groups, and returns the first match or
// nullptr. Roots are never searched.
intr_reg_t* find_reg(const tree_s& t, const std::string& name) {
    for (auto* list : {&t.leaves, &t.groups}) {
        for (intr_reg_t* r : *list) {
            if (name == r->name) return r;
        }
    }
    return nullptr;
}

// Maps a leaf field's flags to a histogram column: column 0 for no flag, or columns 1 to 3 for
// exactly one of the three flags. Any mix of flags, or any other bit, gives -1, which the severity
// test asserts never happens.
int flag_col(uint32_t flags) {
    switch (flags) {
        case 0: return 0;
        case INTR_FLAG_IGNORE_FIRST_HIT: return 1;
        case INTR_FLAG_IGNORED: return 2;
        case INTR_FLAG_CLEAR_BY_ZERO: return 3;
        default: return -1;
    }
}

TEST(IntrTable, RecordsFieldsAndLinks) {
    const tree_s t = whole_tree();
    // root_fields at 497 is 340 + 157, the field counts of the two roots. group_fields equals the
    // leaf count because each group field links exactly one leaf.
    EXPECT_EQ(t.roots.size(), 2u);
    EXPECT_EQ(t.groups.size(), 340u);
    EXPECT_EQ(t.leaves.size(), 1269u);
    EXPECT_EQ(t.root_fields.size(), 497u);
    EXPECT_EQ(t.group_fields.size(), 1269u);
    EXPECT_EQ(t.leaf_fields.size(), 9558u);

    intr_reg_t& all = intr_root_all_csrs();
    intr_reg_t& qyl0 = intr_root_qyl0();
    EXPECT_STREQ(all.name, "all_csrs");
    EXPECT_STREQ(qyl0.name, "qyl0");
    EXPECT_EQ(all.field_count, 340);
    EXPECT_EQ(qyl0.field_count, 157);
    for (intr_reg_t* root : {&all, &qyl0}) {
        EXPECT_EQ(root->kind, INTR_REG_ROOT);
        EXPECT_EQ(root->address, 0u);
        EXPECT_EQ(root->id, 0);
    }

    // Links: every group under all_csrs once; every leaf under one group
    // once; qyl0 leads to the two-component groups only.
    std::map<const intr_reg_t*, int> parents;
    size_t links = 0;
    // links counts every root and group field: 497 + 1269 = 1766. parents skips qyl0, so a group
    // reached from both roots counts only its parent in all_csrs.
    for (auto* list : {&t.root_fields, &t.group_fields}) {
        for (const pair_s& p : *list) {
            ASSERT_NE(p.field->child, nullptr) << p.reg->name << " " << p.field->name;
            links++;
            if (p.reg != &qyl0) parents[p.field->child]++;
        }
    }
    EXPECT_EQ(links, 1766u);
    for (intr_reg_t* g : t.groups) EXPECT_EQ(parents[g], 1) << g->name;
    for (intr_reg_t* l : t.leaves) EXPECT_EQ(parents[l], 1) << l->name;
    for (uint32_t i = 0; i < all.field_count; i++) EXPECT_EQ(all.fields[i].child->kind, INTR_REG_GROUP);
    std::set<const intr_reg_t*> in_qyl0;
    // Each group that qyl0 links must be distinct and have a path with exactly one dot, such as
    // "pn.pni" rather than "pn.pni.pnitr".
    for (uint32_t i = 0; i < qyl0.field_count; i++) {
        const intr_reg_t* g = qyl0.fields[i].child;
        EXPECT_TRUE(in_qyl0.insert(g).second) << g->name;
        const std::string path = group_path(g);
        EXPECT_EQ(std::count(path.begin(), path.end(), '.'), 1) << g->name;
    }
    size_t two_component = 0;
    for (const intr_reg_t* g : t.groups) {
        const std::string p = group_path(g);
        if (std::count(p.begin(), p.end(), '.') == 1) two_component++;
    }
    // There are 157 one-dot groups in all, the same as qyl0's field count. Together with the
    // distinctness check above, this means qyl0 reaches every one of them.
    EXPECT_EQ(two_component, 157u);

    for (const pair_s& p : t.leaf_fields) EXPECT_EQ(p.field->child, nullptr);
    for (intr_reg_t* l : t.leaves) {
        EXPECT_GE(l->field_count, 1);
        EXPECT_LE(l->field_count, 32);
    }
    for (intr_reg_t* g : t.groups) {
        EXPECT_GE(g->field_count, 1);
        EXPECT_LE(g->field_count, 30);
    }

    // The walk from all_csrs reaches each leaf exactly once.
    std::map<const intr_reg_t*, int> walked;
    // The walk may offer each field of a leaf. Counting only the pair that carries the leaf's
    // first field tallies each leaf once per visit.
    for (const pair_s& p : walk_all()) {
        if (p.reg->kind == INTR_REG_LEAF && p.field == &p.reg->fields[0]) walked[p.reg]++;
    }
    EXPECT_EQ(walked.size(), 1269u);
    for (const auto& [leaf, n] : walked) EXPECT_EQ(n, 1) << leaf->name;
}

TEST(IntrTable, RegisterAndFieldIds) {
    const tree_s t = whole_tree();
    std::set<int32_t> ids;
    for (auto* list : {&t.groups, &t.leaves}) {
        for (intr_reg_t* r : *list) ids.insert(r->id);
    }
    // 1609 distinct ids from 1 to 1609 over 340 + 1269 = 1609 registers means group and leaf ids
    // together fill 1..1609 with no gap or duplicate.
    EXPECT_EQ(ids.size(), 1609u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 1609);
    // A group with id g and n leaves has its leaves at g-n to g-1, in field order.
    for (intr_reg_t* g : t.groups) {
        for (uint32_t i = 0; i < g->field_count; i++) {
            // Take the pnirtt group, with id 1564 and 2 fields: 1564 - 2 + 0 = 1562 for int_rtt_rd
            // and 1563 for int_rtt_wr, as KnownRows expects.
            EXPECT_EQ(g->fields[i].child->id, g->id - g->field_count + static_cast<int32_t>(i)) << g->name;
        }
    }
    for (const pair_s& p : t.leaf_fields) {
        // The pointer difference from the fields array gives the field's index, so bit 0 must have
        // id 2, bit 1 id 3, and so on.
        EXPECT_EQ(p.field->id, static_cast<int32_t>(p.field - p.reg->fields) + 2) << p.reg->name;
    }
    for (auto* list : {&t.group_fields, &t.root_fields}) {
        for (const pair_s& p : *list) EXPECT_EQ(p.field->id, 0);
    }
}

TEST(IntrTable, SeveritiesFlagsAndDescriptions) {
    const tree_s t = whole_tree();
    // Matrix rows are severities 0 to 3 and columns come from flag_col. The ASSERTs on severity
    // and column come before the increment, so the matrix is never indexed out of bounds.
    int matrix[4][4] = {};
    size_t empty = 0, long_desc = 0, longest = 0, at_longest = 0;
    for (const pair_s& p : t.leaf_fields) {
        ASSERT_LE(p.field->severity, 3u);
        const int c = flag_col(p.field->flags);
        ASSERT_GE(c, 0) << p.reg->name << " " << p.field->name;
        matrix[p.field->severity][c]++;
        ASSERT_NE(p.field->desc, nullptr);
        const size_t len = strlen(p.field->desc);
        empty += len == 0;
        long_desc += len > 45;
        // When a longer description appears, at_longest drops to 0 and the next line counts it as
        // 1; later descriptions of equal length add to it.
        if (len > longest) longest = len, at_longest = 0;
        at_longest += len == longest;
    }
    // The rows sum to 462, 1593, 2897 and 4606, which gives 9558: every leaf field falls in one
    // cell.
    const int want[4][4] = {{454, 2, 6, 0}, {1517, 5, 71, 0}, {2782, 73, 38, 4}, {4302, 2, 194, 108}};
    for (int s = 0; s < 4; s++) {
        for (int c = 0; c < 4; c++) EXPECT_EQ(matrix[s][c], want[s][c]) << "severity " << s << " flag column " << c;
    }
    EXPECT_EQ(empty, 5455u);
    EXPECT_EQ(long_desc, 816u);
    EXPECT_EQ(longest, 271u);
    EXPECT_EQ(at_longest, 1u);

    std::map<uint32_t, int> group_sev;
    for (const pair_s& p : t.group_fields) {
        group_sev[p.field->severity]++;
        EXPECT_EQ(p.field->flags, 0u);
        // A group field's name is its child's name with the group path and the dot removed; for
        // example, child "pn.pni.pnirtt.int_rtt_rd" under path "pn.pni.pnirtt" gives field
        // "int_rtt_rd".
        EXPECT_EQ(p.field->name, std::string(p.field->child->name).substr(group_path(p.reg).size() + 1));
    }
    // 4 + 9 + 1256 = 1269 group fields. The four FATAL ones are in special below. The nine ERROR
    // ones are ap.ap's invf_interrupt plus the eight nx.gl irq_interrupt fields checked at the
    // end.
    EXPECT_EQ(group_sev, (std::map<uint32_t, int>{{INTR_SEV_FATAL, 4}, {INTR_SEV_ERROR, 9}, {INTR_SEV_INFO, 1256}}));
    for (const pair_s& p : t.root_fields) {
        EXPECT_EQ(p.field->severity, INTR_SEV_INFO);
        EXPECT_EQ(p.field->flags, 0u);
        EXPECT_STREQ(p.field->desc, "");
    }

    // The group fields that are not INFO without description.
    struct {
        const char* group;
        const char* field;
        uint32_t severity;
        const char* desc;
    } special[] = {
        {"ap.ap", "invf_interrupt", INTR_SEV_ERROR, ""},
        {"rs.rsd.mini_csr", "int_no_vld_port_no_vld", INTR_SEV_FATAL,
         "This is group interrupt with some fatal child interrupts"},
        {"rs.rse.mini_csr", "int_no_vld_port_no_vld", INTR_SEV_FATAL,
         "This is group interrupt with some fatal child interrupts"},
        {"pf.pf.mini_csr", "int_rx_port_rx", INTR_SEV_FATAL, "This is group interrupt with some fatal child interrupts"},
        {"pf.pf.mini_csr", "int_tx_port_tx", INTR_SEV_FATAL, "This is group interrupt with some fatal child interrupts"},
        {"rs.rsd.mini_csr", "int_vld_port_vld", INTR_SEV_INFO, "This is group interrupt with info child interrupts"},
        {"rs.rse.mini_csr", "int_vld_port_vld", INTR_SEV_INFO, "This is group interrupt with info child interrupts"},
    };
    size_t special_desc = 0;
    // Six of the seven rows in special carry text; ap.ap's has none. Expecting exactly six
    // non-empty descriptions therefore means no other group field has one.
    for (const pair_s& p : t.group_fields) special_desc += p.field->desc[0] != '\0';
    EXPECT_EQ(special_desc, 6u);
    // Finds a group register from its path plus the suffix, then the field by name; it gives
    // nullptr if either is missing.
    auto group_field = [&](const std::string& group, const std::string& field) -> const intr_field_t* {
        const intr_reg_t* g = find_reg(t, group + ".int_groups.intreg");
        if (!g) return nullptr;
        for (uint32_t i = 0; i < g->field_count; i++) {
            if (field == g->fields[i].name) return &g->fields[i];
        }
        return nullptr;
    };
    for (const auto& s : special) {
        const intr_field_t* f = group_field(s.group, s.field);
        ASSERT_NE(f, nullptr) << s.group << " " << s.field;
        EXPECT_EQ(f->severity, s.severity) << s.group << " " << s.field;
        EXPECT_STREQ(f->desc, s.desc);
    }
    for (int n = 0; n < 8; n++) {
        const intr_field_t* f = group_field("nx.gl[" + std::to_string(n) + "]", "irq_interrupt");
        ASSERT_NE(f, nullptr) << n;
        EXPECT_EQ(f->severity, INTR_SEV_ERROR);
    }
}

TEST(IntrTable, LeavesByFieldCountAndAddress) {
    const tree_s t = whole_tree();
    std::map<int, int> by_fields;
    // The histogram's counts must add up to the 1269 leaves; field counts 11, 13, 25, 28 and 30
    // never occur.
    for (intr_reg_t* l : t.leaves) by_fields[l->field_count]++;
    EXPECT_EQ(by_fields, (std::map<int, int>{{1, 222}, {2, 316}, {3, 88},  {4, 133}, {5, 102}, {6, 16},  {7, 3},
                                             {8, 15},  {9, 74},  {10, 36}, {12, 12}, {14, 2},  {15, 5},  {16, 12},
                                             {17, 11}, {18, 12}, {19, 2},  {20, 40}, {21, 8},  {22, 17}, {23, 7},
                                             {24, 70}, {26, 2},  {27, 1},  {29, 2},  {31, 17}, {32, 44}}));

    std::set<uint64_t> leaf_addrs, group_addrs;
    for (intr_reg_t* l : t.leaves) {
        // Each leaf address is 4-byte aligned; both address sets must be as large as their lists,
        // so no two registers of one kind share an address.
        EXPECT_EQ(l->address % 4, 0u) << l->name;
        leaf_addrs.insert(l->address);
    }
    for (intr_reg_t* g : t.groups) group_addrs.insert(g->address);
    EXPECT_EQ(leaf_addrs.size(), 1269u);
    EXPECT_EQ(group_addrs.size(), 340u);
    EXPECT_EQ(*leaf_addrs.begin(), 0x8000020u);
    EXPECT_EQ(*leaf_addrs.rbegin(), 0x603421c0u);
    EXPECT_EQ(*group_addrs.begin(), 0x8000010u);
    EXPECT_EQ(*group_addrs.rbegin(), 0x603421a0u);
    // No leaf shares an address with any group.
    for (uint64_t a : leaf_addrs) EXPECT_EQ(group_addrs.count(a), 0u) << std::hex << a;

    size_t regular = 0;
    for (intr_reg_t* g : t.groups) {
        // A leaf is regular when it sits 16 bytes per field after its group. For pnirtt at
        // 0x55a82110, int_rtt_rd is at +16, 0x55a82120, and int_rtt_wr is at +32, 0x55a82130. 758
        // of the 1269 leaves follow this layout.
        for (uint32_t i = 0; i < g->field_count; i++) regular += g->fields[i].child->address == g->address + 16 * (i + 1);
    }
    EXPECT_EQ(regular, 758u);
    // pnitr's 19 leaves do not all follow that layout, so they are only held within an address
    // range.
    const intr_reg_t* pnitr = find_reg(t, "pn.pni.pnitr.int_groups.intreg");
    ASSERT_NE(pnitr, nullptr);
    ASSERT_EQ(pnitr->field_count, 19);
    for (uint32_t i = 0; i < pnitr->field_count; i++) {
        EXPECT_GE(pnitr->fields[i].child->address, 0x55a70060u);
        EXPECT_LE(pnitr->fields[i].child->address, 0x55a70a00u);
    }

    // A few groups of the chip's description, instance rows included.
    struct {
        const char* group;
        uint64_t address;
        int leaves;
    } groups[] = {
        {"pads_tsen.thm", 0x8000010, 1},       {"spb1.spb[1]", 0xc0aa4a0, 11},     {"ms.soc", 0x106e0440, 30},
        {"nx.gl[7].invupdmst", 0x10901a50, 2}, {"np.npsaxi[11]", 0x1099d060, 10},  {"sxg.stg[7].dcache", 0x22f83050, 1},
        {"pcie.pxpi.trox2x16rxpi", 0x54600090, 2}, {"mm.mm", 0x603421a0, 2},      {"pbi.pbi", 0x41e40030, 17},
    };
    for (const auto& g : groups) {
        const intr_reg_t* r = find_reg(t, std::string(g.group) + ".int_groups.intreg");
        ASSERT_NE(r, nullptr) << g.group;
        EXPECT_EQ(r->address, g.address) << g.group;
        EXPECT_EQ(r->field_count, g.leaves) << g.group;
    }
}

TEST(IntrTable, NamesAndRootOrders) {
    const tree_s t = whole_tree();
    for (intr_reg_t* g : t.groups) {
        for (uint32_t i = 0; i < g->field_count; i++) {
            // Each leaf's name is its group's path, a dot and the field name that links it.
            EXPECT_EQ(std::string(g->fields[i].child->name), group_path(g) + "." + g->fields[i].name);
        }
    }
    std::set<std::string> names;
    size_t longest = 0, over_65 = 0;
    for (const pair_s& p : t.leaf_fields) {
        // Joining each leaf register's name and field name with "_" must give 9558 distinct
        // strings, one per leaf field; 102 of them are longer than 65 characters, and the longest
        // has 70.
        const std::string n = std::string(p.reg->name) + "_" + p.field->name;
        names.insert(n);
        longest = std::max(longest, n.size());
        over_65 += n.size() > 65;
    }
    EXPECT_EQ(names.size(), 9558u);
    EXPECT_EQ(longest, 70u);
    EXPECT_EQ(over_65, 102u);

    intr_reg_t& all = intr_root_all_csrs();
    std::vector<std::string> order;
    for (uint32_t i = 0; i < all.field_count; i++) {
        // Each all_csrs field is named after the identifier form of its group's full name, and
        // these names are neither sorted nor in address order.
        EXPECT_EQ(all.fields[i].name, identifier(all.fields[i].child->name));
        order.push_back(all.fields[i].name);
    }
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
              (std::vector<std::string>{"spg1_stg_1_ste_int_groups_intreg", "pbi_pbi_int_groups_intreg",
                                        "ap_ap_fpinvf_int_groups_intreg", "mxg_mstg_3_int_groups_intreg"}));
    EXPECT_EQ(identifier("txs.txs[1].int_groups.intreg"), "txs_txs_1_int_groups_intreg");
    EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
    std::vector<uint64_t> addrs;
    for (uint32_t i = 0; i < all.field_count; i++) addrs.push_back(all.fields[i].child->address);
    EXPECT_FALSE(std::is_sorted(addrs.begin(), addrs.end()));

    intr_reg_t& qyl0 = intr_root_qyl0();
    // want covers 9 + 11 + 12 + 2 = 34 of qyl0's 157 fields. Only that prefix is checked by name;
    // the loop after it checks the rest through the identifier rule.
    std::vector<std::string> want = {"nx_gl_0", "nx_gl_1", "nx_gl_2", "nx_gl_3", "nx_gl_4", "nx_gl_5", "nx_gl_6",
                                     "nx_gl_7", "nx_gx"};
    for (int n = 0; n <= 10; n++) want.push_back("np_npmaxi_" + std::to_string(n));
    for (int n = 0; n <= 11; n++) want.push_back("np_npsaxi_" + std::to_string(n));
    want.push_back("ex_ex");
    want.push_back("sst0_stg_0");
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(qyl0.fields[i].name, want[i]) << i;
    for (uint32_t i = 0; i < qyl0.field_count; i++) {
        EXPECT_EQ(qyl0.fields[i].name + std::string("_int_groups_intreg"), identifier(qyl0.fields[i].child->name));
    }
}

TEST(IntrTable, KnownRows) {
    const tree_s t = whole_tree();
    struct {
        const char* leaf;
        int32_t id;
        uint64_t address;
        uint32_t bit;
        const char* field;
        uint32_t severity;
        uint32_t flags;
        const char* desc;
    } rows[] = {
        {"pn.pni.pnirtt.int_rtt_wr", 1563, 0x55a82130, 0, "error", INTR_SEV_ERROR, 0,
         "Write Round Trip Time exceed limit error interrupt"},
        {"pn.pni.pnirtt.int_rtt_wr", 1563, 0x55a82130, 1, "timeout", INTR_SEV_INFO, INTR_FLAG_IGNORED,
         "Write Round Trip Time status available"},
        {"pn.pni.pnirtt.int_rtt_rd", 1562, 0x55a82120, 0, "error", INTR_SEV_ERROR, 0,
         "Read Round Trip Time exceed limit error interrupt"},
        {"pn.pni.pnirtt.int_rtt_rd", 1562, 0x55a82120, 1, "timeout", INTR_SEV_INFO, 0,
         "Read Round Trip Time status available"},
        {"pn.pni.pnitr.int_pcie_parity_err", 1548, 0x55a700b0, 0, "rdrspA", INTR_SEV_FATAL, 0,
         "PCIE SDP inbound Read Response channel A Parity error"},
        {"pn.pni.pnitr.int_pcie_parity_err", 1548, 0x55a700b0, 1, "rdrspB", INTR_SEV_FATAL, INTR_FLAG_IGNORE_FIRST_HIT,
         "PCIE SDP inbound Read Response channel B Parity error"},
        {"ms.intr.int_intr_ecc", 1532, 0x10580320, 0, "intr_state_uncorrectable", INTR_SEV_HW_RMA, 0,
         "ecc uncorrectable internal SRAM error"},
        {"ms.intr.int_intr_ecc", 1532, 0x10580320, 1, "intr_state_correctable", INTR_SEV_ERROR, 0,
         "ecc correctable single bit SRAM error"},
        {"sxg.stg[7].int_dbg_axi", 1309, 0x22f860d0, 0, "freeze_by_bk_axi_0", INTR_SEV_INFO, INTR_FLAG_CLEAR_BY_ZERO,
         "debug feature that means an AXI error has frozen the module"},
        {"txs.txs[1].int_sch", 1467, 0x22544090, 5, "sch_txdma_fifo_bp", INTR_SEV_INFO, INTR_FLAG_IGNORED,
         "Info only, no action"},
        {"pads_vsen.psm.int_psm", 1608, 0x8080020, 0, "psm", INTR_SEV_INFO, 0, ""},
    };
    for (const auto& r : rows) {
        // bit indexes the leaf's fields. The ASSERT_LT comes first so that a short leaf stops the
        // row before the fields array is read beyond its end.
        SCOPED_TRACE(std::string(r.leaf) + " bit " + std::to_string(r.bit));
        const intr_reg_t* leaf = find_reg(t, r.leaf);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->kind, INTR_REG_LEAF);
        EXPECT_EQ(leaf->id, r.id);
        EXPECT_EQ(leaf->address, r.address);
        ASSERT_LT(r.bit, leaf->field_count);
        const intr_field_t& f = leaf->fields[r.bit];
        EXPECT_STREQ(f.name, r.field);
        EXPECT_EQ(f.id, static_cast<int32_t>(r.bit) + 2);
        EXPECT_EQ(f.severity, r.severity);
        EXPECT_EQ(f.flags, r.flags);
        EXPECT_STREQ(f.desc, r.desc);
    }
    const intr_reg_t* rtt = find_reg(t, "pn.pni.pnirtt.int_groups.intreg");
    ASSERT_NE(rtt, nullptr);
    // The group's id is one above its two leaves, 1562 and 1563, as the id rule requires.
    EXPECT_EQ(rtt->id, 1564);
    EXPECT_EQ(rtt->address, 0x55a82110u);
    ASSERT_EQ(rtt->field_count, 2);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_STREQ(rtt->fields[i].name, i == 0 ? "int_rtt_rd" : "int_rtt_wr");
        EXPECT_STREQ(rtt->fields[i].child->name, i == 0 ? "pn.pni.pnirtt.int_rtt_rd" : "pn.pni.pnirtt.int_rtt_wr");
        EXPECT_EQ(rtt->fields[i].severity, INTR_SEV_INFO);
        EXPECT_EQ(rtt->fields[i].flags, 0u);
        EXPECT_STREQ(rtt->fields[i].desc, "");
    }
    const intr_reg_t* psm = find_reg(t, "pads_vsen.psm.int_groups.intreg");
    ASSERT_NE(psm, nullptr);
    // psm holds the highest id, 1609. Its single leaf has id 1609 - 1 + 0 = 1608, matching the
    // last row of rows.
    EXPECT_EQ(psm->id, 1609);
    EXPECT_EQ(psm->address, 0x8080010u);
    ASSERT_EQ(psm->field_count, 1);
    EXPECT_STREQ(psm->fields[0].name, "int_psm");
}

// A thread's tree starts unlinked-free and uncounted, whatever another thread
// has counted.
TEST(IntrTable, NewThreadStartsWithZeroCounts) {
    // Sets a count in this thread's tree, on the first field of the first leaf of the first group
    // under all_csrs.
    intr_root_all_csrs().fields[0].child->fields[0].child->fields[0].count = 7;
    // The new thread must see every count and last_hit at zero and still all 1766 links, so its
    // tree is its own and fully linked.
    std::thread([] {
        const tree_s t = whole_tree();
        size_t linked = 0;
        for (auto* list : {&t.leaf_fields, &t.group_fields, &t.root_fields}) {
            for (const pair_s& p : *list) {
                EXPECT_EQ(p.field->count, 0u);
                EXPECT_EQ(p.field->last_hit, 0);
                linked += p.field->child != nullptr;
            }
        }
        EXPECT_EQ(linked, 1766u);
    }).join();
    // The main thread still sees 7. It is reset to 0 so that later tests in this thread start
    // again from zero counts.
    EXPECT_EQ(intr_root_all_csrs().fields[0].child->fields[0].child->fields[0].count, 7u);
    intr_root_all_csrs().fields[0].child->fields[0].child->fields[0].count = 0;
}

// Children forked to scan start from the process's one tree, made once and
// never scanned in the parent: each child finds it linked and uncounted, and
// what one child counts stays in that child. A forking thread that has a tree
// of its own passes that one on instead.
TEST(IntrTable, ForkedChildrenStartFromTheProcessTree) {
    // Runs in each forked child. It adopts the tree, reports the count and the root's address in
    // the two blocks, adds 5 to that count, and returns 0 only when the root's first field is
    // linked.
    const card_fork_fn child = [](std::string (&blocks)[2]) {
        intr_tree_fork_adopt();
        intr_reg_t& root = intr_root_all_csrs();
        intr_field_t& f = root.fields[0].child->fields[0].child->fields[0];
        blocks[0] = std::to_string(f.count);
        blocks[1] = std::to_string(reinterpret_cast<uintptr_t>(&root));
        f.count += 5;
        return root.fields[0].child != nullptr ? 0 : 1;
    };
    // The forks run from a new thread that has not yet touched a tree of its own, so the first two
    // forks pass on the process tree.
    std::thread([&] {
        intr_tree_fork_prepare();
        // prepare is called twice, yet a and b must report the same root address: one process
        // tree, not one per call or per fork.
        intr_tree_fork_prepare();
        const card_fork_result_s a = card_fork_query(child);
        const card_fork_result_s b = card_fork_query(child);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.blocks[0], "0");
        // b still sees 0 after a added 5, so what a child counts stays in that child.
        EXPECT_EQ(b.blocks[0], "0");
        EXPECT_EQ(a.blocks[1], b.blocks[1]);  // the one tree, not one per fork

        // Writing through this thread's root gives the thread a tree of its own with count 3. The
        // next fork passes that tree on, so the child sees "3" at a different address.
        intr_root_all_csrs().fields[0].child->fields[0].child->fields[0].count = 3;
        const card_fork_result_s own = card_fork_query(child);
        EXPECT_EQ(own.blocks[0], "3");
        EXPECT_NE(own.blocks[1], a.blocks[1]);
    }).join();
}

}  // namespace
