/*
 * Packs a directory tree into a gzip-compressed tar stream written straight to a file descriptor,
 * and reads such a bundle back to list its members. On the writing side, rvk_bundle_write sets up
 * a gzip deflate stream in a bundle_sink_s, and add_tree walks the tree in sorted order. Headers
 * and file data pass through sink_write, which counts the uncompressed tar bytes and hands them to
 * zlib, while sink_drain writes the compressed output. The first error is kept in the sink, and
 * later steps stop once it is set. On the reading side, bundle_source_s inflates the stream piece
 * by piece, and list_members walks its headers, checking checksums and collecting names.
 */
#include "collector/bundle.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

namespace sdk::rvk {

namespace {

constexpr size_t k_block = 512;
// A record is 20 blocks, or 10240 bytes, and the finished archive is padded to a whole number of
// records.
constexpr size_t k_record = 20 * k_block;  // tar's default blocking
constexpr size_t k_chunk = 1 << 20;
constexpr size_t k_out = 1 << 20;
// Width of the header's name and linkname fields; longer text goes into a GNU long-name member
// first.
constexpr size_t k_name_len = 100;
// Level 0 stores the data without compressing it; it is used for members whose data already starts
// with the gzip magic bytes.
constexpr int k_level_stored = 0;
constexpr int k_level_text = 6;  // what gzip uses by default

// The 512-byte tar header as laid out on disk, with the GNU magic. The static_assert keeps the
// struct exactly one block.
struct tar_header_s {
    char name[100];
    char mode[8];
    char uid[8];
    char gid[8];
    char size[12];
    char mtime[12];
    char chksum[8];
    char typeflag;
    char linkname[100];
    char magic[6];
    char version[2];
    char uname[32];
    char gname[32];
    char devmajor[8];
    char devminor[8];
    char prefix[155];
    char pad[12];
};
static_assert(sizeof(tar_header_s) == k_block);

// Source of zero bytes for block padding, the end-of-archive blocks and the record padding.
const unsigned char g_zero_block[k_block] = {};

// Shared state for one write: tar_bytes is the uncompressed tar position used for block and record
// padding. err and what hold the first failure. users and groups cache name lookups by id.
struct bundle_sink_s {
    int fd = -1;
    z_stream zs{};
    int level = k_level_text;
    uint64_t tar_bytes = 0;
    int err = 0;
    std::string what;
    std::vector<unsigned char> out = std::vector<unsigned char>(k_out);
    std::vector<unsigned char> data = std::vector<unsigned char>(k_chunk);
    std::map<uid_t, std::string> users;
    std::map<gid_t, std::string> groups;
};

// Keeps only the first failure, so the message names the step that actually started the trouble.
void sink_fail(bundle_sink_s& s, int err, const std::string& what) {
    if (s.err == 0) {
        s.err = err;
        s.what = what;
    }
}

// Writes out the k_out - avail_out bytes that deflate produced, retrying after EINTR and after
// partial writes. The output buffer is reset even after a failure, so whatever was left unwritten
// is dropped.
void sink_drain(bundle_sink_s& s) {
    size_t n = k_out - s.zs.avail_out;
    const unsigned char* p = s.out.data();
    while (n > 0 && s.err == 0) {
        ssize_t w = write(s.fd, p, n);
        if (w < 0) {
            if (errno != EINTR) {
                sink_fail(s, errno, "write");
            }
            continue;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    s.zs.next_out = s.out.data();
    s.zs.avail_out = static_cast<uInt>(k_out);
}

// Calls deflate until all input is consumed, draining whenever the output buffer is full. For
// Z_NO_FLUSH and Z_BLOCK, finished is always true, so it returns once the input is consumed and
// the buffer is not full. For Z_FINISH, it keeps looping until deflate reports Z_STREAM_END, then
// drains the last bytes.
void sink_deflate(bundle_sink_s& s, const void* data, size_t n, int flush) {
    s.zs.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    s.zs.avail_in = static_cast<uInt>(n);
    while (s.err == 0) {
        int rc = deflate(&s.zs, flush);
        if (rc == Z_STREAM_ERROR) {
            sink_fail(s, EIO, "deflate");
            return;
        }
        bool full = s.zs.avail_out == 0;
        bool finished = flush != Z_FINISH || rc == Z_STREAM_END;
        if (full || (flush == Z_FINISH && finished)) {
            sink_drain(s);
        }
        if (!full && s.zs.avail_in == 0 && finished) {
            return;
        }
    }
}

void sink_write(bundle_sink_s& s, const void* data, size_t n) {
    // The count is kept even for n of 0, and it is taken before deflating, so sink_pad and the
    // record padding work from tar offsets, not compressed ones.
    s.tar_bytes += n;
    if (n > 0) {
        sink_deflate(s, data, n, Z_NO_FLUSH);
    }
}

// Flushes with Z_BLOCK so the bytes already given are compressed at the old level before
// deflateParams switches to the new one. Nothing is done after an error or when the level is
// unchanged.
void sink_level(bundle_sink_s& s, int level) {
    if (level == s.level || s.err != 0) {
        return;
    }
    // Everything given so far must be out of zlib before the level changes.
    sink_deflate(s, nullptr, 0, Z_BLOCK);
    if (s.err == 0 && deflateParams(&s.zs, level, Z_DEFAULT_STRATEGY) != Z_OK) {
        sink_fail(s, EIO, "deflate");
    }
    s.level = level;
}

void sink_pad(bundle_sink_s& s) {
    // For example, a 512-byte header plus 700 data bytes gives tar_bytes 1212, so rest is 188 and
    // 324 zero bytes bring it to 1536.
    if (size_t rest = s.tar_bytes % k_block; rest != 0) {
        sink_write(s, g_zero_block, k_block - rest);
    }
}

// Octal while it fits, else GNU tar's base-256 form (a file of 8 GiB or more).
void tar_num(char* field, size_t width, uint64_t v) {
    // Octal fits when v < 8^(width-1): width-1 digits and a NUL. For a 12-byte size field the
    // limit is 8^11 bytes, or 8 GiB. Otherwise the first byte is 0x80 and the value is stored
    // big-endian in the remaining bytes.
    if (v < (uint64_t{1} << (3 * (width - 1)))) {
        field[width - 1] = '\0';
        for (size_t i = width - 1; i > 0; i--, v >>= 3) {
            field[i - 1] = static_cast<char>('0' + (v & 7));
        }
        return;
    }
    memset(field, 0, width);
    field[0] = static_cast<char>(0x80);
    for (size_t i = width - 1; i > 0; i--, v >>= 8) {
        field[i] = static_cast<char>(v & 0xff);
    }
}

// Copies at most width bytes and adds no terminator. Headers start zeroed, so shorter text ends in
// a NUL, while text that fills the field exactly has none.
void tar_text(char* field, size_t width, const std::string& text) {
    memcpy(field, text.data(), std::min(width, text.size()));
}

// Caches every uid on first use, including a failed lookup as an empty string, so each id is
// looked up at most once per bundle.
const std::string& user_name(bundle_sink_s& s, uid_t uid) {
    auto [it, added] = s.users.try_emplace(uid);
    if (added) {
        passwd pw, *found = nullptr;
        char buf[4096];
        if (getpwuid_r(uid, &pw, buf, sizeof(buf), &found) == 0 && found) {
            it->second = found->pw_name;
        }
    }
    return it->second;
}

const std::string& group_name(bundle_sink_s& s, gid_t gid) {
    auto [it, added] = s.groups.try_emplace(gid);
    if (added) {
        group gr, *found = nullptr;
        char buf[4096];
        if (getgrgid_r(gid, &gr, buf, sizeof(buf), &found) == 0 && found) {
            it->second = found->gr_name;
        }
    }
    return it->second;
}

// The checksum is summed over all 512 bytes with the chksum field counted as spaces. It is written
// as six octal digits, a NUL and a space. The largest possible sum, 512 × 255 = 130560, is below
// 8^6, so six digits always fit.
void put_header_block(bundle_sink_s& s, tar_header_s& h) {
    memcpy(h.magic, "ustar ", 6);
    memcpy(h.version, " ", 2);
    memset(h.chksum, ' ', sizeof(h.chksum));
    unsigned sum = 0;
    for (size_t i = 0; i < k_block; i++) {
        sum += reinterpret_cast<const unsigned char*>(&h)[i];
    }
    snprintf(h.chksum, 7, "%06o", sum);
    h.chksum[7] = ' ';
    sink_write(s, &h, k_block);
}

// GNU tar's member that carries a name or link target too long for its field.
void put_long_text(bundle_sink_s& s, char type, const std::string& text) {
    // The long text is stored as the member's data, with a trailing NUL counted in the size and
    // then padded to a block. Mode, owner and time are fixed values.
    tar_header_s h{};
    tar_text(h.name, sizeof(h.name), "././@LongLink");
    tar_num(h.mode, sizeof(h.mode), 0644);
    tar_num(h.uid, sizeof(h.uid), 0);
    tar_num(h.gid, sizeof(h.gid), 0);
    tar_num(h.size, sizeof(h.size), text.size() + 1);
    tar_num(h.mtime, sizeof(h.mtime), 0);
    h.typeflag = type;
    put_header_block(s, h);
    sink_write(s, text.c_str(), text.size() + 1);
    sink_pad(s);
}

void put_header(bundle_sink_s& s, const std::string& name, char type, const struct stat& st, uint64_t size,
                const std::string& link = "") {
    // A name over 100 bytes first gets a type 'L' member, and a link target over 100 bytes a type
    // 'K' member. The main header's own fields then keep only the first 100 bytes.
    if (name.size() > k_name_len) {
        put_long_text(s, 'L', name);
    }
    if (link.size() > k_name_len) {
        put_long_text(s, 'K', link);
    }
    tar_header_s h{};
    tar_text(h.name, sizeof(h.name), name);
    tar_num(h.mode, sizeof(h.mode), st.st_mode & 07777);
    tar_num(h.uid, sizeof(h.uid), st.st_uid);
    tar_num(h.gid, sizeof(h.gid), st.st_gid);
    tar_num(h.size, sizeof(h.size), size);
    // A modification time before the epoch is written as 0, since the field holds only unsigned
    // values.
    tar_num(h.mtime, sizeof(h.mtime), st.st_mtime < 0 ? 0 : static_cast<uint64_t>(st.st_mtime));
    h.typeflag = type;
    tar_text(h.linkname, sizeof(h.linkname), link);
    // One byte less than the field width, so a user or group name always keeps a terminating NUL.
    tar_text(h.uname, sizeof(h.uname) - 1, user_name(s, st.st_uid));
    tar_text(h.gname, sizeof(h.gname) - 1, group_name(s, st.st_gid));
    // Device numbers are filled in only for character ('3') and block ('4') devices.
    if (type == '3' || type == '4') {
        tar_num(h.devmajor, sizeof(h.devmajor), major(st.st_rdev));
        tar_num(h.devminor, sizeof(h.devminor), minor(st.st_rdev));
    }
    put_header_block(s, h);
}

// Fills buf from fd as far as the file goes; returns the bytes read, or -1.
ssize_t read_full(int fd, unsigned char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return -1;
        }
        // A read of 0 is end of file, so the count comes back short rather than as an error.
        if (r == 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

void add_file(bundle_sink_s& s, const std::string& path, const std::string& name) {
    // O_NOFOLLOW makes a path that has become a symlink since add_tree's lstat fail to open, so
    // the file is skipped. The size comes from fstat on the opened descriptor, not from the
    // earlier lstat.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        fprintf(stderr, "Skipping %s in the bundle, err %s\n", path.c_str(), strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    // The size in the header is the size the member gets: a file that changes
    // meanwhile is cut or padded with zeros to it.
    uint64_t left = static_cast<uint64_t>(st.st_size);
    bool first = true;
    bool short_read = false;
    put_header(s, name, '0', st, left);
    while (left > 0 && s.err == 0) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(left, k_chunk));
        // After one short read, every remaining chunk is zeros without another read, so the member
        // still reaches the size promised in its header.
        ssize_t got = short_read ? 0 : read_full(fd, s.data.data(), want);
        if (got < static_cast<ssize_t>(want)) {
            short_read = true;
            memset(s.data.data() + std::max<ssize_t>(got, 0), 0, want - static_cast<size_t>(std::max<ssize_t>(got, 0)));
        }
        // The level is chosen from the first chunk: data starting with 1f 8b is already gzip and
        // is stored, and anything else gets level 6. The header has already gone through zlib at
        // the previous level.
        if (first) {
            bool gzip = want >= 2 && s.data[0] == 0x1f && s.data[1] == 0x8b;
            sink_level(s, gzip ? k_level_stored : k_level_text);
            first = false;
        }
        sink_write(s, s.data.data(), want);
        left -= want;
    }
    if (short_read) {
        fprintf(stderr, "%s: file shrank while it was packed; padded with zeros\n", path.c_str());
    }
    close(fd);
    sink_pad(s);
}

// Uses lstat so a symlink is recorded as a link, not followed. A failure on the top path is fatal
// to the bundle, while a failure deeper down is reported and skipped. Each member name is printed
// to stdout, and a directory's name gets a trailing slash.
void add_tree(bundle_sink_s& s, const std::string& base, const std::string& name, bool top) {
    std::string path = base + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (top) {
            sink_fail(s, errno, path);
        } else {
            fprintf(stderr, "Skipping %s in the bundle, err %s\n", path.c_str(), strerror(errno));
        }
        return;
    }
    if (S_ISSOCK(st.st_mode)) {
        fprintf(stderr, "Skipping socket %s in the bundle\n", path.c_str());
        return;
    }
    std::string member = S_ISDIR(st.st_mode) ? name + "/" : name;
    printf("%s\n", member.c_str());

    if (S_ISREG(st.st_mode)) {
        add_file(s, path, member);
    } else if (S_ISLNK(st.st_mode)) {
        // The buffer is one byte larger than the size lstat reported, and readlink adds no NUL, so
        // only its n bytes are used. An n of -1 gives an empty target.
        std::vector<char> target(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1);
        ssize_t n = readlink(path.c_str(), target.data(), target.size());
        put_header(s, member, '2', st, 0, std::string(target.data(), static_cast<size_t>(std::max<ssize_t>(n, 0))));
    } else if (S_ISFIFO(st.st_mode)) {
        put_header(s, member, '6', st, 0);
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        put_header(s, member, S_ISCHR(st.st_mode) ? '3' : '4', st, 0);
    } else if (S_ISDIR(st.st_mode)) {
        put_header(s, member, '5', st, 0);
        std::vector<std::string> entries;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
                    entries.emplace_back(e->d_name);
                }
            }
            closedir(d);
        } else if (top) {
            sink_fail(s, errno, path);
        } else {
            fprintf(stderr, "Skipping %s in the bundle, err %s\n", path.c_str(), strerror(errno));
        }
        // Entries are sorted by byte order so the member order does not depend on the order
        // readdir returns.
        std::sort(entries.begin(), entries.end());
        for (const auto& e : entries) {
            // Stops the walk at the first sink error, so nothing more is written after a failure.
            if (s.err != 0) {
                break;
            }
            add_tree(s, base, name + "/" + e, false);
        }
    }
}

