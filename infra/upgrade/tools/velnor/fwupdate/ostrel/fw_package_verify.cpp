// The integrity check of a package's manifests and the verification of its
// images.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/sys_util.h"
#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_package.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"

namespace {

// The four list sections, in the order both planned_digests and verify_package walk them; the plan
// follows the walk's order only while the two share this array.
const char* const k_list_sections[] = {"bitfiles", "fw_cfg", "device_config", "oprom"};

using digest_job_t = std::pair<std::string, std::string>;  // member, algorithm

}  // namespace

// The digests a verification is going to ask for, computed ahead by a few
// threads while the checks walk the manifest in their order: each image is
// one tar and one digest process, and the archive is read once per image
// either way. The walk gets each digest when it reaches it, so its traces,
// its order and its first failure stay what they are without the pool.
class fw_digest_pool_s {
  public:
    // Each planned pair becomes its own job, in planned order, so the workers start with the
    // digests the walk reaches first; a pair planned twice becomes two jobs, and hash() only ever
    // finds the first of them.
    fw_digest_pool_s(std::string package, const std::vector<digest_job_t>& planned) : package_(std::move(package)) {
        for (const auto& [member, algo] : planned) {
            jobs_.emplace_back();
            jobs_.back().member = member;
            jobs_.back().algo = algo;
        }
        // hardware_concurrency may report 0, hence the floor of 1. The thread count is min(jobs,
        // cpus, k_threads): 10 jobs on 2 cpus give 2 threads, 3 jobs on 8 cpus give 3, and an
        // empty plan gives none, so hash() computes every digest itself.
        const size_t cpus = std::max(1u, std::thread::hardware_concurrency());
        const size_t n = std::min({jobs_.size(), cpus, k_threads});
        // The threads start only once jobs_ is complete; they and hash() hold references into it,
        // which is why it is never resized afterwards.
        for (size_t i = 0; i < n; i++) threads_.emplace_back([this] { work(); });
    }
    ~fw_digest_pool_s() {
        {
            std::lock_guard<std::mutex> lk(mu_);
            // Moving next_ past the end makes each worker leave its loop after the job it holds;
            // join then waits for those running digests, so no thread outlives package_ or jobs_.
            next_ = jobs_.size();  // what no thread has started stays undone
        }
        for (auto& t : threads_) t.join();
    }
    fw_digest_pool_s(const fw_digest_pool_s&) = delete;
    fw_digest_pool_s& operator=(const fw_digest_pool_s&) = delete;

    // As tar_member_hash_get gives it, traced in the calling thread.
    std::string hash(const fw_session_s& ses, const std::string& member, const std::string& algo) {
        // A pair that was never planned goes straight to tar_member_hash_get, which does its own
        // tracing. A planned pair is looked up under mu_, and the iterator stays valid after
        // unlocking because jobs_ never changes size.
        std::unique_lock<std::mutex> lk(mu_);
        auto it = std::find_if(jobs_.begin(), jobs_.end(),
                               [&](const job_s& j) { return j.member == member && j.algo == algo; });
        if (it == jobs_.end()) {
            lk.unlock();
            return tar_member_hash_get(ses, package_, member, algo);
        }
        // The walk claims an untaken job itself instead of waiting for a worker to reach it, so it
        // never queues behind the workers' backlog; taken keeps a worker from computing the same
        // job again.
        if (!it->taken) {  // no thread has reached it yet: computed here
            it->taken = true;
            lk.unlock();
            std::string digest;
            const bool ok = tar_member_digest(package_, member, algo, digest);
            lk.lock();
            finish(*it, ok, std::move(digest));
        } else {
            // Every finish() wakes all waiters, and the predicate puts this thread back to sleep
            // until its own job is done.
            cv_.wait(lk, [&] { return it->done; });
        }
        // The failure trace comes from the walk's thread, whichever thread ran the digest, so
        // traces keep the walk's order.
        if (!it->ok) FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get hash for algo %s", text_safe(algo).c_str());
        return it->digest;
    }

