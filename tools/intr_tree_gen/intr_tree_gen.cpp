// intr_tree_gen: builds the chip's interrupt register table from its shape
// (ostrel_intr_shape.txt) and writes
//   - the table the program links (record and field descriptors over one
//     string pool, no pointers, so that nothing of it is relocated or touched
//     when the program starts),
//   - its header (counts, root indices),
//   - the leaf list of the card emulator (address and clear-by-writing-0 bits).
//
//   intr_tree_gen SHAPE OUT_TABLE_CPP OUT_HEADER OUT_EMU_LEAVES
//
// What the shape does not say (most names, severities, flags, descriptions,
// addresses and the register ids) comes from one seeded generator, so the
// same shape always gives the same table. Every count the shape states is met
// exactly; the generator fails (exit 1) rather than write a table that does
// not meet one.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void die(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    fputs("intr_tree_gen: ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    exit(1);
}

// splitmix64: small, and the same on every host.
struct rng_s {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return n ? static_cast<size_t>(next() % n) : 0; }
    template <class T>
    void shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; i--) std::swap(v[i - 1], v[below(i)]);
    }
};

enum { SEV_HW_RMA = 0, SEV_FATAL = 1, SEV_ERROR = 2, SEV_INFO = 3 };
constexpr uint32_t FLAG_IGNORE_FIRST = 1u << 0, FLAG_IGNORED = 1u << 1, FLAG_CLEAR_ZERO = 1u << 8;
const uint32_t k_flag_cols[4] = {0, FLAG_IGNORE_FIRST, FLAG_IGNORED, FLAG_CLEAR_ZERO};

int severity_code(const std::string& s) {
    static const char* names[] = {"HW_RMA", "FATAL", "ERROR", "INFO"};
    for (int i = 0; i < 4; i++) {
        if (s == names[i]) return i;
    }
    die("unknown severity %s", s.c_str());
}

uint32_t flags_code(const std::string& s) {
    if (s == "0") return 0;
    if (s == "bit0") return FLAG_IGNORE_FIRST;
    if (s == "bit1") return FLAG_IGNORED;
    if (s == "bit8") return FLAG_CLEAR_ZERO;
    die("unknown flags %s", s.c_str());
}

enum desc_kind_e { DESC_EMPTY, DESC_SHORT, DESC_LONG, DESC_LONGEST };

desc_kind_e desc_kind(const std::string& d, size_t longest) {
    if (d.empty()) return DESC_EMPTY;
    if (d.size() == longest) return DESC_LONGEST;
    return d.size() > 45 ? DESC_LONG : DESC_SHORT;
}

struct field_g {
    std::string name;
    bool name_pinned = false;
    int sev = -1;
    uint32_t flags = 0;
    bool kind_pinned = false;  // severity and flags
    std::string desc;
    bool desc_pinned = false;
};

struct leaf_g {
    int group = 0;
    int pos = 0;
    std::string short_name;
    uint64_t addr = 0;
    int nfields = -1;
    int id = 0;
    std::string name;  // register name
    std::vector<field_g> fields;
    // The group field that leads here.
    int gsev = SEV_INFO;
    std::string gdesc;
};

struct group_g {
    std::string path;
    uint64_t addr = 0;
    int nleaves = 0;
    int id = 0;
    std::vector<int> leaves;  // by position
    uint64_t span_lo = 0, span_hi = 0;
    std::string name() const { return path + ".int_groups.intreg"; }
    bool in_qyl0() const { return std::count(path.begin(), path.end(), '.') == 1; }
};

// A register's identifier: "." and "[" become "_", "]" goes.
std::string identifier(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '.' || c == '[') {
            out.push_back('_');
        } else if (c != ']') {
            out.push_back(c);
        }
    }
    return out;
}

// --- words ---

