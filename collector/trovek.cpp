#include "collector/trovek.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "collector/bundle.h"
#include "collector/entry.h"
#include "collector/exec.h"
#include "collector/task_mgr.h"

namespace sdk::rvk {

namespace {

constexpr int k_task_failed = 11;
constexpr const char* k_rvk_log_stem = "trovek_log";

long seconds_since(std::chrono::steady_clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count());
}

std::string strip_leading(const std::string& path) {
    size_t first = path.find_first_not_of(" /");
    return first == std::string::npos ? "" : path.substr(first);
}

// Flushes a file's data and then its directory entry.
int sync_file(int fd, const std::string& dir) {
    if (fsync(fd) != 0) {
        return errno;
    }
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 0;
}

}  // namespace

std::string rvk_ls_cmd_build(const std::string& path) { return "ls -alR " + rvk_shell_word(path, true); }

std::string rvk_tar_cmd_build(const std::string& stem, const std::string& path, const std::string& working_dir,
                              bool compress) {
    std::string archive = working_dir + stem + (compress ? ".tar.gz" : ".tar");
    return std::string("(cd / && ") + (compress ? "tar -zcvf " : "tar -cvf ") + rvk_shell_word(archive, false) +
           " " + rvk_shell_word(strip_leading(path), true) + ")";
}

trovek* trovek::factory(const trovek_conf_t_& settings) {
    auto* t = new trovek();
    t->cmd_files = settings.cmd_files;
    t->dest_dir = settings.dest_dir;
    t->log_dir = settings.log_dir;
    t->out_file = settings.out_file;
    t->skip_core = settings.skip_core;
    t->verbose = settings.verbose;
    t->setup_working_dir_();
    t->process_config_();
    return t;
}

void trovek::destroy(trovek* t) { delete t; }

std::string trovek::current_working_dir_() const { return dest_dir + "/" + working_dir_name + "/"; }

std::string trovek::final_rvk_tarball_file_() const { return dest_dir + "/" + out_file; }

std::string trovek::log_dir_() const { return log_dir.empty() ? dest_dir + "/log" : log_dir; }

void trovek::setup_working_dir_() {
    working_dir_name = rvk_out_stem(out_file);
    std::string wd = current_working_dir_();
    // Made new, never taken over: whatever is already there under its name
    // (a link planted in a shared destination, a stale directory) ends the
    // run, so the task files and the clean-up stay inside a directory of the
    // collector's own.
    if (int st = rvk_cmd_step({"mkdir", wd}); st != 0) {
        struct stat there;
        if (lstat((dest_dir + "/" + working_dir_name).c_str(), &there) == 0) {
            fprintf(stderr, "Working directory %s already exists (left by an earlier run?): remove it and retry\n",
                    wd.c_str());
        }
        exit(st & 0xff);
    }
    // From here on, every way out of the run takes the directory with it.
    rvk_workdir_set(dest_dir + "/" + working_dir_name);
    task_mgr::instance()->setup_working_dir(wd);
    if (setenv("CWD", wd.c_str(), 1) != 0) {
        fprintf(stderr, "Failed to set CWD to %s\n", wd.c_str());
        exit(1);
    }
}

