#include "collector/entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "collector/exec.h"

namespace sdk::rvk {

trovek_conf_t_ g_rvk_conf;
std::string g_rvk_lock_file;
int g_lock_fd = 0;
uint64_t MAX_SPACE = uint64_t{512} << 20;
uint64_t MIN_SPACE = uint64_t{512} << 20;

namespace {

constexpr const char* k_host_bdf = "0000:00:00.0";

void usage(const char* prog) {
    printf("Usage : %s -C|--cmdfile <trovek.json>[,trovek_hw.json...]\n"
           "-d|--destdir <absolute_path_for_output_directory>\n"
           "-l|--logdir <absolute_path_for_log_directory>\n"
           "-o|--outfile <trovek_file_name>.tar.gz\n"
           "-r|--retain_old_rvk\n"
           "-s|--skipcore\n"
           "-v|--verbose\n"
           "-V|--version\n",
           prog);
    fflush(stdout);
}

void version() {
    printf("version: %s\n", TARVOK_RELEASE_VERSION);
    printf("toolchain: %s\n", TROVEK_TOOLCHAIN);
    printf("pipeline: %s\n", TROVEK_PIPELINE);
    printf("p4_program: %s\n", TROVEK_P4_PROGRAM);
    fflush(stdout);
}

void add_cmd_files(const char* list) {
    std::istringstream in(list);
    std::string piece;
    // An empty piece between two commas is a file name (and fails); a
    // trailing comma adds nothing.
    while (std::getline(in, piece, ',')) {
        if (access(piece.c_str(), R_OK) != 0) {
            fprintf(stderr, "%s doesn't exist or inaccessible\n", piece.c_str());
            exit(1);
        }
        g_rvk_conf.cmd_files.push_back(piece);
    }
    printf("Trovek cmd_files to be used:\n");
    for (const auto& f : g_rvk_conf.cmd_files) {
        printf("%s\n", f.c_str());
    }
    fflush(stdout);
}

int64_t ctime_ns(const struct stat& st) {
    return static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Everything in the destination but "log" is an earlier collection: its
// subdirectories go in any case, its files as far as the space limits ask.
void dest_cleanup(const std::string& dest) {
    std::vector<std::string> dirs;
    std::vector<direntry_t> files;
    if (DIR* d = opendir(dest.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            std::string path = dest + "/" + name;
            struct stat st;
            if (stat(path.c_str(), &st) != 0) {
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (name != "." && name != ".." && name != "log") {
                    dirs.push_back(path);
                }
            } else {
                files.push_back({path, static_cast<uint64_t>(st.st_size), ctime_ns(st)});
            }
        }
        closedir(d);
    }
    for (const auto& dir : dirs) {
        printf("Deleting dir %s from trovek dir to free up space \n", dir.c_str());
        fflush(stdout);
        rvk_cmd_run_or_exit({"rm", "-rf", dir});
    }
    struct statvfs vfs;
    if (statvfs(dest.c_str(), &vfs) != 0) {
        return;
    }
    std::sort(files.begin(), files.end(), [](const direntry_t& a, const direntry_t& b) { return a.ctime > b.ctime; });
    if (!rvk_space_free(files, static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize, MAX_SPACE, MIN_SPACE)) {
        fprintf(stderr, "Failed to create enough space, err %s\n", strerror(ENOSPC));
        exit(12);
    }
}

std::mutex g_partial_lock;
std::string g_partial;  // the bundle being written, "" for none
std::string g_workdir;  // the working directory the run made, "" for none

// The termination signals are taken by this thread alone (every other thread
// has them blocked), so that ending the run may do what a handler cannot:
// look for and end every process the tasks started, also those gone off in a
// session of their own, and remove a half-written bundle. The lock goes with
// the process.
void* rvk_signal_thread(void* arg) {
    const sigset_t* set = static_cast<const sigset_t*>(arg);
    int sig = 0;
    while (sigwait(set, &sig) != 0) {
    }
    rvk_spawn_stop();
    rvk_descendants_kill(false);
    {
        std::lock_guard<std::mutex> guard(g_partial_lock);
        if (!g_partial.empty()) {
            unlink(g_partial.c_str());
        }
    }
    rvk_workdir_remove();
    fflush(stdout);
    _exit(128 + sig);
}

bool out_file_valid(const std::string& out) {
    const std::string stem = rvk_out_stem(out);
    // The stem names the working directory inside the destination, which the
    // run removes at its end: it must be a new name of its own there, never
    // the destination itself, a way out of it, or the kept "log".
    return !stem.empty() && stem != "." && stem != "log" && stem.find("..") == std::string::npos &&
           out.find('/') == std::string::npos;
}

}  // namespace

bool rvk_bdf_valid(const std::string& bdf) {
    static const char shape[] = "xxxx:xx:xx.x";
    if (bdf.size() != sizeof(shape) - 1) {
        return false;
    }
    for (size_t i = 0; i < bdf.size(); i++) {
        bool ok = shape[i] == 'x' ? isxdigit(static_cast<unsigned char>(bdf[i])) != 0 : bdf[i] == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool rvk_lock_acquire() {
    const char* env = getenv("HYVO_BDF");
    std::string bdf = env ? env : k_host_bdf;
    // The BDF becomes part of a path in /tmp.
    if (!rvk_bdf_valid(bdf)) {
        fprintf(stderr, "Invalid BDF %s in HYVO_BDF\n", bdf.c_str());
        exit(1);
    }
    // One card, one lock, however its BDF is written.
    std::transform(bdf.begin(), bdf.end(), bdf.begin(), [](unsigned char c) { return std::tolower(c); });
    char path[4096];
    snprintf(path, sizeof(path), "/tmp/trovek_%s.lock", bdf.c_str());
    g_rvk_lock_file = path;

    // /tmp is everybody's: a symbolic link planted under the lock's name must
    // not make root open another file. Close-on-exec: a task's leftover
    // process must not keep the lock after the collector has ended.
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        fprintf(stderr, "Failed to open %s, errno %d\n", path, errno);
        return true;
    }
    g_lock_fd = fd;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return false;
    }
    if (errno != EWOULDBLOCK) {
        fprintf(stderr, "Failed to acquire lock on %s, errno %d\n", path, errno);
    }
    return true;
}

void rvk_lock_release() {
    if (g_lock_fd == 0) {
        return;
    }
    if (flock(g_lock_fd, LOCK_UN) != 0) {
        fprintf(stderr, "Failed to release lock on %s, errno %d\n", g_rvk_lock_file.c_str(), errno);
    }
    close(g_lock_fd);
    g_lock_fd = 0;
}

void rvk_signal_init() {
    // Orphans of the task commands come to the collector, not to init, so
    // that none of them escapes the end of the run.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Output to a reader that went away fails a write; it must not kill the
    // collector halfway, with tasks running and the working directory left.
    signal(SIGPIPE, SIG_IGN);
    static sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGQUIT, SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&set, sig);
    }
    // Blocked here, before any other thread exists, so that every thread
    // inherits the mask; the task commands are started with an empty one.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_t th;
    if (int rc = pthread_create(&th, nullptr, rvk_signal_thread, &set); rc != 0) {
        fprintf(stderr, "Failed to create thread, ret %d\n", rc);
        exit(1);
    }
    pthread_detach(th);
}

