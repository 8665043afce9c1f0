/*
 * Opens directories and files by descriptor, so each check applies to the object actually entered,
 * not to a name that could change. root_dir_open opens the top's parent by path and then enters
 * the top with dir_enter, which follows no link and checks owner and write bits through
 * root_dir_unfit. sub walks each relative component the same way from the held descriptor. A
 * root_dir_s owns one descriptor and the path shown in messages: move assignment hands it over and
 * destruction closes it. Failures give an empty handle or -1, with errno and a one-line message in
 * *why when why is non-null; the remove and emptiness calls return an errno value instead.
 */
#include "base/root_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/sys_util.h"

namespace {

// O_NOFOLLOW makes a final symbolic link fail with ELOOP, and O_DIRECTORY makes a non-directory
// fail with ENOTDIR; both are handled in dir_enter.
constexpr int k_dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// As the callers have always named what they make: "<dir>/<name>", whatever
// dir ends with.
std::string path_join(const std::string& dir, std::string_view name) {
    // No slash is trimmed: "/tmp/velnor/" and "x" give "/tmp/velnor//x".
    std::string path = dir;
    path += '/';
    path += name;
    return path;
}

void why_set(std::string* why, int err, const std::string& line) {
    if (why) *why = line;
    // errno is set after *why is written, so the caller reads err.
    errno = err;
}

void failed(std::string* why, int err, const char* doing, const std::string& path) {
    why_set(why, err, std::string("Failed to ") + doing + " directory " + path + ", err - " + strerror(err) + "\n");
}

void refused(std::string* why, int err, const std::string& path, const char* what) {
    why_set(why, err, "ERROR - Directory " + path + " is " + what + ", refused\n");
}

// The directory name in the one open at dir_fd, made when missing and make
// says so, entered without following a link and checked; shown is its path
// for messages. The descriptor, or -1 with errno and *why set.
int dir_enter(int dir_fd, const char* name, root_dir_make_e make, const std::string& shown, std::string* why,
              bool shared_ok) {
    int fd = openat(dir_fd, name, k_dir_flags);
    if (fd < 0 && errno == ENOENT && make == ROOT_DIR_MAKE) {
        // EEXIST is tolerated because another process may have made the directory between the two
        // calls; the reopen below still applies every check.
        if (mkdirat(dir_fd, name, 0755) != 0 && errno != EEXIST) {
            failed(why, errno, "create", shown);
            return -1;
        }
        fd = openat(dir_fd, name, k_dir_flags);
    }
    if (fd < 0) {
        // Saved first because fstatat may overwrite errno.
        const int err = errno;
        struct stat st;
        if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            refused(why, ELOOP, shown, "a symbolic link");
        } else if (make == ROOT_DIR_MAKE) {
            // Something other than a directory has the name: mkdir -p says "File exists".
            failed(why, err == ENOTDIR ? EEXIST : err, "create", shown);
        } else {
            failed(why, err, "open", shown);
        }
        return -1;
    }
    struct stat st;
    // The stat is taken on the open descriptor, so the checks judge the directory actually
    // entered.
    if (fstat(fd, &st) != 0) {
        failed(why, errno, "open", shown);
        close(fd);
        return -1;
    }
    if (const char* unfit = root_dir_unfit(st, shared_ok)) {
        refused(why, EPERM, shown, unfit);
        close(fd);
        return -1;
    }
    return fd;
}

bool link_target_inside(std::string_view target) {
    // Empty and absolute targets count as outside. Only whole ".." components are refused, so
    // "a/../b" fails and "a/b..c" passes. The loop's <= also visits the empty component after a
    // trailing slash.
    if (target.empty() || target[0] == '/') return false;
    for (size_t pos = 0; pos <= target.size();) {
        size_t end = target.find('/', pos);
        if (end == std::string_view::npos) end = target.size();
        if (target.substr(pos, end - pos) == "..") return false;
        pos = end + 1;
    }
    return true;
}