int trovek::collect_trovek() {
    setup_();
    auto t0 = std::chrono::steady_clock::now();
    int result = run_tasks_();
    // Tasks ended by a termination signal: nothing more is written into the
    // working directory, and no bundle is made of what they left.
    rvk_end_if_stopping();
    if (result != 0) {
        fputs("Errors while running some of the tasks\n", stderr);
    }
    printf("Time taken to run all tasks %ld seconds\n", seconds_since(t0));
    fflush(stdout);
    copy_rvk_log_();
    // What the tasks left running (a timed-out command's children, one in a
    // session of its own) would write on while the directory is packed.
    rvk_descendants_kill(true);
    t0 = std::chrono::steady_clock::now();
    bundle_trovek_();
    printf("Time taken to make final tarball %ld seconds\n", seconds_since(t0));
    fflush(stdout);
    teardown_();
    // Success is reported only for a bundle that is there under its name.
    struct stat st;
    if (lstat(final_rvk_tarball_file_().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fprintf(stderr, "Failed to make trovek bundle %s, err %s\n", final_rvk_tarball_file_().c_str(),
                "not found after the clean-up");
        exit(1);
    }
    return result;
}

void trovek::setup_() { add_log_collection_tasks_(); }

void trovek::add_log_collection_tasks_() {
    auto mgr = task_mgr::instance();
    std::string wd = current_working_dir_();
    for (const auto& e : logs) {
        mgr->add_log_task(rvk_ls_cmd_build(e.path), "ls_" + e.name, e.timeout, e.ignore_failure, e.condition);
        mgr->add_log_task(rvk_tar_cmd_build(e.name, e.path, wd, true), "cp_" + e.name, e.timeout, e.ignore_failure,
                          e.condition);
    }
    if (skip_core) {
        return;
    }
    for (const auto& e : cores) {
        mgr->add_core_task(rvk_ls_cmd_build(e.path), "ls_" + e.name, e.timeout, e.ignore_failure, e.condition);
        mgr->add_core_task(rvk_tar_cmd_build(e.name, e.path, wd, false), "cp_" + e.name, e.timeout,
                           e.ignore_failure, e.condition);
    }
}

void* trovek::thread_cb(void*) {
    auto* result = new int(0);
    unsigned successful = 0, failed = 0;
    auto mgr = task_mgr::instance();
    std::shared_ptr<task> t;
    while (mgr->get_task(t)) {
        if (t->run()) {
            successful++;
        } else {
            failed++;
            *result = k_task_failed;
        }
    }
    printf("Thread %lx Exits! Successful tasks %u, Failed tasks %u\n", static_cast<unsigned long>(pthread_self()),
           successful, failed);
    fflush(stdout);
    t.reset();
    return result;
}

int trovek::run_tasks_() {
    int result = 0;
    std::vector<pthread_t> threads;
    for (unsigned i = 0; i < max_threads; i++) {
        pthread_t th;
        if (int rc = pthread_create(&th, nullptr, thread_cb, nullptr); rc != 0) {
            fprintf(stderr, "Failed to create thread, ret %d\n", rc);
            result = rc;
            continue;
        }
        threads.push_back(th);
    }
    for (pthread_t th : threads) {
        void* ret = nullptr;
        if (int rc = pthread_join(th, &ret); rc != 0) {
            fprintf(stderr, "Failed to join thread, ret %d\n", rc);
            result = rc;
            continue;
        }
        auto* thread_result = static_cast<int*>(ret);
        if (*thread_result != 0) {
            result = *thread_result;
        }
        delete thread_result;
    }
    return result;
}

void trovek::copy_rvk_log_() {
    auto mgr = task_mgr::instance();
    std::string dir = log_dir_();
    mgr->add_log_task(rvk_ls_cmd_build(dir), std::string("ls_") + k_rvk_log_stem, default_timeout, false, "");
    mgr->add_log_task(rvk_tar_cmd_build(k_rvk_log_stem, dir, current_working_dir_(), true),
                      std::string("cp_") + k_rvk_log_stem, default_timeout, false, "");
    // Normally only these two are left; when no worker could be started,
    // everything queued runs here.
    std::shared_ptr<task> t;
    while (mgr->get_task(t)) {
        t->run();
    }
    t.reset();
}

void trovek::bundle_trovek_() {
    // Written under a passing name, the bundle gets its own only once it is
    // complete, on disk and read back whole: a bundle under the final name is
    // always a good one, and a failed pack leaves the collected data alone.
    std::string bundle = final_rvk_tarball_file_();
    std::string partial = bundle + ".partial";
    auto fail = [&](const std::string& what) {
        // A termination signal removes the half bundle under the packer: what
        // fails then is the stop's doing, and the stop ends the run.
        rvk_end_if_stopping();
        fprintf(stderr, "Failed to make trovek bundle %s, err %s\n", bundle.c_str(), what.c_str());
        // The collected data is all there is of the run: it stays.
        rvk_workdir_set("");
        rvk_partial_set("");
        unlink(partial.c_str());
        exit(1);
    };

    // A new file: a stale one of a killed run goes first, and a name that is
    // back by the time of the open (a link, a FIFO) is refused, not followed.
    unlink(partial.c_str());
    rvk_partial_set(partial);
    int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail(partial + ": " + strerror(errno));
    }
    std::string what;
    int rc = rvk_bundle_write(fd, dest_dir, working_dir_name, what);
    if (rc == 0) {
        rc = sync_file(fd, dest_dir);
        what = "sync";
    }
    if (close(fd) != 0 && rc == 0) {
        rc = errno;
        what = "close";
    }
    if (rc != 0) {
        fail(what + ": " + strerror(rc));
    }
    std::vector<std::string> members;
    if (int bad = rvk_bundle_list(partial, members, what); bad != 0) {
        fail("the bundle does not read back: " + what);
    }
    for (const auto& m : members) {
        printf("%s\n", m.c_str());
    }
    fflush(stdout);
    rvk_end_if_stopping();
    if (rename(partial.c_str(), bundle.c_str()) != 0) {
        fail(std::string("rename: ") + strerror(errno));
    }
    rvk_partial_set("");
}

// Without a trailing "/": should the name be a link by now, rm removes the
// link, not what it points to.
void trovek::teardown_() {
    rvk_workdir_set("");
    rvk_cmd_list_run({{"rm", "-rf", dest_dir + "/" + working_dir_name}});
}

}  // namespace sdk::rvk