void rvk_partial_set(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_partial_lock);
    g_partial = path;
}

void rvk_workdir_set(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_partial_lock);
    g_workdir = path;
}

void rvk_workdir_remove() {
    std::string path;
    {
        std::lock_guard<std::mutex> guard(g_partial_lock);
        path.swap(g_workdir);
    }
    if (path.empty()) {
        return;
    }
    // A task's thread may still make its file there while the directory goes
    // (its command ended under it): again until it is gone, bounded.
    for (int round = 0; round < 100; round++) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            break;
        }
        usleep(2000);
    }
}

std::string rvk_out_stem(const std::string& out_file) { return out_file.substr(0, out_file.find(".tar.gz")); }

bool rvk_space_free(std::vector<direntry_t>& files, uint64_t available, uint64_t max_space, uint64_t min_space) {
    uint64_t used = 0;
    for (const auto& f : files) {
        used += f.size;
    }
    while (used > max_space || available < min_space) {
        if (files.empty()) {
            return false;
        }
        const direntry_t& oldest = files.back();
        unlink(oldest.path.c_str());
        available += oldest.size;
        used -= oldest.size;
        printf("Deleting %s of size %luM from trovek dir to free up space, available %luM vs used %luM \n",
               oldest.path.c_str(), static_cast<unsigned long>(oldest.size >> 20),
               static_cast<unsigned long>(available >> 20), static_cast<unsigned long>(used >> 20));
        fflush(stdout);
        files.pop_back();
    }
    return true;
}

