// tarvok show trovek: one diagnostic bundle of the host and every selected
// card. The command collects nothing itself: it runs the collector, trovek,
// once per card (in parallel) and once for the host into one collection
// directory, reports, packs the directory into one .tar.gz and removes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "base/root_dir.h"
#include "cli/cobalt.h"

// A card's collector run as the command sees it. A worker given up at the
// deadline keeps running; before the command packs the collection directory
// it closes the card: no collector starts any more, and one still running
// is stopped (its process group killed) and waited for, so that nothing is
// packed or removed under a writer.
struct rvk_collector_s {
    std::mutex mu;
    std::condition_variable cv;
    bool closed = false;           // the command packs: no collector may start
    bool running = false;          // a collector runs now
    std::atomic<bool> stop{false};  // ends the running collector
};

struct rvk_card_ctxt_s : card_thread_ctxt_s {
    std::string time_stamp;    // the command's
    std::string dir;           // the collection directory; the worker appends the card's own
    const root_dir_s* collection = nullptr;  // the command's handle of the collection directory
    std::string conf_dir;      // where the command files are
    bool detail = false;       // --detail
    size_t slot = 0;           // the card's place among the lock files an interrupt removes
    std::string bundle;        // the card bundle's file name
    std::shared_ptr<rvk_collector_s> collector;
};

class ShowRVKCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "trovek", .description = "show trovek information"};

    std::string out_dir;  // --out-dir
    bool detail = false;  // --detail

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);

private:
    // The names of one run (every path a plain concatenation).
    std::string time_stamp_;
    std::string host_name_;
    std::string parent_dir_;      // <out-dir>/velnor/
    std::string collection_name_;  // rvk_<host>_<time stamp>
    std::string collection_dir_;   // <parent><collection name>/
    std::string conf_dir_;
    // Held from when they are checked (root's alone, no link on the way)
    // until the bundle is made and the collection removed: everything the
    // command makes or removes there is made or removed through them.
    root_dir_s parent_;
    root_dir_s collection_;
    int host_lock_fd_ = 0;  // the host-wide lock, taken by an all-cards run
    std::string host_lock_file_;
    std::vector<std::shared_ptr<rvk_collector_s>> collectors_;

    // After the selection, before the workers: names, directories, the
    // host-wide lock. 0, or the command's result.
    int32_t collection_prepare();
    // After the workers: the host's collector, the report, the bundle.
    int collection_finish(const std::vector<std::shared_ptr<rvk_card_ctxt_s>>& ctxts);
    // Lets the host-wide lock go, if this run took it.
    void host_lock_release();
};

// The worker of one card: its sub-directory, its running partition, its
// collector run.
void trovek_card_collect_cb(rvk_card_ctxt_s& ctxt);

// "Wed_Jun__5_09-05-01_2024": ctime of t with blanks as "_" and ":" as "-",
// without the line feed.
std::string rvk_time_stamp(time_t t);
