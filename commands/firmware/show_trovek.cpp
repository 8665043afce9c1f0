#include "commands/firmware/show_trovek.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_lock.h"
#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"
#include "base/text_field.h"
#include "commands/card/show_card.h"
#include "sdk/include/sdk/deadline.h"

using Cobalt::detail::Command;

namespace {

constexpr int k_timeout_s = 300;
// How long the command waits for a collector it stopped to be gone: killed,
// it ends at once; a worker that does not see it within this is stuck.
constexpr auto k_collector_end_wait = std::chrono::seconds(10);

// The lock files this process holds, for the interrupt: it removes these and
// no others (another command's lock file is not ours to take away). A signal
// handler may read them: fixed buffers, written before any holder marks its
// slot held, and lock-free flags. Slot 0 is the host-wide lock, slot 1 + i
// the lock of the i-th selected card (a selection holds at most 16).
constexpr size_t k_lock_slots = 17;
struct rvk_held_lock_s {
    char path[PATH_MAX] = {};
    std::atomic<bool> held{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);
rvk_held_lock_s g_held_locks[k_lock_slots];

void rvk_lock_note(size_t slot, const std::string& path) {
    // A path too long for its slot is left out (no card's lock path is).
    if (slot >= k_lock_slots || path.size() >= PATH_MAX) return;
    memcpy(g_held_locks[slot].path, path.c_str(), path.size() + 1);
}

void rvk_lock_held(size_t slot, bool held) {
    if (slot < k_lock_slots && g_held_locks[slot].path[0] != '\0') g_held_locks[slot].held.store(held);
}

// Ctrl-C removes the lock files the command holds and lets it go on to its
// report and bundle; the collectors, each in its own process group, finish
// their runs.
void rvk_sigint_handler(int) {
    const int saved = errno;
    for (const rvk_held_lock_s& lock : g_held_locks) {
        if (lock.held.load()) unlink(lock.path);
    }
    errno = saved;
}

void rvk_sigint_install() {
    struct sigaction sa {};
    sa.sa_handler = rvk_sigint_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
}

std::string rvk_card_lock_file(const rvk_card_ctxt_s& ctxt) {
    return oper_dir_get() + "tarvok_rvk_" + ctxt.card.bdf + ".lock";
}

std::string bdf_dashed(const std::string& bdf) {
    std::string s = bdf;
    std::replace(s.begin(), s.end(), ':', '-');
    return s;
}

// Refusals of a directory (a link, or not root's alone) are whole lines of
// their own; other failures are the system's reasons.
bool rvk_dir_refused(const std::string& why) { return why.rfind("ERROR - ", 0) == 0; }

// One collector run, its standard output and error into the file log_name
// of log_dir (made afresh, a regular file of one name; log is its path as
// messages name it), in its own process group, which ends at the thread's
// deadline or once stop is set. Its exit code, or its raw wait status when a
// signal ended it; -1 with *why set when it could not start, -1 when it was
// stopped.
int32_t rvk_collector_run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const root_dir_s& log_dir, const char* log_name, const std::string& log,
                          const std::atomic<bool>* stop, std::string* why) {
    std::string open_why;
    const int fd = log_dir ? log_dir.file_open(log_name, O_WRONLY | O_CREAT | O_TRUNC, 0644, &open_why) : -1;
    if (fd < 0) {
        *why = "Failed to open " + log + ", err - " + (open_why.empty() ? strerror(errno) : open_why);
        return -1;
    }
    const int32_t rc = run_argv_pieces(
        argv, 128, [](std::string_view) {}, stop, {.raw_status = true, .env = env, .out_fd = fd});
    const int err = errno;
    close(fd);
    if (rc == RUN_NOT_STARTED) {
        *why = strerror(err);
        return -1;
    }
    return rc == RUN_STOPPED ? -1 : rc;
}

void rvk_card_collect(rvk_card_ctxt_s& ctxt) {
    const card_s& card = ctxt.card;
    auto fail = [&](int32_t status, const std::string& text) {
        ctxt.status = status;
        ctxt.error += nic_msg_format(card, text);
    };
    card_ipc_channel_s ch;
    if (!card_ipc_open(&ch, card).empty()) return fail(-1, "ERROR - Failed to open IPC connection\n");
    // The collector's resource device is named without its PCI domain.
    if (card.rsc_bdf.size() <= 5) {
        return fail(-1, "ERROR - Invalid resource device BDF \"" + text_safe(card.rsc_bdf) + "\"\n");
    }
    const std::string resdev = card.rsc_bdf.substr(5);
    const std::string dashed = bdf_dashed(card.bdf);
    ctxt.bundle = "rvk_nic_" + dashed + "_" + card.uuid + "_" + ctxt.time_stamp + ".tar.gz";
    const std::string sub = "rvk_nic_" + card.uuid + "_" + dashed;
    ctxt.dir += sub + "/";
    // Made through the command's handle of the collection directory (none
    // when it could not be made): the card's directory and its log
    // directory are root's alone, or refused.
    std::string why;
    const bool have_collection = ctxt.collection && *ctxt.collection;
    const root_dir_s log_dir =
        have_collection ? ctxt.collection->sub(sub + "/log", ROOT_DIR_MAKE, &why) : root_dir_s();
    if (!log_dir) {
        if (have_collection && rvk_dir_refused(why)) return fail(-1, why);
        return fail(-1, "ERROR - Failed to create trovek directory " + ctxt.dir + ", err " +
                            strerror(have_collection ? errno : ENOENT) + "\n");
    }
    device_info_get_rsp_s rsp{};
    const std::string err = device_info_reply(&ch, card, k_device_info_get_msg, &rsp);
    if (!err.empty()) {
        ctxt.status = -1;
        ctxt.error += err;
        return;
    }
    std::vector<std::string> argv = {"trovek", "-b", card.bdf, "-r"};
    if (ctxt.detail) argv.push_back("-v");
    argv.insert(argv.end(), {"-C", ctxt.conf_dir + "/trovek_base.json," + ctxt.conf_dir + "/trovek_pipeline.json",
                             "-d", ctxt.dir, "-o", ctxt.bundle});
    const std::vector<std::string> env = {"PAL_RESDEV_BDF=" + resdev, "HYVO_BDF=" + card.bdf,
                                          std::string("FIRMWARE=") + card_fw_partition_name(rsp.info.cur_fw_partition)};

    rvk_collector_s& col = *ctxt.collector;
    {
        std::lock_guard<std::mutex> guard(col.mu);
        // The command has given up on the card and packs: too late to start.
        if (col.closed) return fail(-1, "ERROR - " + std::string(strerror(ETIMEDOUT)) + "\n");
        col.running = true;
    }
    const int32_t rc =
        rvk_collector_run(argv, env, log_dir, "rvk_nic.log", ctxt.dir + "/log" + "/" + "rvk_nic.log", &col.stop, &why);
    {
        std::lock_guard<std::mutex> guard(col.mu);
        col.running = false;
    }
    col.cv.notify_all();
    if (rc == -1 && !why.empty()) return fail(-1, "ERROR - Collecting trovek failed, err " + why + "\n");
    // A collector that exits non-zero (some of its tasks failed) says why in
    // its log, which the bundle holds.
    ctxt.status = rc;
}

// No collector of the card runs after this: one still running is stopped
// and waited for. false when it did not end in time.
bool rvk_collector_close(rvk_collector_s& col) {
    std::unique_lock<std::mutex> lock(col.mu);
    col.closed = true;
    col.stop.store(true);
    return col.cv.wait_for(lock, k_collector_end_wait, [&] { return !col.running; });
}

}  // namespace