void rvk_process_cmd_line_args(int argc, char** argv) {
    static const option long_opts[] = {
        {"cmdfile", required_argument, nullptr, 'C'},   {"destdir", required_argument, nullptr, 'd'},
        {"logdir", required_argument, nullptr, 'l'},    {"outfile", required_argument, nullptr, 'o'},
        {"retain_old_rvk", no_argument, nullptr, 'r'},  {"skipcore", no_argument, nullptr, 's'},
        {"verbose", no_argument, nullptr, 'v'},         {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},         {"bdf", required_argument, nullptr, 'b'},
        {"card", required_argument, nullptr, 'c'},      {nullptr, 0, nullptr, 0},
    };
    const char* prog = argv[0];
    int c;
    while ((c = getopt_long(argc, argv, ":hrsvVb:c:jC:d:l:o:W;", long_opts, nullptr)) != -1) {
        switch (c) {
            case 'C': add_cmd_files(optarg); break;
            case 'd': g_rvk_conf.dest_dir = optarg; break;
            case 'l': g_rvk_conf.log_dir = optarg; break;
            case 'o': g_rvk_conf.out_file = optarg; break;
            case 'r': g_rvk_conf.retain_old = true; break;
            case 's': g_rvk_conf.skip_core = true; break;
            case 'v': g_rvk_conf.verbose = true; break;
            case 'b':
            case 'c': break;
            case 'h':
                usage(prog);
                exit(0);
            case 'V':
                version();
                exit(0);
            case 'j':
                fprintf(stderr, "Error: -%c is reserved\n", c);
                exit(1);
            case ':':
                fprintf(stderr, "%s: option -%c requires an argument\n", prog, optopt);
                usage(prog);
                exit(1);
            default:
                // A long option has no character of its own to name it by.
                if (optopt != 0) {
                    fprintf(stderr, "%s: option -%c is invalid, quitting ...\n", prog, optopt);
                } else {
                    fprintf(stderr, "%s: option %s is invalid, quitting ...\n", prog, argv[optind - 1]);
                }
                usage(prog);
                exit(1);
        }
    }
    if (argc < 7) {
        fprintf(stderr, "%s: missing mandatory cmd line args\n", prog);
        usage(prog);
        exit(1);
    }
    if (!out_file_valid(g_rvk_conf.out_file)) {
        if (g_rvk_conf.out_file.empty()) {
            fprintf(stderr, "%s: missing mandatory cmd line args\n", prog);
        } else {
            fprintf(stderr, "%s: option -%c is invalid, quitting ...\n", prog, 'o');
        }
        usage(prog);
        exit(1);
    }

    const std::string& dest = g_rvk_conf.dest_dir;
    rvk_cmd_run_or_exit({"mkdir", "-p", dest});
    if (g_rvk_conf.retain_old) {
        printf("Skipped cleaning up older trovek files\n");
        fflush(stdout);
    } else {
        dest_cleanup(dest);
    }
    std::string out = dest + "/" + g_rvk_conf.out_file;
    if (access(out.c_str(), R_OK) == 0) {
        fprintf(stderr, "%s already exists\n", out.c_str());
        exit(1);
    }
}

}  // namespace sdk::rvk
