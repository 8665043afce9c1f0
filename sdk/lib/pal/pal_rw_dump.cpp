/*
 * Records the register and memory accesses reported to its dump hooks into two capture files, a
 * readable text log and a compact binary log, and replays either log through the pal access
 * functions. Each thread keeps its own state in t_rw: the directories and format stored by
 * rw_dump_init and rw_replay_init, the open files, an op filter and one pending record. Each
 * access goes through rw_record, which grows the pending record while accesses stay contiguous and
 * of one type, and otherwise hands it to rw_flush. Fills and labels flush the pending record first
 * and are then written directly. reg_rw_dump_stop flushes the last record before closing. Replay
 * picks a file by section and format and runs its records in order, stopping at the first bad
 * record or failed access.
 */
#include "sdk/lib/pal/pal_rw_dump.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdk/lib/pal/pal_assert.h"
#include "sdk/lib/pal/pal_internal.h"

namespace sdk::lib {

namespace {

// Longest text line read in one piece during replay; rw_replay_txt skips the tail of any longer
// line.
constexpr uint32_t RW_LINE_MAX = 1024;

struct rw_dump_state_s {
    char dump_dir[256];
    char replay_dir[256];
    char replay_fmt[16];
    char section[64];
    uint32_t op;  // 1 all accesses, 2 reads only, 3 writes and fills only
    FILE* txt;
    FILE* bin;
    pal_rw_rec_s rec;  // pending record; count 0 = none
    // These count elements (words or bytes), not records, and only for capture; replay keeps its
    // own counters in rw_replay_s. reg_rw_dump_stop resets them.
    uint32_t n_reg_writes, n_reg_reads, n_mem_writes, n_mem_reads, n_mem_set;
};

// Per thread: a thread records only after it has called reg_rw_dump_start itself; until then its
// txt stays null and every hook returns at once.
thread_local rw_dump_state_s t_rw;

// Truncates to cap-1 characters and always terminates; a null source becomes an empty string.
void copy_text(char* dst, size_t cap, const char* src) { snprintf(dst, cap, "%s", src ? src : ""); }

bool rw_is_reg(uint8_t type) { return type == PAL_RW_REG_READ || type == PAL_RW_REG_WRITE; }
// A register element is one 4-byte word and a memory element is one byte, so contiguity and data
// sizes follow from this.
uint32_t rw_elem_size(uint8_t type) { return rw_is_reg(type) ? 4 : 1; }
// Register records keep addr_hi at 0, so only addr_lo matters for them.
uint64_t rw_rec_addr(const pal_rw_rec_s& r) { return static_cast<uint64_t>(r.addr_hi) << 32 | r.addr_lo; }

// The default arm also names any type above 3 as MEM-WRITE; fills and labels are written by their
// own code with their own names.
const char* rw_type_name(uint8_t type) {
    switch (type) {
        case PAL_RW_REG_READ:
            return "REG-READ";
        case PAL_RW_REG_WRITE:
            return "REG-WRITE";
        case PAL_RW_MEM_READ:
            return "MEM-READ";
        default:
            return "MEM-WRITE";
    }
}

// The type is masked with 0x7 to drop the merged bit. Words are copied out with memcpy because the
// packed record gives the data no alignment.
uint32_t rw_elem(const pal_rw_rec_s& r, uint32_t i) {
    if (!rw_is_reg(r.type & 0x7)) return r.data[i];
    uint32_t w;
    memcpy(&w, r.data + 4 * i, 4);
    return w;
}

void rw_write_bin(const void* data, size_t len) {
    fwrite(data, 1, len, t_rw.bin);
}

// Writes the pending record to both files, then marks it empty. A record is stored as merged when
// it holds more than one element and all of them are equal. Example: register writes of 0x7 to
// 0x100, 0x104 and 0x108 give "REG-WRITE addr 0x100 optype 1 merged 1 nwords 3 data 0x7" and one
// 4-byte data word in the binary file.
void rw_flush() {
    pal_rw_rec_s& r = t_rw.rec;
    if (r.count == 0) return;
    uint8_t type = r.type & 0x7;
    uint32_t esize = rw_elem_size(type);
    bool merged = r.count > 1;
    for (uint32_t i = 1; merged && i < r.count; i++) merged = rw_elem(r, i) == rw_elem(r, 0);
    uint32_t n = merged ? 1 : r.count;
    // The merged bit goes into the type byte so that the binary header carries it; the record is
    // emptied below, so the changed type has no later effect.
    r.type = type | (merged ? PAL_RW_MERGED : 0);

    // Each element takes at most 11 characters ("0x", 8 hex digits and a space); 12 per element
    // plus the terminator covers all 32.
    char data[PAL_RW_MAX_ELEMS * 12 + 1];
    size_t len = 0;
    for (uint32_t i = 0; i < n; i++) len += snprintf(data + len, sizeof(data) - len, "0x%x ", rw_elem(r, i));
    data[len] = '\0';
    if (rw_is_reg(type)) {
        // nwords is always the full count, even when a merged record prints a single value.
        fprintf(t_rw.txt, "%s addr 0x%x optype %u merged %u nwords %u data %s\n", rw_type_name(type), r.addr_lo,
                type, merged ? 1u : 0u, r.count, data);
    } else {
        fprintf(t_rw.txt, "%s addr 0x%lx optype %u merged %u nwords %u data %s\n", rw_type_name(type),
                rw_rec_addr(r), type, merged ? 1u : 0u, r.count, data);
    }
    fflush(t_rw.txt);
    // Register reads only check a replay; the binary file leaves them out.
    if (type != PAL_RW_REG_READ) {
        // The header is 6 bytes for registers (count, type, addr_lo) and 10 for memory (addr_hi
        // added), in the packed layout; after it come only the n stored elements.
        rw_write_bin(&r, rw_is_reg(type) ? PAL_RW_REG_HDR_SIZE : PAL_RW_MEM_HDR_SIZE);
        rw_write_bin(r.data, n * esize);
        fflush(t_rw.bin);
    }
    r.count = 0;
}

// Appends one element to the pending record, or flushes it and starts a new one. Example: memory
// writes at 0x10, 0x11 and 0x12 build one record of count 3 at 0x10; a following write at 0x20, a
// change of type or a 33rd element starts a new record. Register addresses must fit in 32 bits.
void rw_record(uint8_t type, uint64_t addr, uint32_t value) {
    if (rw_is_reg(type)) PAL_ASSERT((addr >> 32) == 0);
    pal_rw_rec_s& r = t_rw.rec;
    uint32_t esize = rw_elem_size(type);
    bool continues = r.count > 0 && (r.type & 0x7) == type && r.count < PAL_RW_MAX_ELEMS &&
                     addr == rw_rec_addr(r) + static_cast<uint64_t>(r.count) * esize;
    if (!continues) {
        rw_flush();
        r.type = type;
        r.addr_lo = static_cast<uint32_t>(addr);
        r.addr_hi = rw_is_reg(type) ? 0 : static_cast<uint32_t>(addr >> 32);
    }
    if (esize == 4) {
        memcpy(r.data + 4 * r.count, &value, 4);
    } else {
        r.data[r.count] = static_cast<uint8_t>(value);
    }
    r.count++;
    // Register reads are flushed one at a time, so each becomes its own text line and is never
    // merged.
    if (type == PAL_RW_REG_READ) rw_flush();
}

// Op 3 (writes only) turns off read capture and op 2 (reads only) turns off write capture; any
// other op captures both, and neither captures while no file is open.
bool rw_capturing_reads() { return t_rw.txt && t_rw.op != PAL_RW_OP_START_WRITES; }
bool rw_capturing_writes() { return t_rw.txt && t_rw.op != PAL_RW_OP_START_READS; }

// The capture file names are built from the process name, BLD_VERSION and
// the section; none of them may lead the file out of the capture directory.
bool rw_name_part_ok(const char* s) { return strchr(s, '/') == nullptr && strcmp(s, "..") != 0; }

// Nulling both pointers is what switches the capture predicates off.
void rw_close_files() {
    if (t_rw.txt) fclose(t_rw.txt);
    if (t_rw.bin) fclose(t_rw.bin);
    t_rw.txt = t_rw.bin = nullptr;
}

// One replay element; false stops the replay.
struct rw_replay_s {
    // Points into the path string of reg_rw_replay_start, which outlives the replay. The counters
    // count elements, not records.
    const char* file;
    uint32_t n_reg_writes = 0, n_reg_reads = 0, n_mem_writes = 0, n_mem_reads = 0, n_mem_set = 0;
};

// Repeats one access. A register read is performed but its value is dropped; a memory read is
// compared with the low byte of the captured value, and a mismatch stops the replay just like a
// failed access.
bool rw_replay_elem(rw_replay_s& rp, uint8_t type, uint64_t addr, uint32_t value) {
    pal_ret_t rv = PAL_RET_OK;
    switch (type) {
        case PAL_RW_REG_WRITE:
            rv = pal_reg_write(addr, &value, 1);
            rp.n_reg_writes++;
            break;
        case PAL_RW_REG_READ: {
            uint32_t word = 0;
            rv = pal_reg_read(addr, &word, 1);
            rp.n_reg_reads++;
            break;
        }
        case PAL_RW_MEM_WRITE: {
            uint8_t byte = static_cast<uint8_t>(value);
            rv = pal_mem_write(addr, &byte, 1);
            rp.n_mem_writes++;
            break;
        }
        case PAL_RW_MEM_READ: {
            uint8_t byte = 0;
            rv = pal_mem_read(addr, &byte, 1);
            rp.n_mem_reads++;
            if (rv == PAL_RET_OK && byte != static_cast<uint8_t>(value)) {
                PAL_TRACE(SDK_TRACE_ERR, "Reg RW control, replay of %s stopped, memory 0x%lx reads 0x%x, captured 0x%x",
                          rp.file, addr, byte, value & 0xff);
                return false;
            }
            break;
        }
        default:
            break;
    }
    if (rv != PAL_RET_OK) {
        PAL_TRACE(SDK_TRACE_ERR, "Reg RW control, replay of %s stopped, %s at 0x%lx failed", rp.file,
                  rw_type_name(type), addr);
        return false;
    }
    return true;
}

// Replays count elements at consecutive addresses; a merged record reuses values[0]. Example:
// merged REG-WRITE at 0x100, count 3, value 0x5 writes 0x5 to 0x100, 0x104 and 0x108.
bool rw_replay_record(rw_replay_s& rp, uint8_t type, bool merged, uint32_t count, uint64_t addr,
                      const uint32_t* values) {
    uint32_t esize = rw_elem_size(type);
    for (uint32_t i = 0; i < count; i++) {
        if (!rw_replay_elem(rp, type, addr + static_cast<uint64_t>(i) * esize, values[merged ? 0 : i])) return false;
    }
    return true;
}

// The whole fill goes out as a single pal_mem_set; n_mem_set adds the size cut to 32 bits.
bool rw_replay_fill(rw_replay_s& rp, uint64_t addr, uint8_t value, uint64_t size) {
    if (pal_mem_set(addr, value, size) != PAL_RET_OK) {
        PAL_TRACE(SDK_TRACE_ERR, "Reg RW control, replay of %s stopped, MEM-SET at 0x%lx failed", rp.file, addr);
        return false;
    }
    rp.n_mem_set += static_cast<uint32_t>(size);
    return true;
}

void rw_replay_malformed(const rw_replay_s& rp, uint32_t record) {
    PAL_TRACE(SDK_TRACE_ERR, "Reg RW control, replay of %s stopped, record %u is malformed", rp.file, record);
}

// Parses the text log line by line. A cut-off line counts as one line in lineno, which is the
// record number given in error traces.
bool rw_replay_txt(rw_replay_s& rp, FILE* f) {
    char line[RW_LINE_MAX];
    for (uint32_t lineno = 1; fgets(line, sizeof(line), f); lineno++) {
        // Only a long label may overrun a line; its tail is skipped with it.
        bool cut = !strchr(line, '\n') && !feof(f);
        // cut means fgets filled the buffer without reaching a newline before end of file, so the
        // line is over 1023 characters; the rest of it is read and thrown away.
        if (cut) {
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
        }
        char name[32];
        unsigned long addr = 0, size = 0;
        unsigned optype = 0, merged = 0, count = 0, value = 0;
        // Lines holding only whitespace have no first word and are skipped.
        if (sscanf(line, "%31s", name) != 1) continue;  // blank line
        // Fill lines carry the address straight after the name, with no "addr" word, and give
        // nbytes in decimal.
        if (strcmp(name, "MEM-SET") == 0) {
            if (sscanf(line, "%31s %lx optype %u merged %u nbytes %lu data %x", name, &addr, &optype, &merged, &size,
                       &value) != 6) {
                rw_replay_malformed(rp, lineno);
                return false;
            }
            if (!rw_replay_fill(rp, addr, static_cast<uint8_t>(value), size)) return false;
            continue;
        }
        // The first word is not checked; optype alone chooses the access, and an optype above 5 is
        // malformed.
        if (sscanf(line, "%31s addr %lx optype %u merged %u nwords %u", name, &addr, &optype, &merged, &count) != 5 ||
            optype > PAL_RW_LABEL) {
            rw_replay_malformed(rp, lineno);
            return false;
        }
        // Labels are skipped before the cut check, so a long label passes; any other cut line
        // would have lost data, so it is rejected.
        if (optype == PAL_RW_LABEL) continue;
        if (cut) {
            rw_replay_malformed(rp, lineno);
            return false;
        }
        uint32_t nvalues = merged ? 1 : count;
        const char* p = strstr(line, " data ");
        // A record must hold 1 to 32 elements and a data section; the fill optype in the ordinary
        // layout is rejected.
        if (count == 0 || count > PAL_RW_MAX_ELEMS || optype == PAL_RW_MEM_SET || !p) {
            rw_replay_malformed(rp, lineno);
            return false;
        }
        p += 6;
        uint32_t values[PAL_RW_MAX_ELEMS];
        for (uint32_t i = 0; i < nvalues; i++) {
            char* end;
            errno = 0;
            // Base 16 accepts the "0x" prefix and skips the space before it. Each value must fit
            // its element, 32 bits for registers and 8 for memory; values beyond nvalues are
            // ignored.
            unsigned long v = strtoul(p, &end, 16);
            uint64_t max = rw_is_reg(static_cast<uint8_t>(optype)) ? UINT32_MAX : UINT8_MAX;
            if (end == p || errno != 0 || v > max) {
                rw_replay_malformed(rp, lineno);
                return false;
            }
            values[i] = static_cast<uint32_t>(v);
            p = end;
        }
        if (!rw_replay_record(rp, static_cast<uint8_t>(optype), merged != 0, count, addr, values)) return false;
    }
    return true;
}

bool rw_read_exact(FILE* f, void* buf, size_t len) { return fread(buf, 1, len, f) == len; }

// Reads records in the binary layout: a 6-byte header, 4 more address bytes for memory, then data;
// labels hold raw text and fills an 8-byte size and a 1-byte value. recno also counts labels and
// fills.
bool rw_replay_bin(rw_replay_s& rp, FILE* f) {
    for (uint32_t recno = 1;; recno++) {
        pal_rw_rec_s r = {};
        size_t got = fread(&r, 1, PAL_RW_REG_HDR_SIZE, f);
        // A clean end means end of file with no header byte read; a partial header, or a read
        // error with no bytes, falls through to malformed.
        if (got == 0 && feof(f)) return true;
        uint8_t type = r.type & 0x7;
        bool merged = (r.type & PAL_RW_MERGED) != 0;
        bool ok = got == PAL_RW_REG_HDR_SIZE && type <= PAL_RW_LABEL;
        // A label is skipped by reading its count bytes; count fits in a byte, so 256 bytes of
        // buffer suffice.
        if (ok && type == PAL_RW_LABEL) {
            char label[256];
            ok = rw_read_exact(f, label, r.count);
            if (ok) continue;
        }
        // Memory headers are 10 bytes; the extra 4 bytes are the high address word.
        if (ok && !rw_is_reg(type)) {
            uint32_t hi = 0;
            ok = rw_read_exact(f, &hi, 4);
            r.addr_hi = hi;
        }
        // The header count of a fill is ignored; the following 8-byte size is used in full.
        if (ok && type == PAL_RW_MEM_SET) {
            uint64_t size = 0;
            uint8_t value = 0;
            ok = rw_read_exact(f, &size, 8) && rw_read_exact(f, &value, 1);
            if (ok) {
                if (!rw_replay_fill(rp, rw_rec_addr(r), value, size)) return false;
                continue;
            }
        }
        uint32_t esize = rw_elem_size(type);
        // A merged record stores one element, any other record count elements; a count of 0 or
        // above 32 is malformed.
        ok = ok && r.count > 0 && r.count <= PAL_RW_MAX_ELEMS &&
             rw_read_exact(f, r.data, (merged ? 1 : r.count) * esize);
        if (!ok) {
            rw_replay_malformed(rp, recno);
            return false;
        }
        uint32_t values[PAL_RW_MAX_ELEMS];
        for (uint32_t i = 0; i < (merged ? 1u : r.count); i++) values[i] = rw_elem(r, i);
        if (!rw_replay_record(rp, type, merged, r.count, rw_rec_addr(r), values)) return false;
    }
}

}  // namespace

// The directory takes effect at the next reg_rw_dump_start; it is cut to 255 characters.
void rw_dump_init(const pal_reg_rw_ctrl_s* ctrl) {
    copy_text(t_rw.dump_dir, sizeof(t_rw.dump_dir), ctrl->text);
    PAL_TRACE(SDK_TRACE_DEBUG, "PAL rw ctrl, dump init dir %s", t_rw.dump_dir);
}

// A format of exactly "txt" selects text parsing at replay; any other value means binary.
void rw_replay_init(const pal_reg_rw_ctrl_s* ctrl) {
    copy_text(t_rw.replay_dir, sizeof(t_rw.replay_dir), ctrl->text);
    copy_text(t_rw.replay_fmt, sizeof(t_rw.replay_fmt), ctrl->fmt);
    PAL_TRACE(SDK_TRACE_DEBUG, "PAL rw ctrl, replay init dir %s, fmt %s", t_rw.replay_dir, t_rw.replay_fmt);
}

// Checks run in order: BLD_VERSION must be set, and a capture already open returns OK, ignoring
// this control's op and section. The process name comes from /proc/<pid>/comm, with its newline
// removed, or stays empty when unreadable. mkdir errors are ignored.
pal_ret_t reg_rw_dump_start(const pal_reg_rw_ctrl_s* ctrl) {
    const char* build = getenv("BLD_VERSION");
    if (!build) {
        fprintf(stderr, "BLD_VERSION is not set, skipping register rw dump\n");
        return PAL_RET_NOK;
    }
    if (t_rw.txt) {
        printf("Register read-write capture is enabled already, ignoring ...\n");
        return PAL_RET_OK;
    }
    char comm[64] = "";
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/comm", static_cast<int>(getpid()));
    if (FILE* f = fopen(path, "r")) {
        if (!fgets(comm, sizeof(comm), f)) comm[0] = '\0';
        fclose(f);
    }
    comm[strcspn(comm, "\n")] = '\0';
    const char* section = ctrl->text ? ctrl->text : "";
    mkdir(t_rw.dump_dir, 0755);

    // Example: dir "cap", process "agent", BLD_VERSION "b1" and section "init" give
    // "/cap/rw-capture-agent-b1-init.txt" and ".bin". Both are opened for append, so repeated
    // captures of a section accumulate.
    std::string base = std::string("/") + t_rw.dump_dir + "/rw-capture-" + comm + "-" + build + "-" + section;
    std::string txt = base + ".txt", bin = base + ".bin";
    // A rejected name part leaves txt null, so it takes the open-failure path, which reports the
    // text file's name.
    bool names_ok = rw_name_part_ok(comm) && rw_name_part_ok(build) && rw_name_part_ok(section);
    t_rw.txt = names_ok ? fopen(txt.c_str(), "a") : nullptr;
    if (!t_rw.txt) {
        fprintf(stderr, "Failed to open %s\n", txt.c_str());
        return PAL_RET_NOK;
    }
    // When the binary file fails, the text file is closed too, so capture stays off.
    t_rw.bin = fopen(bin.c_str(), "ab");
    if (!t_rw.bin) {
        fprintf(stderr, "Failed to open %s\n", bin.c_str());
        rw_close_files();
        return PAL_RET_NOK;
    }
    PAL_TRACE(SDK_TRACE_DEBUG, "Enabling PAL RW dump for section %s, file %s", section, bin.c_str());
    copy_text(t_rw.section, sizeof(t_rw.section), section);
    t_rw.op = ctrl->op;
    t_rw.rec.count = 0;
    return PAL_RET_OK;
}

// Does nothing when no capture is open. The pending record is flushed before closing, then the
// counters are logged and reset.
void reg_rw_dump_stop() {
    if (!t_rw.txt) return;
    rw_flush();
    rw_close_files();
    PAL_TRACE(SDK_TRACE_INFO,
              "PAL RW control, dump done for %s, n_reg_writes %u, n_reg_reads %u, n_mem_writes %u, n_mem_reads %u, "
              "n_mem_set %u",
              t_rw.section, t_rw.n_reg_writes, t_rw.n_reg_reads, t_rw.n_mem_writes, t_rw.n_mem_reads,
              t_rw.n_mem_set);
    t_rw.n_reg_writes = t_rw.n_reg_reads = t_rw.n_mem_writes = t_rw.n_mem_reads = t_rw.n_mem_set = 0;
    t_rw.rec.count = 0;
}

void reg_read_dump(uint64_t addr, uint32_t value) {
    if (!rw_capturing_reads()) return;
    rw_record(PAL_RW_REG_READ, addr, value);
    t_rw.n_reg_reads++;
}

// Records count passes over num_words words spaced 4*step bytes apart. Example: addr 0x1000, 2
// words, step 2 records 0x1000 and 0x1008; these are not contiguous, so they land in separate
// records.
void reg_write_dump(uint64_t addr, const uint32_t* data, uint32_t num_words, uint32_t step, uint32_t count) {
    if (!rw_capturing_writes()) return;
    for (uint32_t rep = 0; rep < count; rep++) {
        for (uint32_t i = 0; i < num_words; i++) {
            rw_record(PAL_RW_REG_WRITE, addr + 4ull * i * step, data[i]);
            t_rw.n_reg_writes++;
        }
    }
}

// Each byte goes through rw_record, so a run of 40 bytes becomes records of 32 and 8; the counter
// adds size cut to 32 bits.
void mem_read_dump(uint64_t addr, const uint8_t* data, uint64_t size) {
    if (!rw_capturing_reads()) return;
    for (uint64_t i = 0; i < size; i++) rw_record(PAL_RW_MEM_READ, addr + i, data[i]);
    t_rw.n_mem_reads += static_cast<uint32_t>(size);
}

void mem_write_dump(uint64_t addr, const uint8_t* data, uint64_t size) {
    if (!rw_capturing_writes()) return;
    for (uint64_t i = 0; i < size; i++) rw_record(PAL_RW_MEM_WRITE, addr + i, data[i]);
    t_rw.n_mem_writes += static_cast<uint32_t>(size);
}

void mem_set_dump(uint64_t addr, uint8_t value, uint64_t size) {
    if (!rw_capturing_writes()) return;
    // The fill lands after the accesses before it, in the file as on the card.
    rw_flush();
    // The full size and address: the record's count byte alone would cut a
    // fill to its low 8 bits on replay.
    fprintf(t_rw.txt, "%s 0x%lx optype %u merged %u nbytes %lu data 0x%x\n", "MEM-SET", addr,
            static_cast<unsigned>(PAL_RW_MEM_SET), 1u, size, value);
    // The binary form is a 10-byte header, the 8-byte size and the 1-byte value. The header count
    // holds only the low 8 bits of the size (300 gives 44), and replay ignores it.
    fflush(t_rw.txt);
    pal_rw_rec_s r = {};
    r.count = static_cast<uint8_t>(size);
    r.type = PAL_RW_MEM_SET | PAL_RW_MERGED;
    r.addr_lo = static_cast<uint32_t>(addr);
    r.addr_hi = static_cast<uint32_t>(addr >> 32);
    rw_write_bin(&r, PAL_RW_MEM_HDR_SIZE);
    rw_write_bin(&size, sizeof(size));
    rw_write_bin(&value, 1);
    fflush(t_rw.bin);
    t_rw.n_mem_set += static_cast<uint32_t>(size);
}

// Does nothing when no capture is open or the label is null or empty. The text line is named
// RW_SUSPEND, with each label byte in hex ("ab" gives "0x61 0x62 "); the binary form is a 6-byte
// header followed by the raw bytes, with no terminator.
void rw_label_insert(const char* label) {
    if (!t_rw.txt || !label || !*label) return;
    rw_flush();
    // The record's count byte holds the label's length.
    size_t len = strnlen(label, 255);
    std::string data;
    char hex[8];
    for (size_t i = 0; i < len; i++) {
        snprintf(hex, sizeof(hex), "0x%x ", static_cast<unsigned char>(label[i]));
        data += hex;
    }
    fprintf(t_rw.txt, "%s addr 0x%x optype %u merged %u nwords %u data %s\n", "RW_SUSPEND", 0u,
            static_cast<unsigned>(PAL_RW_LABEL), 0u, static_cast<unsigned>(len), data.c_str());
    fflush(t_rw.txt);
    pal_rw_rec_s r = {};
    r.count = static_cast<uint8_t>(len);
    r.type = PAL_RW_LABEL;
    rw_write_bin(&r, PAL_RW_REG_HDR_SIZE);
    rw_write_bin(label, len);
    fflush(t_rw.bin);
}

// Takes the first directory entry, in readdir order, whose name contains both the section and the
// format and that is a regular file. An empty section or format matches any name.
pal_ret_t reg_rw_replay_start(const pal_reg_rw_ctrl_s* ctrl) {
    const char* section = ctrl->text ? ctrl->text : "";
    std::string file;
    if (DIR* d = opendir(t_rw.replay_dir)) {
        while (struct dirent* e = readdir(d)) {
            if (!strstr(e->d_name, section) || !strstr(e->d_name, t_rw.replay_fmt)) continue;
            struct stat st;
            std::string path = std::string(t_rw.replay_dir) + "/" + e->d_name;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                file = e->d_name;
                break;
            }
        }
        closedir(d);
    }
    // When nothing matched, file is empty, no open is tried and the failure trace shows an empty
    // file name.
    std::string path = std::string(t_rw.replay_dir) + "/" + file;
    bool text = strcmp(t_rw.replay_fmt, "txt") == 0;
    FILE* f = file.empty() ? nullptr : fopen(path.c_str(), text ? "r" : "rb");
    if (!f) {
        PAL_TRACE(SDK_TRACE_ERR, "Failed to open, dir %s, section %s, file %s", t_rw.replay_dir, section,
                  file.c_str());
        return PAL_RET_NOK;
    }
    PAL_TRACE(SDK_TRACE_INFO, "Reg RW control, config replay from %s", path.c_str());
    rw_replay_s rp;
    rp.file = path.c_str();
    bool ok = text ? rw_replay_txt(rp, f) : rw_replay_bin(rp, f);
    fclose(f);
    // Counters are logged only when the whole file replayed; a stopped replay has already traced
    // its reason.
    if (!ok) return PAL_RET_NOK;
    PAL_TRACE(SDK_TRACE_INFO,
              "Reg RW control, config replay done, n_reg_writes %u, n_reg_reads %u, n_mem_writes %u, n_mem_reads %u, "
              "n_mem_set %u",
              rp.n_reg_writes, rp.n_reg_reads, rp.n_mem_writes, rp.n_mem_reads, rp.n_mem_set);
    return PAL_RET_OK;
}

}  // namespace sdk::lib
