// Directories root writes in where others may plant names: the operational
// directory (in world-writable /tmp by default), every directory made or
// entered under it, a bundle's output directory. Each is entered by a
// descriptor without following a link and kept only when it is root's and no
// one else can write it; what is made or removed in it is made or removed
// relative to that descriptor. So neither a link planted where a directory is
// expected nor a directory another user made first lets root create, write
// or remove a file anywhere else.
//
//   std::string why;
//   root_dir_s work = root_dir_open(oper_dir, "fwupgrade/" + bdf, ROOT_DIR_MAKE, &why);
//   if (!work) return fputs(why.c_str(), stderr), -1;
//   int fd = work.file_create("MANIFEST", 0644, &why);
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

enum root_dir_make_e {
    ROOT_DIR_FIND,  // the directory must be there
    ROOT_DIR_MAKE,  // made (0755) when missing, as mkdir -p makes it
};

// Options of the top directory root_dir_open is given.
enum root_dir_top_e : unsigned {
    ROOT_DIR_TOP_OWN = 0,
    // The top may also be a sticky directory of root's that others write (a
    // bundle's output directory in /tmp): others can add names there but can
    // neither move nor remove root's, and every name below is checked in turn.
    ROOT_DIR_TOP_SHARED = 1,
};

// Why a directory is not fit to hold root's files, or null when it is: owned
// by the effective user, no write bit for others, none for a group but root's
// (a sticky one written by others passes when shared_ok).
const char* root_dir_unfit(const struct stat& st, bool shared_ok = false);

class root_dir_s {
  public:
    root_dir_s() = default;
    root_dir_s(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    root_dir_s(root_dir_s&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
    root_dir_s& operator=(root_dir_s&& o) noexcept;
    root_dir_s(const root_dir_s&) = delete;
    root_dir_s& operator=(const root_dir_s&) = delete;
    ~root_dir_s();

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The path it was reached by (the top as given, each name below joined
    // by "/"): for messages, and for programs that take a path (sound while
    // every directory on the way is root's alone).
    const std::string& path() const { return path_; }

    // The directory rel below this one (names joined by "/"), each name
    // entered and checked in turn as root_dir_open checks its top; "." and
    // ".." are refused. On failure the handle is empty, errno is set and
    // *why (may be null) holds one line, as root_dir_open writes it.
    root_dir_s sub(std::string_view rel, root_dir_make_e make, std::string* why) const;

    // A file here (one name, no "/"), opened as root_file_open opens one: no
    // link followed, no wait on a FIFO, only a regular file of one name, O_TRUNC
    // applied after those checks. The descriptor (blocking), or -1 with errno
    // set and *why (may be null) in words.
    int file_open(std::string_view name, int flags, unsigned mode, std::string* why) const;
    // A file made afresh for writing: whatever had the name removed first
    // (never a directory), then created exclusively. As file_open returns.
    int file_create(std::string_view name, unsigned mode, std::string* why) const;
    // Removes a file (a link itself, never what it names); a name that is
    // not there counts as removed. 0 or errno.
    int32_t file_remove(std::string_view name) const;
    // Removes everything inside this directory, following no link. 0 or the
    // first errno met.
    int32_t empty() const;
    // Removes the directory name here with everything inside it, following
    // no link. 0 or the first errno met (ENOENT when it is not there).
    int32_t dir_remove(std::string_view name) const;
    // Whether every symbolic link in the tree below (an unpacked archive's)
    // keeps inside it: a relative target without a ".." name. false also
    // for a tree deeper than 64 or one that cannot be read.
    bool links_inside() const;

  private:
    int fd_ = -1;
    std::string path_;
};

// The directory at top (made with its missing parents when make says so),
// then rel below it (may be empty) as root_dir_s::sub enters it. The parents
// of top are taken as the system resolves them (the administrator named
// them); top itself is opened without following a link and must be a
// directory of root's that no one else can write. On failure the handle is
// empty, errno is set, and *why (may be null) holds one line:
//   "ERROR - Directory <path> is a symbolic link, refused\n"
//   "ERROR - Directory <path> is not owned by root or writable by others, refused\n"
//   "Failed to create directory <path>, err - <system text>\n" (as dir_create)
//   "Failed to open directory <path>, err - <system text>\n" (ROOT_DIR_FIND)
root_dir_s root_dir_open(const std::string& top, std::string_view rel, root_dir_make_e make, std::string* why,
                         unsigned top_opts = ROOT_DIR_TOP_OWN);