// The reading side, for the check of a finished bundle.
struct bundle_source_s {
    // pos and len mark the inflated bytes in out that are not yet taken, and ended is set once
    // inflate reports the end of the gzip stream.
    int fd = -1;
    z_stream zs{};
    bool ended = false;  // the gzip stream's end, its checksum and length verified
    size_t pos = 0;
    size_t len = 0;
    int err = 0;
    std::string what;
    std::vector<unsigned char> in = std::vector<unsigned char>(k_chunk);
    std::vector<unsigned char> out = std::vector<unsigned char>(k_out);
};

void source_fail(bundle_source_s& s, int err, const std::string& what) {
    if (s.err == 0) {
        s.err = err;
        s.what = what;
    }
}

// Inflates the next piece of the tar stream; false at its end or on an error.
bool source_fill(bundle_source_s& s) {
    // Loops until inflate produces at least one byte or reaches the stream's end. Reading 0 bytes
    // before that end means the file is truncated. It returns false when no bytes come out.
    if (s.ended || s.err != 0) {
        return false;
    }
    s.zs.next_out = s.out.data();
    s.zs.avail_out = static_cast<uInt>(k_out);
    while (s.zs.avail_out == k_out) {
        if (s.zs.avail_in == 0) {
            ssize_t n = read(s.fd, s.in.data(), s.in.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                source_fail(s, n < 0 ? errno : EIO, n < 0 ? "read" : "the gzip stream is cut short");
                return false;
            }
            s.zs.next_in = s.in.data();
            s.zs.avail_in = static_cast<uInt>(n);
        }
        int rc = inflate(&s.zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            s.ended = true;
            break;
        }
        if (rc != Z_OK) {
            source_fail(s, EIO, s.zs.msg ? s.zs.msg : "inflate");
            return false;
        }
    }
    s.pos = 0;
    s.len = k_out - s.zs.avail_out;
    return s.len > 0;
}