// Name parts and the words a description uses for them.
struct word_s {
    const char* token;
    const char* prose;
};
const word_s k_words[] = {
    {"rd", "read"},          {"wr", "write"},           {"tx", "transmit"},        {"rx", "receive"},
    {"pb", "packet buffer"}, {"db", "doorbell"},        {"vf", "VF"},              {"pf", "PF"},
    {"wb", "write back"},    {"req", "request"},        {"rsp", "response"},       {"hdr", "header"},
    {"pkt", "packet"},       {"ecc", "ECC"},            {"err", "error"},          {"axi", "AXI"},
    {"crd", "credit"},       {"tag", "tag"},            {"sop", "start of packet"}, {"eop", "end of packet"},
    {"lat", "latency"},      {"dma", "DMA"},            {"cmd", "command"},        {"ptr", "pointer"},
    {"phv", "PHV"},          {"cfg", "configuration"},  {"mem", "memory"},         {"lif", "LIF"},
    {"ack", "acknowledge"},  {"seq", "sequence"},       {"len", "length"},         {"oob", "out of bounds"},
    {"dbg", "debug"},        {"clk", "clock"},          {"cpl", "completion"},     {"tlp", "TLP"},
    {"ats", "ATS"},          {"bar", "BAR"},            {"phy", "PHY"},            {"mac", "MAC"},
    {"ovf", "overflow"},     {"unf", "underflow"},      {"inv", "invalidate"},     {"msg", "message"},
    {"data", "data"},        {"addr", "address"},       {"desc", "descriptor"},    {"fifo", "FIFO"},
    {"sram", "SRAM"},        {"tcam", "TCAM"},          {"drop", "drop"},          {"full", "full"},
    {"ring", "ring"},        {"miss", "miss"},          {"bank", "bank"},          {"port", "port"},
    {"line", "line"},        {"fill", "fill"},          {"nack", "negative acknowledge"},
    {"csum", "checksum"},    {"lock", "lock"},          {"temp", "temperature"},   {"hash", "hash"},
    {"slot", "slot"},        {"sync", "synchronisation"}, {"empty", "empty"},      {"stall", "stall"},
    {"queue", "queue"},      {"cache", "cache"},        {"evict", "eviction"},     {"flush", "flush"},
    {"retry", "retry"},      {"alarm", "alarm"},        {"txdma", "TX DMA"},       {"rxdma", "RX DMA"},
    {"sched", "scheduler"},  {"table", "table"},        {"entry", "entry"},        {"uncorr", "uncorrectable"},
    {"lookup", "lookup"},    {"freeze", "freeze"},      {"thresh", "threshold"},   {"credit", "credit"},
    {"parity", "parity"},    {"status", "status"},      {"buffer", "buffer"},      {"engine", "engine"},
    {"timeout", "timeout"},  {"invalid", "invalid"},    {"illegal", "illegal"},    {"overrun", "overrun"},
    {"counter", "counter"},  {"request", "request"},    {"mismatch", "mismatch"},  {"spurious", "spurious"},
    {"overflow", "overflow"}, {"sequence", "sequence"}, {"underflow", "underflow"}, {"collision", "collision"},
    {"allocation", "allocation"}, {"completion", "completion"}, {"correctable", "correctable"},
    {"unsupported", "unsupported"}, {"invalidation", "invalidation"}, {"backpressure", "back pressure"},
};
constexpr size_t k_word_count = sizeof(k_words) / sizeof(k_words[0]);

// Words of a description that pads it out.
const char* const k_prose_tail[] = {
    "detected by the block",
    "reported by the hardware",
    "while a request was in flight",
    "the affected transaction is dropped",
    "the block keeps running",
    "the error is logged and counted",
    "check the configuration of the block",
    "a reset of the block clears it",
    "raised once per occurrence",
    "the hardware retries the operation",
    "software must reinitialise the queue",
    "the data path stalls until it is cleared",
};
constexpr size_t k_prose_tail_count = sizeof(k_prose_tail) / sizeof(k_prose_tail[0]);

const char* const k_filler[] = {"a", "an", "as", "at", "be", "by", "in", "is", "it", "of", "on", "or", "to",
                                "and", "are", "for", "the", "was", "its", "may", "data", "when", "with",
                                "block", "entry", "queue", "error", "cleared", "reported", "hardware"};
constexpr size_t k_filler_count = sizeof(k_filler) / sizeof(k_filler[0]);

// Words joined by sep to exactly len characters; words come from the
// candidates (any length), picked at random. len must be at least the
// shortest candidate.
std::string compose_exact(size_t len, const std::vector<std::string>& cands, const std::string& sep, rng_s& rng) {
    std::map<size_t, std::vector<std::string>> by_len;
    for (const auto& w : cands) by_len[w.size()].push_back(w);
    const size_t shortest = by_len.begin()->first;
    std::string out;
    for (;;) {
        auto exact = by_len.find(len);
        // End with a word of exactly the rest when there is one and either
        // the name has something already or a coin says so.
        if (exact != by_len.end() && (!out.empty() || rng.below(2) == 0 || len <= shortest + sep.size())) {
            out += exact->second[rng.below(exact->second.size())];
            return out;
        }
        // Otherwise a word that leaves room for a separator and one more word.
        std::vector<const std::string*> fit;
        for (const auto& [l, ws] : by_len) {
            if (l + sep.size() + shortest <= len) {
                for (const auto& w : ws) fit.push_back(&w);
            }
        }
        if (fit.empty()) die("cannot compose %zu characters", len);
        const std::string& w = *fit[rng.below(fit.size())];
        out += w + sep;
        len -= w.size() + sep.size();
    }
}

std::vector<std::string> name_tokens() {
    std::vector<std::string> v;
    for (const auto& w : k_words) v.push_back(w.token);
    return v;
}

std::string prose_of(const std::string& token) {
    for (const auto& w : k_words) {
        if (token == w.token) return w.prose;
    }
    if (!token.empty() && isdigit(static_cast<unsigned char>(token[0]))) return token;
    return token;
}

std::vector<std::string> split(const std::string& s, char c) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : s) {
        if (ch == c) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    out.push_back(cur);
    return out;
}

// --- the shape ---

struct shape_s {
    uint64_t seed = 1;
    std::vector<group_g> groups;
    std::map<std::string, int> group_by_path;
    std::vector<leaf_g> leaves;
    std::vector<std::string> csrs_first, qyl0_first;
    std::map<int, int> fields_hist;  // fields per leaf -> leaves
    int sev_matrix[4][4] = {};
    size_t desc_empty = 0, desc_long = 0, desc_longest = 0;
    size_t names_long = 0, names_longest = 0;
    size_t regular_leaves = 0;
    std::map<std::string, int> ids;  // group path -> id
};

uint64_t num(const std::string& s) {
    char* end = nullptr;
    uint64_t v = strtoull(s.c_str(), &end, 0);
    if (s.empty() || *end) die("bad number %s", s.c_str());
    return v;
}