// The walk of root_dir_s::links_inside over the directory open at fd (taken
// over: closed).
bool links_inside_fd(int fd, int depth) {
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    bool inside = true;
    while (dirent* e = inside ? readdir(d) : nullptr) {
        // Without skipping these two entries, the walk would recurse into itself and its parent.
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            inside = false;
        } else if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = readlinkat(dirfd(d), e->d_name, target, sizeof(target));
            // readlinkat does not terminate the string, and a result filling the whole buffer may
            // be cut short, so that case counts as outside.
            inside = n > 0 && static_cast<size_t>(n) < sizeof(target) &&
                     link_target_inside(std::string_view(target, static_cast<size_t>(n)));
        } else if (S_ISDIR(st.st_mode)) {
            // Trees deeper than 64 levels count as not inside. The recursive call takes over sub
            // and closes it.
            const int sub = depth < 64 ? openat(dirfd(d), e->d_name, k_dir_flags) : -1;
            inside = sub >= 0 && links_inside_fd(sub, depth + 1);
        }
    }
    // closedir also closes fd, which fdopendir took over.
    closedir(d);
    return inside;
}

}  // namespace

const char* root_dir_unfit(const struct stat& st, bool shared_ok) {
    // Group write counts only when the group is not root. A root-owned sticky directory writable
    // by all, mode 01777, passes only with shared_ok and only for a process whose euid is 0, since
    // the owner must match euid.
    const bool others_write = (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != 0);
    if (st.st_uid != geteuid() || (others_write && !(shared_ok && st.st_uid == 0 && (st.st_mode & S_ISVTX)))) {
        return "not owned by root or writable by others";
    }
    return nullptr;
}

root_dir_s& root_dir_s::operator=(root_dir_s&& o) noexcept {
    if (this != &o) {
        // Closes its own descriptor before taking the other's; the self check keeps a self-move
        // from closing the live descriptor.
        if (fd_ >= 0) close(fd_);
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        o.fd_ = -1;
    }
    return *this;
}

root_dir_s::~root_dir_s() {
    if (fd_ >= 0) close(fd_);
}

root_dir_s root_dir_s::sub(std::string_view rel, root_dir_make_e make, std::string* why) const {
    if (fd_ < 0) {
        failed(why, EBADF, "open", path_join(path_, rel));
        return {};
    }
    std::vector<std::string> names;
    // Splits on '/' and skips empty components, so "a//b/" becomes a then b. "." and ".." are
    // refused before anything is made.
    for (size_t pos = 0; pos <= rel.size();) {
        size_t end = rel.find('/', pos);
        if (end == std::string_view::npos) end = rel.size();
        std::string name(rel.substr(pos, end - pos));
        pos = end + 1;
        if (name.empty()) continue;
        // Refused before anything is made: rel never climbs out.
        if (name == "." || name == "..") {
            failed(why, EINVAL, "open", path_join(path_, rel));
            return {};
        }
        names.push_back(std::move(name));
    }
    int at = fd_;
    std::string path = path_;
    // Each assignment closes the previous directory, so at most two descriptors are open during
    // the walk; at always refers to the one held.
    root_dir_s held;  // the last directory entered, closed as the next is
    for (const std::string& name : names) {
        path = path_join(path, name);
        // Only the top may be a shared sticky directory; every level below must pass the strict
        // check.
        const int fd = dir_enter(at, name.c_str(), make, path, why, false);
        if (fd < 0) return {};
        held = root_dir_s(fd, path);
        at = fd;
    }
    if (held) return held;
    // An empty rel: this directory again, under a handle of its own.
    const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        failed(why, errno, "open", path_);
        return {};
    }
    return root_dir_s(fd, path_);
}

int root_dir_s::file_open(std::string_view name, int flags, unsigned mode, std::string* why) const {
    // Only a single name inside this directory is accepted, so a file can never be reached through
    // another path.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") {
        if (why) *why = strerror(EINVAL);
        errno = EINVAL;
        return -1;
    }
    return root_file_openat(fd_, std::string(name).c_str(), flags, mode, why);
}

