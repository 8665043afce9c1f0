#include "sdk/rtos-shared/src/lib/asicpd/ostrel/asicerror/intr_tree.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "base/sys_util.h"
#include "intr_tree_data.h"

static_assert(sizeof(intr_reg_t) % alignof(intr_field_t) == 0 && offsetof(intr_reg_t, fields) == sizeof(intr_reg_t),
              "a register's fields follow its header directly");

namespace {

constexpr size_t k_tree_size = INTR_REG_COUNT * sizeof(intr_reg_t) + INTR_FIELD_COUNT * sizeof(intr_field_t);

// The records lie in table order in one block, each header followed by its
// fields, so a record's place follows from its index and its first field.
struct intr_tree_tls_s {
    unsigned char* base = nullptr;
    bool owned = true;  // not the process's tree for forked children
    ~intr_tree_tls_s() {
        if (base && owned) munmap(base, k_tree_size);
    }
};
thread_local intr_tree_tls_s t_intr_tree;

// The tree forked children start from, made once for the process.
unsigned char* g_fork_tree = nullptr;
std::once_flag g_fork_tree_made;

intr_reg_t* intr_record(unsigned char* base, uint32_t index) {
    return reinterpret_cast<intr_reg_t*>(base + index * sizeof(intr_reg_t) +
                                         k_intr_reg_descs[index].first_field * sizeof(intr_field_t));
}

constexpr size_t k_huge_page = 2u << 20;
static_assert(k_tree_size <= k_huge_page, "the children's tree fits one huge page");

// Memory for the tree the forked children share: one huge page where the
// kernel gives one. Every child reads the whole tree; in 4 KiB pages each
// child would map some 170 of them one fault at a time, and the faults of
// children running at once queue behind each other under a hypervisor that
// shadows page tables. A huge page is one mapping. Without one the tree lies
// in plain pages, as every thread's own tree does.
unsigned char* intr_tree_huge_map() {
    void* mem = mmap(nullptr, 2 * k_huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mem);
    const uintptr_t aligned = (start + k_huge_page - 1) & ~uintptr_t{k_huge_page - 1};
    if (aligned > start) munmap(mem, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + k_huge_page), start + k_huge_page - aligned);
    madvise(reinterpret_cast<void*>(aligned), k_huge_page, MADV_HUGEPAGE);
    return reinterpret_cast<unsigned char*>(aligned);
}

// A new tree, linked, every count 0; in a huge page when huge.
unsigned char* intr_tree_make(bool huge = false) {
    void* mem = huge ? intr_tree_huge_map()
                     : mmap(nullptr, k_tree_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) throw std::bad_alloc();
    // Every page of the tree is written below: have them all made in one
    // call rather than one fault each. In a huge page the first of them
    // brings the whole page; without one, the rest of the 2 MiB stays
    // untouched.
    pages_populate_write(mem, k_tree_size);
    unsigned char* base = static_cast<unsigned char*>(mem);
    for (uint32_t i = 0; i < INTR_REG_COUNT; i++) {
        const intr_reg_desc_s& d = k_intr_reg_descs[i];
        intr_reg_t* r = intr_record(base, i);
        r->name = k_intr_strings + d.name;
        r->address = d.address;
        r->kind = d.kind;
        r->id = d.id;
        r->field_count = d.field_count;
        for (uint32_t j = 0; j < d.field_count; j++) {
            const intr_field_desc_s& fd = k_intr_field_descs[d.first_field + j];
            intr_field_t& f = r->fields[j];
            f.name = k_intr_strings + fd.name;
            // The links: the 1766 group and root fields.
            f.child = fd.child == INTR_NO_CHILD ? nullptr : intr_record(base, fd.child);
            f.id = fd.id;
            f.severity = fd.severity;
            f.desc = k_intr_strings + fd.desc;
            f.flags = fd.flags;
            f.count = 0;
            f.last_hit = 0;
        }
    }
    return base;
}

}  // namespace

void intr_tree_tls_init() {
    if (!t_intr_tree.base) t_intr_tree.base = intr_tree_make();
}

void intr_tree_fork_prepare() {
    std::call_once(g_fork_tree_made, [] { g_fork_tree = intr_tree_make(true); });
}

void intr_tree_fork_adopt() {
    if (t_intr_tree.base || !g_fork_tree) return;
    t_intr_tree.base = g_fork_tree;
    t_intr_tree.owned = false;
}

const std::vector<uint64_t>& intr_leaf_pages() {
    static const std::vector<uint64_t> pages = [] {
        std::vector<uint64_t> v;
        v.reserve(INTR_REG_COUNT);
        for (uint32_t i = 0; i < INTR_REG_COUNT; i++) {
            if (k_intr_reg_descs[i].kind == INTR_REG_LEAF) v.push_back(k_intr_reg_descs[i].address & ~uint64_t{0xfff});
        }
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }();
    return pages;
}

intr_reg_t& intr_root_all_csrs() {
    intr_tree_tls_init();
    return *intr_record(t_intr_tree.base, INTR_ROOT_ALL_CSRS);
}

intr_reg_t& intr_root_qyl0() {
    intr_tree_tls_init();
    return *intr_record(t_intr_tree.base, INTR_ROOT_QYL0);
}