std::string rvk_time_stamp(time_t t) {
    char buf[64];
    std::string s = ctime_r(&t, buf) ? buf : "";
    while (!s.empty() && s.back() == '\n') s.pop_back();
    std::replace(s.begin(), s.end(), ' ', '_');
    std::replace(s.begin(), s.end(), ':', '-');
    return s;
}

void trovek_card_collect_cb(rvk_card_ctxt_s& ctxt) {
    // The runner holds the card's bundle lock around this.
    rvk_lock_held(ctxt.slot, true);
    rvk_card_collect(ctxt);
    rvk_lock_held(ctxt.slot, false);
}

void ShowRVKCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &out_dir, "out-dir",
                     {.shorthand = "o", .usage = "Specify directory to save trovek output", .value_name = "directory-path"});
    Command::AddFlag(this, &detail, "detail", {.shorthand = "d", .usage = "Collect detailed information"});
}

int32_t ShowRVKCommand::collection_prepare() {
    rvk_sigint_install();
    time_stamp_ = rvk_time_stamp(time(nullptr));
    char host[256];
    host_name_ = gethostname(host, sizeof(host)) == 0 ? std::string(host, strnlen(host, sizeof(host))) : "localhost";
    std::string out = out_dir;
    if (out[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (!cwd) {
            fprintf(stderr, "ERROR - Failed to get current directory, err - %s\n", strerror(errno));
            return -1;
        }
        out = std::string(cwd) + "/" + out;
        free(cwd);
    }
    parent_dir_ = out + "/" + "velnor/";
    collection_name_ = "rvk_" + host_name_ + "_" + time_stamp_;
    collection_dir_ = parent_dir_ + collection_name_ + "/";
    out_dir = collection_dir_;
    const char* conf = getenv("CONFIG_PATH");
    conf_dir_ = conf ? conf : "/etc/korvex/velnor";

    std::string why;
    int32_t rc = oper_dir_make(&why);
    if (rc == 0) {
        // The output directory may be a sticky one others write (/tmp), where
        // they cannot move root's names; velnor below it must be root's alone.
        parent_ = root_dir_open(out, "velnor", ROOT_DIR_MAKE, &why, ROOT_DIR_TOP_SHARED);
        rc = parent_ ? 0 : errno;
        if (rc != 0 && !rvk_dir_refused(why)) {
            why = "Failed to create directory " + parent_dir_ + ", err - " + strerror(rc) + "\n";
        }
    }
    if (rc != 0) {
        fputs(why.c_str(), stderr);
        return rvk_dir_refused(why) ? -1 : rc;
    }
    const std::string log_dir = collection_dir_ + "/log";
    struct stat st;
    if (lstat(log_dir.c_str(), &st) == 0) {
        fprintf(stderr, "Trovek log directory %s exists already, another instance of trovek might be running\n",
                log_dir.c_str());
        return -1;
    }
    if (card.empty() && bdf.empty()) {
        host_lock_file_ = oper_dir_get() + "tarvok_rvk.lock";
        rvk_lock_note(0, host_lock_file_);
        std::string err;
        if (card_lock_acquire(&host_lock_fd_, "", host_lock_file_, &err) != 0) {
            fputs(err.c_str(), stderr);
            return -1;
        }
        rvk_lock_held(0, true);
    }
    why.clear();
    collection_ = parent_.sub(collection_name_, ROOT_DIR_MAKE, &why);
    if (collection_ && !collection_.sub("log", ROOT_DIR_MAKE, &why)) collection_ = root_dir_s();
    if (!collection_ && rvk_dir_refused(why)) {
        // Nothing is collected into, packed from or removed through it.
        fputs(why.c_str(), stderr);
        host_lock_release();
        return -1;
    }
    if (!collection_) fprintf(stderr, "Failed to create directory %s, err - %s\n", log_dir.c_str(), strerror(errno));
    return 0;
}

void ShowRVKCommand::host_lock_release() {
    if (host_lock_fd_ == 0) return;
    rvk_lock_held(0, false);
    std::string err;
    card_lock_release(host_lock_fd_, "", host_lock_file_, &err);
    host_lock_fd_ = 0;
    if (!err.empty()) fputs(err.c_str(), stderr);
}

int ShowRVKCommand::collection_finish(const std::vector<std::shared_ptr<rvk_card_ctxt_s>>& ctxts) {
    // A card given up at the deadline may still have its collector writing
    // into the collection directory.
    bool settled = true;
    for (const auto& col : collectors_) settled = rvk_collector_close(*col) && settled;

    int32_t host_status = -1;
    if (!cards.empty()) {
        const std::string host_log = collection_dir_ + "/log" + "/" + "rvk_host.log";
        const root_dir_s log_dir = collection_ ? collection_.sub("log", ROOT_DIR_FIND, nullptr) : root_dir_s();
        const std::string host_bundle = "rvk_host_" + host_name_ + "_" + time_stamp_ + ".tar.gz";
        // The host's run starts once the cards' are over, and gets the
        // command's time-out of its own.
        sdk::deadline_scope bound(std::chrono::steady_clock::now() + std::chrono::seconds(cmd_timeout_get(k_timeout_s)));
        std::string why;
        host_status = rvk_collector_run({"trovek", "-b", cards[0].bdf, "-r", "-C", conf_dir_ + "/trovek_host.json",
                                         "-d", collection_dir_, "-o", host_bundle},
                                        {}, log_dir, "rvk_host.log", host_log, nullptr, &why);
    }

    const int rc = card_action_report(this, ctxts,
                                      card_action_s<rvk_card_ctxt_s>{
                                          .work = {},
                                          .head =
                                              [&] {
                                                  printf("%-55s : %s\n", "Host",
                                                         host_status == 0 ? "Successful" : "Unsuccessful");
                                              },
                                          .result_last_failed = true,
                                      });
    fflush(stdout);

    int result = rc;
    bool keep = !settled;
    if (settled) {
        sync();
        const std::string bundle_name = "rvk_" + time_stamp_ + ".tar.gz";
        const std::string bundle = parent_dir_ + "/" + bundle_name;
        // tar writes into a file the command made here itself, never one a
        // name already there (a link, another file) leads to.
        std::string why;
        const int bundle_fd = parent_.file_open(bundle_name, O_WRONLY | O_CREAT | O_EXCL, 0644, &why);
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const run_result_s tar =
            bundle_fd < 0 ? run_result_s{}
                          : run_pipeline_to_fd({{"tar", "-cvzf", "/proc/self/fd/" + std::to_string(bundle_fd), "-C",
                                                 collection_dir_, "."}},
                                               null_fd, bundle_fd);
        if (null_fd >= 0) close(null_fd);
        if (bundle_fd >= 0) close(bundle_fd);
        if (bundle_fd < 0) {
            fprintf(stderr, "ERROR - Failed to create file %s, err - %s\n", bundle.c_str(), why.c_str());
            keep = true;
        } else if (tar.status != 0) {
            fprintf(stderr, "Command %s failed, exit status %d\n",
                    ("tar -cvzf " + bundle + " -C " + collection_dir_ + " .").c_str(), tar.status);
            // Half a bundle is no bundle; what it was made from stays.
            parent_.file_remove(bundle_name);
            keep = true;
        } else {
            sync();
            printf("Trovek output file %s\n", bundle.c_str());
        }
    }
    if (keep) {
        fprintf(stderr, "Trovek collection directory %s kept\n", collection_dir_.c_str());
        result = -1;
    } else if (const int32_t err = parent_.dir_remove(collection_name_)) {
        fprintf(stderr, "Failed to remove directory %s, err - %s\n", collection_dir_.c_str(), strerror(err));
    }
    host_lock_release();
    return result;
}

int ShowRVKCommand::Run(const std::vector<std::string>& args) {
    if (out_dir.empty()) {
        fputs("ERROR - Specify required flag \"--out-dir\"\n", stderr);
        return -1;
    }
    return card_action_run<rvk_card_ctxt_s>(this, {
        .checks = [this] { return collection_prepare(); },
        .work = {.cb = trovek_card_collect_cb,
                 .timeout_s = k_timeout_s,
                 .fill =
                     [this](rvk_card_ctxt_s& c) {
                         c.time_stamp = time_stamp_;
                         c.dir = collection_dir_;
                         c.collection = &collection_;
                         c.conf_dir = conf_dir_;
                         c.detail = detail;
                         c.collector = std::make_shared<rvk_collector_s>();
                         collectors_.push_back(c.collector);
                         c.slot = collectors_.size();
                         rvk_lock_note(c.slot, rvk_card_lock_file(c));
                     },
                 .lock = {.file = rvk_card_lock_file}},
        .report = [this](const std::vector<std::shared_ptr<rvk_card_ctxt_s>>& ctxts) {
            return collection_finish(ctxts);
        },
    });
}