// The next n bytes of the tar stream into dst, or dropped when dst is null.
bool source_take(bundle_source_s& s, unsigned char* dst, uint64_t n) {
    while (n > 0) {
        // Refills only when the window is used up. If the fill fails, the "cut short" message is
        // kept only when no earlier error was recorded.
        if (s.pos == s.len && !source_fill(s)) {
            source_fail(s, EIO, "the archive is cut short");
            return false;
        }
        size_t k = static_cast<size_t>(std::min<uint64_t>(n, s.len - s.pos));
        if (dst) {
            memcpy(dst, s.out.data() + s.pos, k);
            dst += k;
        }
        s.pos += k;
        n -= k;
    }
    return true;
}

// With the high bit set, the value is base-256 over the bytes after the first. Otherwise octal
// digits are read until the first non-octal byte, so a NUL or space ends it. For example,
// "000644\0 " gives 0644.
uint64_t tar_parse_num(const char* field, size_t width) {
    uint64_t v = 0;
    if (static_cast<unsigned char>(field[0]) & 0x80) {
        for (size_t i = 1; i < width; i++) {
            v = (v << 8) | static_cast<unsigned char>(field[i]);
        }
        return v;
    }
    for (size_t i = 0; i < width && field[i] >= '0' && field[i] <= '7'; i++) {
        v = (v << 3) | static_cast<uint64_t>(field[i] - '0');
    }
    return v;
}