  private:
    // taken means a thread has claimed the job; done means digest and ok are set and may be read
    // under mu_.
    struct job_s {
        std::string member, algo, digest;
        bool taken = false, done = false, ok = false;
    };
    // Upper bound on worker threads, whatever the cpu count.
    static constexpr size_t k_threads = 4;

    void work() {
        std::unique_lock<std::mutex> lk(mu_);
        while (next_ < jobs_.size()) {
            // Workers take jobs in plan order through next_; a job hash() already claimed is
            // skipped, so one thread computes each job.
            job_s& j = jobs_[next_++];
            if (j.taken) continue;
            j.taken = true;
            // mu_ is released for the duration of the digest, so hash() and the other workers can
            // claim and collect jobs meanwhile.
            lk.unlock();
            std::string digest;
            const bool ok = tar_member_digest(package_, j.member, j.algo, digest);
            lk.lock();
            finish(j, ok, std::move(digest));
        }
    }

    // With mu_ held.
    void finish(job_s& j, bool ok, std::string digest) {
        j.digest = std::move(digest);
        j.ok = ok;
        j.done = true;
        // notify_all, because the waiting threads may be waiting on different jobs.
        cv_.notify_all();
    }

    std::string package_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<job_s> jobs_;  // never resized once the threads run
    // Index of the next job a worker may take; the destructor sets it to jobs_.size() to stop the
    // workers.
    size_t next_ = 0;
    std::vector<std::thread> threads_;
};