// Words of a line; a double-quoted word may hold blanks.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        if (isspace(static_cast<unsigned char>(line[i]))) {
            i++;
            continue;
        }
        if (line[i] == '"') {
            size_t j = line.find('"', i + 1);
            if (j == std::string::npos) die("unterminated text: %s", line.c_str());
            w.push_back(line.substr(i + 1, j - i - 1));
            i = j + 1;
            continue;
        }
        size_t j = i;
        while (j < line.size() && !isspace(static_cast<unsigned char>(line[j]))) j++;
        w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

int group_of(shape_s& sh, const std::string& path) {
    auto it = sh.group_by_path.find(path);
    if (it == sh.group_by_path.end()) die("unknown group %s", path.c_str());
    return it->second;
}

leaf_g& leaf_by_name(shape_s& sh, const std::string& reg) {
    for (auto& l : sh.leaves) {
        if (!l.short_name.empty() && sh.groups[l.group].path + "." + l.short_name == reg) return l;
    }
    die("unknown leaf %s", reg.c_str());
}

leaf_g& leaf_by_short(shape_s& sh, int g, const std::string& short_name) {
    for (int li : sh.groups[g].leaves) {
        if (sh.leaves[li].short_name == short_name) return sh.leaves[li];
    }
    die("group %s has no leaf %s", sh.groups[g].path.c_str(), short_name.c_str());
}

void parse(shape_s& sh, const char* path) {
    std::ifstream in(path);
    if (!in) die("cannot read %s", path);
    std::string line;
    std::vector<std::vector<std::string>> later;  // lines about leaves, after every group is known
    while (std::getline(in, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos && line.find('"') > hash) line.resize(hash);
        auto w = words_of(line);
        if (w.empty()) continue;
        if (w[0] == "seed" && w.size() == 2) {
            sh.seed = num(w[1]);
        } else if (w[0] == "group" && w.size() == 6) {
            int first = 0, last = 0;
            const bool ranged = w[2] != "-";
            if (ranged && sscanf(w[2].c_str(), "%d-%d", &first, &last) != 2) die("bad instances %s", w[2].c_str());
            const uint64_t stride = ranged ? num(w[4]) : 0;
            for (int n = first; n <= last; n++) {
                group_g g;
                g.path = w[1];
                if (ranged) {
                    size_t p = g.path.find("[n]");
                    if (p == std::string::npos) die("%s has instances but no [n]", w[1].c_str());
                    g.path.replace(p, 3, "[" + std::to_string(n) + "]");
                }
                g.addr = num(w[3]) + static_cast<uint64_t>(n - first) * stride;
                g.nleaves = static_cast<int>(num(w[5]));
                if (sh.group_by_path.count(g.path)) die("group %s twice", g.path.c_str());
                sh.group_by_path[g.path] = static_cast<int>(sh.groups.size());
                sh.groups.push_back(g);
            }
        } else {
            later.push_back(w);
        }
    }
    for (size_t g = 0; g < sh.groups.size(); g++) {
        for (int p = 0; p < sh.groups[g].nleaves; p++) {
            leaf_g l;
            l.group = static_cast<int>(g);
            l.pos = p;
            sh.groups[g].leaves.push_back(static_cast<int>(sh.leaves.size()));
            sh.leaves.push_back(l);
        }
    }
    for (const auto& w : later) {
        if (w[0] == "leaf" && w.size() >= 4) {
            group_g& g = sh.groups[group_of(sh, w[1])];
            const int pos = static_cast<int>(num(w[3]));
            if (pos >= g.nleaves) die("%s has no position %d", w[1].c_str(), pos);
            leaf_g& l = sh.leaves[g.leaves[pos]];
            if (w[2] != "-") l.short_name = w[2];
            for (size_t i = 4; i < w.size(); i++) {
                if (w[i].rfind("addr=", 0) == 0) {
                    l.addr = num(w[i].substr(5));
                } else if (w[i].rfind("fields=", 0) == 0) {
                    l.nfields = static_cast<int>(num(w[i].substr(7)));
                } else {
                    die("bad leaf option %s", w[i].c_str());
                }
            }
        } else if (w[0] == "gfield" && w.size() == 5) {
            leaf_g& l = leaf_by_short(sh, group_of(sh, w[1]), w[2]);
            l.gsev = severity_code(w[3]);
            l.gdesc = w[4];
        } else if (w[0] == "field" && w.size() == 7) {
            leaf_g& l = leaf_by_name(sh, w[1]);
            const size_t bit = num(w[2]);
            if (l.nfields < 0 || bit >= static_cast<size_t>(l.nfields)) die("%s has no bit %zu", w[1].c_str(), bit);
            l.fields.resize(static_cast<size_t>(l.nfields));
            field_g& f = l.fields[bit];
            f.name = w[3];
            f.name_pinned = true;
            f.sev = severity_code(w[4]);
            f.flags = flags_code(w[5]);
            f.kind_pinned = true;
            f.desc = w[6];
            f.desc_pinned = true;
        } else if (w[0] == "id" && w.size() == 3) {
            group_of(sh, w[1]);
            sh.ids[w[1]] = static_cast<int>(num(w[2]));
        } else if (w[0] == "span" && w.size() == 4) {
            group_g& g = sh.groups[group_of(sh, w[1])];
            g.span_lo = num(w[2]);
            g.span_hi = num(w[3]);
        } else if (w[0] == "all-csrs-first") {
            sh.csrs_first.insert(sh.csrs_first.end(), w.begin() + 1, w.end());
        } else if (w[0] == "qyl0-first") {
            sh.qyl0_first.insert(sh.qyl0_first.end(), w.begin() + 1, w.end());
        } else if (w[0] == "stat" && w.size() >= 2 && w[1] == "leaf-fields") {
            for (size_t i = 2; i < w.size(); i++) {
                int f = 0, n = 0;
                if (sscanf(w[i].c_str(), "%d:%d", &f, &n) != 2) die("bad leaf-fields entry %s", w[i].c_str());
                sh.fields_hist[f] = n;
            }
        } else if (w[0] == "stat" && w.size() == 7 && w[1] == "severity") {
            const int s = severity_code(w[2]);
            for (int c = 0; c < 4; c++) sh.sev_matrix[s][c] = static_cast<int>(num(w[3 + c]));
        } else if (w[0] == "stat" && w.size() >= 2 && (w[1] == "descriptions" || w[1] == "names")) {
            for (size_t i = 2; i < w.size(); i++) {
                size_t eq = w[i].find('=');
                if (eq == std::string::npos) die("bad stat %s", w[i].c_str());
                const std::string k = w[1] + "." + w[i].substr(0, eq);
                const size_t v = num(w[i].substr(eq + 1));
                if (k == "descriptions.empty") {
                    sh.desc_empty = v;
                } else if (k == "descriptions.long") {
                    sh.desc_long = v;
                } else if (k == "descriptions.longest") {
                    sh.desc_longest = v;
                } else if (k == "names.long") {
                    sh.names_long = v;
                } else if (k == "names.longest") {
                    sh.names_longest = v;
                } else {
                    die("unknown stat %s", k.c_str());
                }
            }
        } else if (w[0] == "stat" && w.size() == 3 && w[1] == "regular-leaves") {
            sh.regular_leaves = num(w[2]);
        } else {
            die("cannot read line: %s", w[0].c_str());
        }
    }
}