// Recomputes the sum as the writer does, counting the eight chksum bytes as spaces, and compares
// it with the stored octal value.
bool tar_checksum_ok(const tar_header_s& h) {
    unsigned sum = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&h);
    for (size_t i = 0; i < k_block; i++) {
        bool in_field = i >= offsetof(tar_header_s, chksum) && i < offsetof(tar_header_s, chksum) + sizeof(h.chksum);
        sum += in_field ? ' ' : bytes[i];
    }
    return sum == tar_parse_num(h.chksum, sizeof(h.chksum));
}

// For example, 700 becomes 1024 and 512 stays 512, while 0 stays 0.
uint64_t round_up_block(uint64_t n) { return (n + k_block - 1) / k_block * k_block; }

// The first all-zero block ends the listing. An 'L' member's text becomes the name of the next
// member and is then cleared, while a 'K' member is read and dropped. Data is skipped in whole
// blocks.
void list_members(bundle_source_s& s, std::vector<std::string>& names) {
    std::string long_name;
    tar_header_s h;
    while (source_take(s, reinterpret_cast<unsigned char*>(&h), k_block)) {
        if (memcmp(&h, g_zero_block, k_block) == 0) {
            return;
        }
        if (!tar_checksum_ok(h)) {
            source_fail(s, EIO, "a tar header's checksum does not match");
            return;
        }
        uint64_t size = tar_parse_num(h.size, sizeof(h.size));
        if (h.typeflag == 'L' || h.typeflag == 'K') {
            // Capping the size at k_chunk keeps a damaged header from allocating a huge string.
            if (size > k_chunk) {
                source_fail(s, EIO, "a long name is too long");
                return;
            }
            std::string text(static_cast<size_t>(size), '\0');
            if (!source_take(s, reinterpret_cast<unsigned char*>(text.data()), size) ||
                !source_take(s, nullptr, round_up_block(size) - size)) {
                return;
            }
            if (h.typeflag == 'L') {
                // c_str() stops at the stored trailing NUL, so the name excludes it.
                long_name = text.c_str();
            }
            continue;
        }
        names.push_back(long_name.empty() ? std::string(h.name, strnlen(h.name, sizeof(h.name))) : long_name);
        long_name.clear();
        if (!source_take(s, nullptr, round_up_block(size))) {
            return;
        }
    }
}

}  // namespace