int root_dir_s::file_create(std::string_view name, unsigned mode, std::string* why) const {
    // A missing file counts as removed (0). Opening with O_EXCL afterwards means a name that
    // reappears in between fails with EEXIST rather than being written through.
    const int32_t rc = file_remove(name);
    if (rc != 0) {
        if (why) *why = strerror(rc);
        errno = rc;
        return -1;
    }
    return file_open(name, O_WRONLY | O_CREAT | O_EXCL, mode, why);
}

int32_t root_dir_s::file_remove(std::string_view name) const {
    if (name.empty() || name.find('/') != std::string_view::npos) return EINVAL;
    // With flags 0, a directory under this name is not removed; its errno comes back.
    if (unlinkat(fd_, std::string(name).c_str(), 0) != 0 && errno != ENOENT) return errno;
    return 0;
}

int32_t root_dir_s::empty() const {
    // A description of its own: the walk reads from its start.
    const int fd = fd_ < 0 ? -1 : openat(fd_, ".", k_dir_flags);
    return fd < 0 ? errno : dir_empty_fd(fd);
}

int32_t root_dir_s::dir_remove(std::string_view name) const {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return EINVAL;
    const std::string n(name);
    const int fd = openat(fd_, n.c_str(), k_dir_flags);
    if (fd < 0) return errno;
    int32_t err = dir_empty_fd(fd);
    // Removal is tried only when dir_empty_fd reports 0, so a non-empty directory keeps its
    // contents and its error code is returned.
    if (err == 0 && unlinkat(fd_, n.c_str(), AT_REMOVEDIR) != 0) err = errno;
    return err;
}

bool root_dir_s::links_inside() const {
    // A fresh open file description, as in empty(), so reading starts at the beginning;
    // links_inside_fd takes it over.
    const int fd = fd_ < 0 ? -1 : openat(fd_, ".", k_dir_flags);
    return fd >= 0 && links_inside_fd(fd, 0);
}

root_dir_s root_dir_open(const std::string& top, std::string_view rel, root_dir_make_e make, std::string* why,
                         unsigned top_opts) {
    std::string path = top;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) {
        failed(why, ENOENT, make == ROOT_DIR_MAKE ? "create" : "open", top);
        return {};
    }
    // The parents, resolved as named, and the top's own name.
    const size_t slash = path.find_last_of('/');
    // Examples: "/tmp/velnor" gives "/tmp" and "velnor"; "velnor" gives "." and "velnor"; "/x"
    // gives "/" and "x"; "/" gives "/" and ".".
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path == "/" ? "." : slash == std::string::npos ? path : path.substr(slash + 1);
    // The parents are resolved by path, links included; only the top itself goes through
    // dir_enter's checks.
    int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0 && errno == ENOENT && make == ROOT_DIR_MAKE) {
        // Named as mkdir -p names a failure: by the whole path.
        if (const int32_t rc = dir_create(parent, nullptr)) {
            failed(why, rc, "create", top);
            return {};
        }
        parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (parent_fd < 0) {
        failed(why, errno, make == ROOT_DIR_MAKE ? "create" : "open", top);
        return {};
    }
    // The only place shared_ok can be true, through ROOT_DIR_TOP_SHARED in top_opts.
    const int fd = dir_enter(parent_fd, name.c_str(), make, top, why, top_opts & ROOT_DIR_TOP_SHARED);
    // The parent is closed whether or not entering succeeded; only the top's descriptor is kept.
    close(parent_fd);
    if (fd < 0) return {};
    root_dir_s dir(fd, top);
    // With rel empty the top handle itself is returned; otherwise sub returns a new handle and dir
    // is closed on return.
    return rel.empty() ? std::move(dir) : dir.sub(rel, make, why);
}