namespace {

std::string image_hash(const fw_session_s& ses, const std::string& package, const std::string& member, const std::string& algo) {
    // ses.digests is set only inside verify_package; when verify_fileobj_hash or
    // verify_file_list_hash is called outside it, the digest comes straight from
    // tar_member_hash_get.
    return ses.digests ? ses.digests->hash(ses, member, algo) : tar_member_hash_get(ses, package, member, algo);
}

// ".<section>"
std::string list_key(const std::string& section) {
    // "bitfiles" gives ".bitfiles".
    std::string key = ".";
    key += section;
    return key;
}

std::string fwobj_key(const std::string& fwobj) {
    std::string key = ".firmware";
    key += manifest_key_member(fwobj);
    return key;
}

std::string fileobj_key(const std::string& fwobj, const std::string& fileobj) {
    // The key of a file object is its firmware object's key with ".files" and the file object's
    // member appended.
    return fwobj_key(fwobj) + ".files" + manifest_key_member(fileobj);
}

// Every (member, algorithm) the verification will hash, in its order, read
// without traces; the walk stops where the verification would.
std::vector<digest_job_t> planned_digests(const fw_session_s& ses, const std::string& asic) {
    std::vector<digest_job_t> jobs;
    // Plans the entries of one list. A length that cannot be read plans nothing for that list.
    auto entries = [&](const std::string& list) {
        int32_t n = 0;
        if (manifest_length_get(ses, list, asic, n) != sdk::SDK_RET_OK) return;
        for (int32_t i = 0; i < n; i++) {
            const std::string entry = manifest_key_index(list, i);
            std::string name, algo;
            if (manifest_string_get(ses, entry + ".name", asic, name) != sdk::SDK_RET_OK ||
                manifest_string_get(ses, entry + ".verify.algorithm", asic, algo) != sdk::SDK_RET_OK) {
                // A name or algorithm that cannot be read ends this list, just as the verification
                // returns at that entry.
                return;
            }
            // Pairs refused by fw_member_name_ok or fw_hash_algo_ok are left out; if the walk asks
            // for one anyway, hash() hands it to tar_member_hash_get.
            if (fw_member_name_ok(name) && fw_hash_algo_ok(algo)) jobs.emplace_back(name, algo);
        }
    };
    int32_t objects = 0;
    std::vector<std::string> fwobjs;
    if (manifest_length_get(ses, ".firmware", asic, objects) == sdk::SDK_RET_OK && objects > 0 &&
        manifest_keys_get(ses, ".firmware", asic, fwobjs) == sdk::SDK_RET_OK) {
        for (const auto& fwobj : fwobjs) {
            // An object the tables do not know ends the plan, since verify_fwobjs fails there. The
            // type and file-type checks of verify_fwobjs are not repeated here, so the plan may
            // hold pairs the walk never asks for; the destructor leaves any of those not yet
            // started.
            if (!ses.tables->fwobj_to_fwtype.count(fwobj)) return jobs;
            std::vector<std::string> files;
            if (manifest_keys_get(ses, fwobj_key(fwobj) + ".files", asic, files) != sdk::SDK_RET_OK) {
                return jobs;
            }
            for (const auto& fileobj : files) entries(fileobj_key(fwobj, fileobj));
        }
    }
    // The list sections follow the firmware objects, as they do in verify_package.
    for (const char* section : k_list_sections) entries(list_key(section));
    return jobs;
}

sdk::sdk_ret_t verify_fwobjs(const fw_session_s& ses, const std::string& package, const std::string& asic) {
    std::vector<std::string> fwobjs;
    sdk::sdk_ret_t rc = manifest_keys_get(ses, ".firmware", asic, fwobjs);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get the manifest keys, err %u", rc);
        return rc;
    }
    for (const auto& fwobj : fwobjs) {
        auto type = ses.tables->fwobj_to_fwtype.find(fwobj);
        if (type == ses.tables->fwobj_to_fwtype.end()) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown firmware object %s", text_safe(fwobj).c_str());
            return sdk::SDK_RET_INVALID_ARG;
        }
        auto files = ses.tables->fwtype_to_files.find(type->second);
        if (files == ses.tables->fwtype_to_files.end()) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown firmware type %s", type->second.c_str());
            return sdk::SDK_RET_INVALID_ARG;
        }
        // A copy, so that each listed file object can be crossed off. Take a table giving {a, b}:
        // a manifest listing a leaves b over, and b is only traced; a manifest listing c returns
        // SDK_RET_INVALID_ARG.
        std::vector<std::string> expected = files->second;
        std::string declared;
        manifest_values_get(ses, fwobj_key(fwobj) + ".type", asic, declared);
        if (declared != type->second) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Invalid image type %s", fwobj.c_str());
            return sdk::SDK_RET_INVALID_ARG;
        }
        std::vector<std::string> fileobjs;
        rc = manifest_keys_get(ses, fwobj_key(fwobj) + ".files", asic, fileobjs);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get the manifest keys, err %u", rc);
            return rc;
        }
        for (const auto& fileobj : fileobjs) {
            auto it = std::find(expected.begin(), expected.end(), fileobj);
            if (it == expected.end()) {
                FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unexpected file type %s for %s", text_safe(fileobj).c_str(),
                               fwobj.c_str());
                return sdk::SDK_RET_INVALID_ARG;
            }
            expected.erase(it);
        }
        // A missing file type is traced but does not fail the check.
        if (!expected.empty()) FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Expected file type %s not found", fwobj.c_str());
        // Digests are checked only after every file object of this firmware object has passed the
        // type check.
        for (const auto& fileobj : fileobjs) {
            rc = verify_fileobj_hash(ses, package, fwobj, fileobj, asic);
            if (rc != sdk::SDK_RET_OK) return rc;
        }
    }
    return sdk::SDK_RET_OK;
}

}  // namespace

