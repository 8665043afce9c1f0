// The attribute file system: a flat FUSE directory of write-only files, one
// per active sysfs attribute, spoken over /dev/fuse without a library. The
// tree's remove, rescan, bind and unbind files are links to these, so that a
// host write reaches attr_write and its reaction is in the tree before the
// write returns, as with the kernel; a refused write fails with the errno.
#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "emu/core.h"

namespace emu {

namespace {

int g_fuse_fd = -1;
std::string g_dir;

// Node ids of the names looked up so far; 1 is the directory.
std::mutex g_names_mu;
std::map<std::string, uint64_t> g_ids;
std::vector<std::string> g_names{"", ""};

uint64_t name_id(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_names_mu);
    auto [it, fresh] = g_ids.emplace(name, g_names.size());
    if (fresh) g_names.push_back(name);
    return it->second;
}

bool id_name(uint64_t id, std::string* name) {
    std::lock_guard<std::mutex> lock(g_names_mu);
    if (id < 2 || id >= g_names.size()) return false;
    *name = g_names[id];
    return true;
}

fuse_attr attr_of(uint64_t id) {
    fuse_attr a{};
    a.ino = id;
    a.mode = id == FUSE_ROOT_ID ? (S_IFDIR | 0755) : (S_IFREG | 0200);
    a.nlink = id == FUSE_ROOT_ID ? 2 : 1;
    a.size = id == FUSE_ROOT_ID ? 0 : 4096;
    a.blksize = 4096;
    return a;
}

// The attributes never change: let the kernel keep what it was told.
constexpr uint64_t k_valid_s = 3600;

struct reply_s {
    std::vector<uint8_t> data = std::vector<uint8_t>(sizeof(fuse_out_header));
    int err = 0;
    bool none = false;  // requests that take no answer

    template <class T>
    void add(const T& v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        data.insert(data.end(), p, p + sizeof(T));
    }
};

void handle(const fuse_in_header& in, const uint8_t* arg, size_t arg_len, reply_s* r) {
    switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            memcpy(&init, arg, std::min(arg_len, sizeof(init)));
            fuse_init_out o{};
            o.major = FUSE_KERNEL_VERSION;
            o.minor = std::min<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            o.max_write = 4096;
            o.max_background = 16;
            o.congestion_threshold = 12;
            r->add(o);
            return;
        }
        case FUSE_LOOKUP: {
            std::string name(reinterpret_cast<const char*>(arg), strnlen(reinterpret_cast<const char*>(arg), arg_len));
            if (in.nodeid != FUSE_ROOT_ID || !attr_name_valid(name)) {
                r->err = ENOENT;
                return;
            }
            fuse_entry_out o{};
            o.nodeid = name_id(name);
            o.generation = 1;
            o.entry_valid = o.attr_valid = k_valid_s;
            o.attr = attr_of(o.nodeid);
            r->add(o);
            return;
        }
        case FUSE_GETATTR:
        case FUSE_SETATTR: {
            fuse_attr_out o{};
            o.attr_valid = k_valid_s;
            o.attr = attr_of(in.nodeid);
            r->add(o);
            return;
        }
        case FUSE_OPEN:
        case FUSE_OPENDIR: {
            fuse_open_out o{};
            o.open_flags = FOPEN_DIRECT_IO;
            r->add(o);
            return;
        }
        case FUSE_WRITE: {
            fuse_write_in w{};
            std::string name;
            if (arg_len < sizeof(w) || !id_name(in.nodeid, &name)) {
                r->err = EIO;
                return;
            }
            memcpy(&w, arg, sizeof(w));
            size_t len = std::min<size_t>(w.size, arg_len - sizeof(w));
            std::string value(reinterpret_cast<const char*>(arg) + sizeof(w), len);
            r->err = attr_write(name, value);
            if (!r->err) {
                fuse_write_out o{};
                o.size = static_cast<uint32_t>(len);
                r->add(o);
            }
            return;
        }
        case FUSE_STATFS: {
            fuse_statfs_out o{};
            o.st.namelen = 255;
            o.st.bsize = o.st.frsize = 4096;
            r->add(o);
            return;
        }
        case FUSE_READ:      // write-only attributes read as empty
        case FUSE_READDIR:   // and the directory lists nothing
        case FUSE_FLUSH:
        case FUSE_FSYNC:
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
        case FUSE_ACCESS:
            return;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            r->none = true;
            return;
        default:
            r->err = ENOSYS;
    }
}

void serve_loop() {
    std::vector<uint8_t> buf(sizeof(fuse_in_header) + sizeof(fuse_write_in) + (1 << 17));
    for (;;) {
        ssize_t n = read(g_fuse_fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;  // ENOENT: an interrupted request
            return;  // ENODEV: unmounted
        }
        if (static_cast<size_t>(n) < sizeof(fuse_in_header)) continue;
        fuse_in_header in;
        memcpy(&in, buf.data(), sizeof(in));
        reply_s r;
        handle(in, buf.data() + sizeof(in), static_cast<size_t>(n) - sizeof(in), &r);
        if (r.none) continue;
        if (r.err) r.data.resize(sizeof(fuse_out_header));
        fuse_out_header out{static_cast<uint32_t>(r.data.size()), -r.err, in.unique};
        memcpy(r.data.data(), &out, sizeof(out));
        if (write(g_fuse_fd, r.data.data(), r.data.size()) < 0 && errno == ENODEV) return;
    }
}

}  // namespace

void attrfs_mount(const std::string& dir) {
    std::filesystem::create_directories(dir);
    g_fuse_fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    std::string opts = "fd=" + std::to_string(g_fuse_fd) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (g_fuse_fd < 0 || mount("cardemu", dir.c_str(), "fuse.cardemu", MS_NOSUID | MS_NODEV, opts.c_str()) != 0) {
        fprintf(stderr, "cardemu: cannot mount the attribute file system on %s: %s\n", dir.c_str(),
                strerror(errno));
        exit(1);
    }
    g_dir = dir;
}

void attrfs_serve() {
    // Several readers: a lookup never waits behind a write that waits for
    // the emulator's lock.
    for (int i = 0; i < 4; i++) std::thread(serve_loop).detach();
}

std::string attrfs_path(const std::string& name) { return g_dir.empty() ? "" : g_dir + "/" + name; }

}  // namespace emu