// --- the steps ---

void assign_field_counts(shape_s& sh, rng_s& rng) {
    std::map<int, int> left = sh.fields_hist;
    for (const auto& l : sh.leaves) {
        if (l.nfields < 0) continue;
        if (left[l.nfields]-- <= 0) die("no leaf with %d fields left for a pinned leaf", l.nfields);
    }
    std::vector<int> pool;
    for (const auto& [f, n] : left) pool.insert(pool.end(), static_cast<size_t>(n), f);
    rng.shuffle(pool);
    size_t next = 0;
    for (auto& l : sh.leaves) {
        if (l.nfields >= 0) continue;
        if (next == pool.size()) die("more leaves than the field-count statistics have");
        l.nfields = pool[next++];
    }
    if (next != pool.size()) die("fewer leaves than the field-count statistics have");
    for (auto& l : sh.leaves) l.fields.resize(static_cast<size_t>(l.nfields));
}

void name_leaves(shape_s& sh, rng_s& rng) {
    const auto tokens = name_tokens();
    for (auto& g : sh.groups) {
        std::set<std::string> used;
        for (int li : g.leaves) used.insert(sh.leaves[li].short_name);
        for (int li : g.leaves) {
            leaf_g& l = sh.leaves[li];
            while (l.short_name.empty()) {
                std::string n = "int";
                const size_t words = 1 + rng.below(2);
                for (size_t i = 0; i < words; i++) n += "_" + tokens[rng.below(tokens.size())];
                // Short names stay short enough that a field name always fits.
                if (n.size() <= 24 && used.insert(n).second) l.short_name = n;
            }
        }
        for (int li : g.leaves) sh.leaves[li].name = g.path + "." + sh.leaves[li].short_name;
    }
    std::set<std::string> regs;
    for (const auto& g : sh.groups) {
        if (!regs.insert(g.name()).second) die("register %s twice", g.name().c_str());
    }
    for (const auto& l : sh.leaves) {
        if (!regs.insert(l.name).second) die("register %s twice", l.name.c_str());
    }
    std::set<std::string> idents;
    for (const auto& r : regs) {
        if (!idents.insert(identifier(r)).second) die("identifier %s twice", identifier(r).c_str());
    }
}