// Returns 0 or an errno value, with err naming the step or path that failed. The stream gets a
// gzip wrapper, and the tar ends with two zero blocks, padded to a whole record.
int rvk_bundle_write(int fd, const std::string& base_dir, const std::string& top, std::string& err) {
    bundle_sink_s s;
    s.fd = fd;
    // windowBits 15 + 16: a gzip wrapper around the deflate stream.
    if (deflateInit2(&s.zs, k_level_text, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        err = "deflate";
        return ENOMEM;
    }
    s.zs.next_out = s.out.data();
    s.zs.avail_out = static_cast<uInt>(k_out);

    add_tree(s, base_dir, top, true);
    // End of archive: two zero blocks, then up to a whole record.
    sink_write(s, g_zero_block, k_block);
    sink_write(s, g_zero_block, k_block);
    // For example, tar_bytes of 3072 plus the two end blocks gives 4096, so 12 more blocks bring
    // it to 10240.
    while (s.tar_bytes % k_record != 0 && s.err == 0) {
        sink_write(s, g_zero_block, k_block);
    }
    if (s.err == 0) {
        // Z_FINISH writes the gzip trailer, and it is skipped after an error.
        sink_deflate(s, nullptr, 0, Z_FINISH);
    }
    deflateEnd(&s.zs);
    // Flushes the member names add_tree printed before the caller goes on.
    fflush(stdout);
    err = s.what;
    return s.err;
}

// Returns 0 or an errno value, with err naming what failed, after listing the member names and
// checking the whole gzip stream.
int rvk_bundle_list(const std::string& path, std::vector<std::string>& names, std::string& err) {
    bundle_source_s s;
    s.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (s.fd < 0) {
        err = path;
        return errno;
    }
    if (inflateInit2(&s.zs, 15 + 16) != Z_OK) {
        close(s.fd);
        err = "inflate";
        return ENOMEM;
    }
    list_members(s, names);
    // What follows the end blocks is padding; reading it to the end of the
    // gzip stream checks the stream's checksum and length.
    while (s.err == 0 && !s.ended) {
        // Drops the rest of the window so source_fill reads on until inflate reaches the stream's
        // end.
        s.pos = s.len;
        source_fill(s);
    }
    // Leftover input, or one more readable byte after the stream's end, counts as an error.
    if (s.err == 0 && (s.zs.avail_in > 0 || read(s.fd, s.in.data(), 1) > 0)) {
        source_fail(s, EIO, "data after the end of the gzip stream");
    }
    inflateEnd(&s.zs);
    close(s.fd);
    err = s.what;
    return s.err;
}

}  // namespace sdk::rvk