sdk::sdk_ret_t verify_package_manifests(const fw_session_s& ses, std::string package, std::string asic_manifest) {
    // A chip manifest left by an earlier installation must not answer for
    // this package: the name and digest of its chip manifest come from its
    // own MANIFEST.
    file_remove(asic_manifest);
    // The package MANIFEST is written to the work directory's MANIFEST before any manifest entry
    // is read.
    sdk::sdk_ret_t rc = tar_member_extract(package, "MANIFEST", fw_work_manifest(ses));
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unable to extract MANIFEST");
        return rc;
    }
    // One pass per supported chip index. Each pass reads the chip at that index of
    // .asic_compat_list, then that chip's name, algorithm and digest under .asic_manifests; any
    // failed read returns its status.
    for (size_t i = 0; i < fw_supported_asics.size(); i++) {
        std::string chip, name, algo, hash;
        rc = manifest_values_get(ses, manifest_key_index(".asic_compat_list", i), asic_manifest, chip);
        if (rc != sdk::SDK_RET_OK) return rc;
        std::string entry = ".asic_manifests";
        entry += manifest_key_member(chip);
        rc = manifest_string_get(ses, entry + ".name", asic_manifest, name);
        if (rc != sdk::SDK_RET_OK) return rc;
        rc = manifest_string_get(ses, entry + ".verify.algorithm", asic_manifest, algo);
        if (rc != sdk::SDK_RET_OK) return rc;
        // An algorithm that fw_hash_algo_ok refuses returns SDK_RET_ERR without a trace.
        if (!fw_hash_algo_ok(algo)) return sdk::SDK_RET_ERR;
        rc = manifest_string_get(ses, entry + ".verify.hash", asic_manifest, hash);
        if (rc != sdk::SDK_RET_OK) return rc;
        // The digest is computed directly, because no digest pool exists at this stage.
        if (tar_member_hash_get(ses, package, name, algo) != hash) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Package corrupted, %s hash verification failed", text_safe(name).c_str());
            return sdk::SDK_RET_ERR;
        }
        // The chip manifest is extracted only after its digest has matched.
        rc = tar_member_extract(package, name, asic_manifest);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unable to extract %s", text_safe(name).c_str());
            return rc;
        }
    }
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t verify_fileobj_hash(const fw_session_s& ses, std::string package, std::string fwobj, std::string fileobj,
                                   std::string asic_manifest) {
    const std::string key = fileobj_key(fwobj, fileobj);
    const char* o = fwobj.c_str();
    const std::string f_safe = text_safe(fileobj);
    const char* f = f_safe.c_str();
    int32_t n = 0;
    sdk::sdk_ret_t rc = manifest_length_get(ses, key, asic_manifest, n);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length for .firmware.%s.files.%s, err %u", o, f, rc);
        return rc;
    }
    // An absent or empty image list is an error here, whereas a list section with no entries
    // passes.
    if (n <= 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "No images found for fwobj %s fileobj %s", o, f);
        return sdk::SDK_RET_ERR;
    }
    // The index is unsigned so that it matches the %u of the traces.
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); i++) {
        const std::string entry = manifest_key_index(key, i);
        std::string name, algo, hash;
        rc = manifest_string_get(ses, entry + ".name", asic_manifest, name);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get value for .firmware.%s.files.%s[%u].name, err %u", o, f, i, rc);
            return rc;
        }
        const std::string name_safe = text_safe(name);
        FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Verifying package file %s", name_safe.c_str());
        rc = manifest_string_get(ses, entry + ".verify.algorithm", asic_manifest, algo);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get value for .firmware.%s.files.%s[%u].verify.algorithm, err %u",
                           o, f, i, rc);
            return rc;
        }
        // The algorithm is checked before the hash is read, so an unknown algorithm gives
        // SDK_RET_INVALID_ARG even when the hash entry is also missing.
        if (!fw_hash_algo_ok(algo)) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unsupported algorithm %s for fwobj %s fileobj %s fileobj index %u",
                           text_safe(algo).c_str(), o, f, i);
            return sdk::SDK_RET_INVALID_ARG;
        }
        rc = manifest_string_get(ses, entry + ".verify.hash", asic_manifest, hash);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get value for .firmware.%s.files.%s[%u].verify.hash, err %u", o,
                           f, i, rc);
            return rc;
        }
        if (image_hash(ses, package, name, algo) != hash) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "FAILED\n");
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Verification failed for %s", name_safe.c_str());
            return sdk::SDK_RET_ERR;
        }
    }
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t verify_file_list_hash(const fw_session_s& ses, std::string package, std::string section) {
    const std::string asic = fw_work_asic_manifest(ses);
    const std::string key = list_key(section);
    // The same key is walked once per supported chip index; while the pool is set, the repeated
    // digests are found already done.
    for (size_t chip = 0; chip < fw_supported_asics.size(); chip++) {
        int32_t n = 0;
        sdk::sdk_ret_t rc = manifest_length_get(ses, key, asic, n);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length for .%s, err %u", section.c_str(), rc);
            return rc;
        }
        // A section with no entries passes with nothing checked; verify_package skips such
        // sections before it calls here.
        for (int32_t i = 0; i < n; i++) {
            const std::string entry = manifest_key_index(key, i);
            std::string name, algo, hash;
            // Unlike verify_fileobj_hash, this does not check the algorithm; a pair left out of
            // the plan goes to tar_member_hash_get.
            rc = manifest_values_get(ses, entry + ".name", asic, name);
            if (rc != sdk::SDK_RET_OK) return rc;
            const std::string name_safe = text_safe(name);
            FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Verifying %s file %s", section.c_str(), name_safe.c_str());
            rc = manifest_values_get(ses, entry + ".verify.algorithm", asic, algo);
            if (rc != sdk::SDK_RET_OK) return rc;
            rc = manifest_values_get(ses, entry + ".verify.hash", asic, hash);
            if (rc != sdk::SDK_RET_OK) return rc;
            if (image_hash(ses, package, name, algo) != hash) {
                FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Package %s verification failed for %s", section.c_str(),
                               name_safe.c_str());
                FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "FAILED\n");
                return sdk::SDK_RET_ERR;
            }
        }
    }
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t verify_package(fw_session_s& ses, std::string package) {
    const std::string asic = fw_work_asic_manifest(ses);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Verifying package");
    std::string version;
    // The version is only traced, but a version that cannot be read aborts the verification.
    sdk::sdk_ret_t rc = manifest_string_get(ses, ".software_version", asic, version);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get value for .software_version, err %u", rc);
        return rc;
    }
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Software version %s", text_safe(version).c_str());
    int32_t objects = 0;
    rc = manifest_length_get(ses, ".firmware", asic, objects);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length for .firmware, err %u", rc);
        return rc;
    }

    // The plan is read before the walk starts, so the workers can run ahead of it.
    fw_digest_pool_s pool(package, planned_digests(ses, asic));
    ses.digests = &pool;
    // unset_s is declared after pool, so it is destroyed first: on every return, ses.digests is
    // cleared before the pool stops its threads.
    struct unset_s {
        fw_session_s& ses;
        ~unset_s() { ses.digests = nullptr; }
    } unset{ses};

    bool content = false;
    // With no firmware objects the object check is skipped, and only the list sections can supply
    // content.
    if (objects > 0) {
        // verify_fwobjs runs once per supported chip index; after the first pass its digests are
        // already done.
        for (size_t chip = 0; chip < fw_supported_asics.size(); chip++) {
            rc = verify_fwobjs(ses, package, asic);
            if (rc != sdk::SDK_RET_OK) return rc;
        }
        content = true;
    }
    for (const char* section : k_list_sections) {
        int32_t n = 0;
        rc = manifest_length_get(ses, list_key(section), asic, n);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length for .%s, err %u", section, rc);
            return rc;
        }
        // An empty section is skipped and does not count as content.
        if (n <= 0) continue;
        rc = verify_file_list_hash(ses, package, section);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Package %s verification failed, err %u", section, rc);
            return rc;
        }
        content = true;
    }
    // The package is refused when neither a firmware object nor a non-empty list section was
    // checked.
    if (!content) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Package verification failed, no content");
        return sdk::SDK_RET_ERR;
    }
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Package file OK");
    return sdk::SDK_RET_OK;
}