// Interrupt names are unique, at most 65 characters except for the stated
// number of long ones (66 to the longest, the longest used once).
void name_fields(shape_s& sh, rng_s& rng) {
    const auto tokens = name_tokens();
    std::set<std::string> names;
    for (const auto& l : sh.leaves) {
        for (const auto& f : l.fields) {
            if (!f.name_pinned) continue;
            const std::string n = l.name + "_" + f.name;
            if (n.size() > 65) die("pinned interrupt name %s is long", n.c_str());
            if (!names.insert(n).second) die("interrupt %s twice", n.c_str());
        }
    }
    // The long ones: fields of leaves with longer register names, so that the
    // field name is of a usual length.
    std::vector<std::pair<size_t, size_t>> cands;
    for (size_t li = 0; li < sh.leaves.size(); li++) {
        const auto& l = sh.leaves[li];
        if (l.name.size() < 34 || l.name.size() > 50) continue;
        for (size_t fi = 0; fi < l.fields.size(); fi++) {
            if (!l.fields[fi].name_pinned) cands.push_back({li, fi});
        }
    }
    if (cands.size() < sh.names_long) die("too few candidates for long interrupt names");
    rng.shuffle(cands);
    std::map<std::pair<size_t, size_t>, size_t> target;
    for (size_t i = 0; i < sh.names_long; i++) {
        target[cands[i]] = i == 0 ? sh.names_longest : 66 + rng.below(sh.names_longest - 66);
    }
    for (size_t li = 0; li < sh.leaves.size(); li++) {
        leaf_g& l = sh.leaves[li];
        std::set<std::string> in_leaf;
        for (const auto& f : l.fields) {
            if (f.name_pinned) in_leaf.insert(f.name);
        }
        for (size_t fi = 0; fi < l.fields.size(); fi++) {
            field_g& f = l.fields[fi];
            if (f.name_pinned) continue;
            auto t = target.find({li, fi});
            for (int attempt = 0; f.name.empty(); attempt++) {
                if (attempt > 1000) die("cannot name a field of %s", l.name.c_str());
                std::string n;
                if (t != target.end()) {
                    n = compose_exact(t->second - l.name.size() - 1, tokens, "_", rng);
                } else {
                    const size_t room = 65 - l.name.size() - 1;
                    const size_t words = 1 + rng.below(3);
                    for (size_t i = 0; i < words; i++) {
                        const std::string& w = tokens[rng.below(tokens.size())];
                        if (n.size() + (n.empty() ? 0 : 1) + w.size() > room) break;
                        n += (n.empty() ? "" : "_") + w;
                    }
                    // Fields of wide registers are often numbered.
                    if (l.fields.size() > 4 && rng.below(3) == 0 && n.size() + 2 <= room) {
                        n += "_" + std::to_string(fi % 10);
                    }
                    if (n.empty()) continue;
                }
                if (in_leaf.count(n) || names.count(l.name + "_" + n)) continue;
                in_leaf.insert(n);
                names.insert(l.name + "_" + n);
                f.name = n;
            }
        }
    }
}

void assign_severities(shape_s& sh, rng_s& rng) {
    int left[4][4];
    memcpy(left, sh.sev_matrix, sizeof(left));
    for (const auto& l : sh.leaves) {
        for (const auto& f : l.fields) {
            if (!f.kind_pinned) continue;
            const int c = static_cast<int>(std::find(k_flag_cols, k_flag_cols + 4, f.flags) - k_flag_cols);
            if (left[f.sev][c]-- <= 0) die("pinned fields exceed the severity statistics");
        }
    }
    std::vector<std::pair<int, uint32_t>> pool;
    for (int s = 0; s < 4; s++) {
        for (int c = 0; c < 4; c++) pool.insert(pool.end(), static_cast<size_t>(left[s][c]), {s, k_flag_cols[c]});
    }
    rng.shuffle(pool);
    size_t next = 0;
    for (auto& l : sh.leaves) {
        for (auto& f : l.fields) {
            if (f.kind_pinned) continue;
            if (next == pool.size()) die("more leaf fields than the severity statistics have");
            f.sev = pool[next].first;
            f.flags = pool[next].second;
            next++;
        }
    }
    if (next != pool.size()) die("fewer leaf fields than the severity statistics have");
}

std::string capitalised(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// The words of a field's name, as a description says them.
std::string name_prose(const field_g& f) {
    std::string out;
    for (const auto& tok : split(f.name, '_')) {
        if (tok.empty()) continue;
        // Appended piece by piece: a literal prefixed to a temporary trips
        // GCC 12's false -Wrestrict in Release builds.
        if (!out.empty()) out += ' ';
        out += prose_of(tok);
    }
    return out;
}

void describe_fields(shape_s& sh, rng_s& rng) {
    // The longest is one of the long ones.
    size_t total = 0;
    for (const auto& l : sh.leaves) total += l.fields.size();
    if (sh.desc_long == 0 || sh.desc_empty + sh.desc_long > total) die("description statistics do not fit");
    size_t want[4] = {sh.desc_empty, total - sh.desc_empty - sh.desc_long, sh.desc_long - 1, 1};
    for (const auto& l : sh.leaves) {
        for (const auto& f : l.fields) {
            if (!f.desc_pinned) continue;
            const desc_kind_e k = desc_kind(f.desc, sh.desc_longest);
            if (f.desc.size() > sh.desc_longest) die("pinned description longer than the longest");
            if (want[k]-- == 0) die("pinned descriptions exceed the description statistics");
        }
    }
    std::vector<desc_kind_e> pool;
    for (int k = 0; k < 4; k++) pool.insert(pool.end(), want[k], static_cast<desc_kind_e>(k));
    rng.shuffle(pool);
    std::vector<std::string> fillers(k_filler, k_filler + k_filler_count);
    size_t next = 0;
    for (auto& l : sh.leaves) {
        const std::string block = split(sh.groups[l.group].path, '.').back();
        for (auto& f : l.fields) {
            if (f.desc_pinned) continue;
            const desc_kind_e k = pool[next++];
            if (k == DESC_EMPTY) continue;
            std::string d = capitalised(name_prose(f));
            if (f.sev == SEV_INFO && d.size() + 10 <= 45) {
                d += " status";
            } else if (d.size() + 13 <= 45) {
                d += " interrupt";
            }
            if (k == DESC_SHORT) {
                while (d.size() > 45) d.resize(d.rfind(' '));
            } else if (k == DESC_LONG) {
                d += " in " + block;
                while (d.size() <= 45 || rng.below(3) == 0) {
                    const std::string tail = k_prose_tail[rng.below(k_prose_tail_count)];
                    if (d.size() + 2 + tail.size() >= sh.desc_longest) break;
                    d += ", " + tail;
                }
                if (d.size() <= 45) d += ", " + std::string(k_prose_tail[0]);
            } else {
                d += " in " + block + ":";
                for (size_t i = 0; i < k_prose_tail_count && d.size() + 60 < sh.desc_longest; i++) {
                    d += i ? ", " : " ";
                    d += k_prose_tail[i];
                }
                d += ' ';
                d += compose_exact(sh.desc_longest - d.size() - 1, fillers, " ", rng);
                d += '.';
            }
            f.desc = d;
        }
    }
}

void place_leaves(shape_s& sh, rng_s& rng) {
    std::set<uint64_t> used;
    for (const auto& g : sh.groups) {
        if (!used.insert(g.addr).second) die("group address 0x%" PRIx64 " twice", g.addr);
    }
    auto regular = [&](const leaf_g& l) { return sh.groups[l.group].addr + 16ull * static_cast<uint64_t>(l.pos + 1); };
    uint64_t lo = UINT64_MAX, hi = 0;
    size_t pinned_regular = 0;
    for (const auto& l : sh.leaves) {
        if (!l.addr) continue;
        if (!used.insert(l.addr).second) die("address 0x%" PRIx64 " twice", l.addr);
        lo = std::min(lo, l.addr);
        hi = std::max(hi, l.addr);
        if (l.addr == regular(l)) pinned_regular++;
    }
    std::vector<size_t> open;
    for (size_t i = 0; i < sh.leaves.size(); i++) {
        if (!sh.leaves[i].addr) open.push_back(i);
    }
    if (pinned_regular > sh.regular_leaves || sh.regular_leaves - pinned_regular > open.size()) {
        die("cannot meet the number of regular leaves");
    }
    rng.shuffle(open);
    // Regular ones first, so that the others can keep out of their way.
    const size_t nreg = sh.regular_leaves - pinned_regular;
    for (size_t i = 0; i < nreg; i++) {
        leaf_g& l = sh.leaves[open[i]];
        l.addr = regular(l);
        if (!used.insert(l.addr).second) die("regular address 0x%" PRIx64 " taken", l.addr);
    }
    for (size_t i = nreg; i < open.size(); i++) {
        leaf_g& l = sh.leaves[open[i]];
        const group_g& g = sh.groups[l.group];
        uint64_t a, last;
        if (g.span_hi) {
            a = (g.span_lo + (g.span_hi - g.span_lo) / 2) & ~0xfull;
            last = g.span_hi;
        } else {
            a = g.addr + 0x800 + 0x10ull * static_cast<uint64_t>(rng.below(64));
            last = a + 0x10000;
        }
        for (;; a += 0x10) {
            if (a > last) die("no room for a leaf of %s", g.path.c_str());
            if (a == regular(l) || used.count(a) || (g.span_hi && a < g.span_lo)) continue;
            // Never above or below the pinned extremes.
            if (a < lo || a > hi) continue;
            break;
        }
        l.addr = a;
        used.insert(a);
    }
}

// Register ids: each group takes the id just above its leaves' ids. The
// groups the shape pins go where it says; the others fill the gaps, each gap
// filled exactly with a subset of the groups not yet placed.
void assign_ids(shape_s& sh) {
    std::vector<std::pair<int, int>> anchors;  // id, group
    for (const auto& [path, id] : sh.ids) anchors.push_back({id, group_of(sh, path)});
    std::sort(anchors.begin(), anchors.end());
    std::vector<bool> placed(sh.groups.size(), false);
    for (const auto& [id, g] : anchors) placed[static_cast<size_t>(g)] = true;
    // Gaps from the top down: between an anchor's block and the next anchor
    // above, or the top of the id range.
    int total = 0;
    for (const auto& g : sh.groups) total += g.nleaves + 1;
    std::vector<int> order;  // groups in id order, filled per gap
    std::vector<std::vector<int>> gap_groups(anchors.size() + 1);
    int top = total;
    for (int a = static_cast<int>(anchors.size()); a >= 1; a--) {
        const auto& [id, g] = anchors[static_cast<size_t>(a - 1)];
        const int gap = top - id;  // ids above this anchor's group, below the next block
        if (gap < 0) die("register ids of pinned groups overlap");
        // Subset sum over the free groups, in table order, for exactly gap.
        std::vector<int> free;
        for (size_t i = 0; i < sh.groups.size(); i++) {
            if (!placed[i]) free.push_back(static_cast<int>(i));
        }
        std::vector<int> from(static_cast<size_t>(gap) + 1, -2);  // -2 unreachable, -1 start
        std::vector<int> via(static_cast<size_t>(gap) + 1, -1);
        from[0] = -1;
        for (int gi : free) {
            const int w = sh.groups[static_cast<size_t>(gi)].nleaves + 1;
            for (int s = gap; s >= w; s--) {
                if (from[static_cast<size_t>(s)] == -2 && from[static_cast<size_t>(s - w)] != -2) {
                    from[static_cast<size_t>(s)] = s - w;
                    via[static_cast<size_t>(s)] = gi;
                }
            }
        }
        if (from[static_cast<size_t>(gap)] == -2) die("cannot fill the register ids above %d", id);
        for (int s = gap; s > 0; s = from[static_cast<size_t>(s)]) {
            gap_groups[static_cast<size_t>(a)].push_back(via[static_cast<size_t>(s)]);
            placed[static_cast<size_t>(via[static_cast<size_t>(s)])] = true;
        }
        std::sort(gap_groups[static_cast<size_t>(a)].begin(), gap_groups[static_cast<size_t>(a)].end());
        top = id - sh.groups[static_cast<size_t>(g)].nleaves - 1;
    }
    for (size_t i = 0; i < sh.groups.size(); i++) {
        if (!placed[i]) gap_groups[0].push_back(static_cast<int>(i));
    }
    for (size_t a = 0; a <= anchors.size(); a++) {
        if (a > 0) order.push_back(anchors[a - 1].second);
        order.insert(order.end(), gap_groups[a].begin(), gap_groups[a].end());
    }
    int id = 0;
    for (int gi : order) {
        group_g& g = sh.groups[static_cast<size_t>(gi)];
        for (int li : g.leaves) sh.leaves[static_cast<size_t>(li)].id = ++id;
        g.id = ++id;
    }
    for (const auto& [want, g] : anchors) {
        if (sh.groups[static_cast<size_t>(g)].id != want) die("group %s got id %d", sh.groups[g].path.c_str(), sh.groups[g].id);
    }
}

std::vector<int> root_order(shape_s& sh, const std::vector<std::string>& first, bool qyl0, rng_s& rng) {
    std::vector<int> out;
    std::set<int> seen;
    for (const auto& p : first) {
        const int g = group_of(sh, p);
        if (qyl0 && !sh.groups[static_cast<size_t>(g)].in_qyl0()) die("%s is not a block instance", p.c_str());
        if (!seen.insert(g).second) die("%s listed twice", p.c_str());
        out.push_back(g);
    }
    std::vector<int> rest;
    for (size_t i = 0; i < sh.groups.size(); i++) {
        if (seen.count(static_cast<int>(i)) || (qyl0 && !sh.groups[i].in_qyl0())) continue;
        rest.push_back(static_cast<int>(i));
    }
    if (!qyl0) rng.shuffle(rest);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// --- output ---

struct pool_s {
    std::string text;
    std::map<std::string, uint32_t> at;
    uint32_t add(const std::string& s) {
        auto it = at.find(s);
        if (it != at.end()) return it->second;
        const uint32_t off = static_cast<uint32_t>(text.size());
        text += s;
        text.push_back('\0');
        at[s] = off;
        return off;
    }
};

struct rec_out_s {
    uint64_t addr;
    uint32_t name;
    int32_t id;
    uint32_t first_field;
    uint16_t nfields;
    uint8_t kind;
};

struct field_out_s {
    uint32_t name, desc;
    uint16_t child;
    uint8_t id, sev;
    uint16_t flags;
};

void write_file(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) die("cannot write %s", path);
}

std::string c_string_lines(const std::string& pool) {
    std::string out = "    \"";
    size_t col = 0;
    for (char c : pool) {
        if (c == '\0') {
            out += "\\000";  // three digits: a digit after it stays a character
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c < 0x20 || c > 0x7e) {
            die("description or name holds byte 0x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
        // "\0" followed by a digit would be read as one octal escape: a break
        // between string pieces keeps them apart.
        if (++col >= 100 && c == '\0') {
            out += "\"\n    \"";
            col = 0;
        }
    }
    out += "\"";
    return out;
}

void emit(shape_s& sh, rng_s& rng, const char* table_path, const char* header_path, const char* emu_path) {
    // Records in id order, then the two roots.
    const size_t nregs = sh.groups.size() + sh.leaves.size();
    std::vector<std::pair<bool, int>> by_id(nregs + 1);  // (is group, index)
    for (size_t i = 0; i < sh.groups.size(); i++) by_id[static_cast<size_t>(sh.groups[i].id)] = {true, static_cast<int>(i)};
    for (size_t i = 0; i < sh.leaves.size(); i++) by_id[static_cast<size_t>(sh.leaves[i].id)] = {false, static_cast<int>(i)};
    auto rec_index_group = [&](int g) { return static_cast<uint16_t>(sh.groups[static_cast<size_t>(g)].id - 1); };
    auto rec_index_leaf = [&](int l) { return static_cast<uint16_t>(sh.leaves[static_cast<size_t>(l)].id - 1); };

    pool_s pool;
    pool.add("");
    std::vector<rec_out_s> recs;
    std::vector<field_out_s> fields;
    std::string emu;
    size_t leaf_fields = 0;
    for (size_t id = 1; id <= nregs; id++) {
        const auto [is_group, idx] = by_id[id];
        rec_out_s r{};
        r.id = static_cast<int32_t>(id);
        r.first_field = static_cast<uint32_t>(fields.size());
        if (is_group) {
            const group_g& g = sh.groups[static_cast<size_t>(idx)];
            r.addr = g.addr;
            r.name = pool.add(g.name());
            r.kind = 1;
            for (int li : g.leaves) {
                const leaf_g& l = sh.leaves[static_cast<size_t>(li)];
                fields.push_back({pool.add(l.short_name), pool.add(l.gdesc), rec_index_leaf(li), 0,
                                  static_cast<uint8_t>(l.gsev), 0});
            }
        } else {
            const leaf_g& l = sh.leaves[static_cast<size_t>(idx)];
            r.addr = l.addr;
            r.name = pool.add(l.name);
            r.kind = 0;
            uint32_t zero_clear = 0;
            for (size_t b = 0; b < l.fields.size(); b++) {
                const field_g& f = l.fields[b];
                fields.push_back({pool.add(f.name), pool.add(f.desc), 0xffff, static_cast<uint8_t>(b + 2),
                                  static_cast<uint8_t>(f.sev), static_cast<uint16_t>(f.flags)});
                if (f.flags & FLAG_CLEAR_ZERO) zero_clear |= 1u << b;
                leaf_fields++;
            }
            char line[64];
            snprintf(line, sizeof(line), "{0x%" PRIx64 ", 0x%x},\n", l.addr, zero_clear);
            emu += line;
        }
        r.nfields = static_cast<uint16_t>(fields.size() - r.first_field);
        recs.push_back(r);
    }
    const size_t all_csrs = recs.size();
    for (int root = 0; root < 2; root++) {
        rec_out_s r{};
        r.name = pool.add(root == 0 ? "all_csrs" : "qyl0");
        r.kind = 2;
        r.first_field = static_cast<uint32_t>(fields.size());
        for (int g : root_order(sh, root == 0 ? sh.csrs_first : sh.qyl0_first, root == 1, rng)) {
            std::string fname = identifier(sh.groups[static_cast<size_t>(g)].name());
            if (root == 1) fname.resize(fname.size() - strlen("_int_groups_intreg"));
            fields.push_back({pool.add(fname), 0, rec_index_group(g), 0, SEV_INFO, 0});
        }
        r.nfields = static_cast<uint16_t>(fields.size() - r.first_field);
        recs.push_back(r);
    }

    std::ostringstream h;
    h << "// Generated by intr_tree_gen from ostrel_intr_shape.txt; do not edit.\n"
         "#pragma once\n\n#include <cstdint>\n\n"
         "// One record or field of the table, as plain numbers: names and descriptions\n"
         "// are offsets into k_intr_strings, children record indices.\n"
         "struct intr_reg_desc_s {\n    uint64_t address;\n    uint32_t name;\n    int32_t id;\n"
         "    uint32_t first_field;  // index of its first field in k_intr_field_descs\n"
         "    uint16_t field_count;\n    uint8_t kind;\n};\n"
         "struct intr_field_desc_s {\n    uint32_t name;\n    uint32_t desc;\n"
         "    uint16_t child;  // record index, INTR_NO_CHILD for none\n"
         "    uint8_t id;\n    uint8_t severity;\n    uint16_t flags;\n};\n\n"
      << "constexpr uint32_t INTR_REG_COUNT = " << recs.size() << ";\n"
      << "constexpr uint32_t INTR_FIELD_COUNT = " << fields.size() << ";\n"
      << "constexpr uint32_t INTR_LEAF_COUNT = " << sh.leaves.size() << ";\n"
      << "constexpr uint32_t INTR_LEAF_FIELD_COUNT = " << leaf_fields << ";\n"
      << "constexpr uint32_t INTR_ROOT_ALL_CSRS = " << all_csrs << ";\n"
      << "constexpr uint32_t INTR_ROOT_QYL0 = " << all_csrs + 1 << ";\n"
      << "constexpr uint16_t INTR_NO_CHILD = 0xffff;\n\n"
         "extern const char k_intr_strings[];\n"
         "extern const intr_reg_desc_s k_intr_reg_descs[INTR_REG_COUNT];\n"
         "extern const intr_field_desc_s k_intr_field_descs[INTR_FIELD_COUNT];\n";
    write_file(header_path, h.str());

    std::ostringstream c;
    c << "// Generated by intr_tree_gen from ostrel_intr_shape.txt; do not edit.\n"
         "#include \"intr_tree_data.h\"\n\n"
         "const char k_intr_strings[] =\n"
      << c_string_lines(pool.text) << ";\n\nconst intr_reg_desc_s k_intr_reg_descs[INTR_REG_COUNT] = {\n";
    for (const auto& r : recs) {
        char line[128];
        snprintf(line, sizeof(line), "    {0x%" PRIx64 ", %u, %d, %u, %u, %u},\n", r.addr, r.name, r.id, r.first_field,
                 r.nfields, r.kind);
        c << line;
    }
    c << "};\n\nconst intr_field_desc_s k_intr_field_descs[INTR_FIELD_COUNT] = {\n";
    for (const auto& f : fields) {
        char line[128];
        snprintf(line, sizeof(line), "    {%u, %u, %u, %u, %u, %u},\n", f.name, f.desc, f.child, f.id, f.sev, f.flags);
        c << line;
    }
    c << "};\n";
    write_file(table_path, c.str());

    write_file(emu_path, "// Generated by intr_tree_gen from ostrel_intr_shape.txt; do not edit.\n"
                         "// {leaf status register address, bits cleared by writing 0}\n" +
                             emu);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) die("usage: intr_tree_gen SHAPE OUT_TABLE_CPP OUT_HEADER OUT_EMU_LEAVES");
    shape_s sh;
    parse(sh, argv[1]);
    rng_s rng{sh.seed};
    assign_field_counts(sh, rng);
    name_leaves(sh, rng);
    name_fields(sh, rng);
    assign_severities(sh, rng);
    describe_fields(sh, rng);
    place_leaves(sh, rng);
    assign_ids(sh);
    emit(sh, rng, argv[2], argv[3], argv[4]);
    return 0;
}
