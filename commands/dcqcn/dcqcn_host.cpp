/*
 * Reads DCQCN profiles from the host driver's sysfs tree for cards whose preference puts them on
 * the host. For each RoCE device with a name, it lists the numeric profile directories under
 * dcqcn/profiles, or takes the requested id. It reads the active profile from match_rules and
 * fills one result entry per device, with each profile's parameters read from its roce_rp and
 * roce_np subdirectories. Failures go into the context's status and error text, not into the
 * return value.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "api/jvx_dcqcn.h"
#include "base/card_prefix.h"
#include "commands/dcqcn/show_dcqcn.h"

namespace {

// The deleter lets every early return close the directory stream.
struct dir_close_s {
    void operator()(DIR* d) const { closedir(d); }
};
using dir_t = std::unique_ptr<DIR, dir_close_s>;

bool is_type(DIR* d, const dirent* e, mode_t type) {
    // d_type is used when the file system fills it in. DT_UNKNOWN falls back to fstatat relative
    // to the open directory without following symlinks, so a symlink to a directory does not count
    // as a directory.
    if (e->d_type != DT_UNKNOWN) return static_cast<mode_t>(DTTOIF(e->d_type)) == type;
    struct stat st {};
    return fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == type;
}

// The first line of a file, read without blocking on a FIFO; "" when it
// cannot be read.
std::string first_line(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from stalling the worker. A single read of at most 255 bytes is
    // made, so a longer first line is cut off there.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    // A read error and an empty file both give "".
    if (n <= 0) return "";
    std::string line(buf, static_cast<size_t>(n));
    return line.substr(0, line.find('\n'));
}

// Every parameter file of the table in dir, in the order the directory lists
// them.
void params_read(const std::string& dir, std::vector<dcqcn_param_val_s>* params) {
    dir_t d(opendir(dir.c_str()));
    if (!d) return;
    while (const dirent* e = readdir(d.get())) {
        if (!is_type(d.get(), e, S_IFREG)) continue;
        const dcqcn_param_s* param = dcqcn_param_find(e->d_name);
        if (!param) continue;
        unsigned value = 0;
        // A file whose content does not parse as an unsigned number is skipped rather than shown
        // as 0.
        if (sscanf(first_line(dir + "/" + e->d_name).c_str(), "%u", &value) != 1) continue;
        // flag is false here, so host values are always rendered as numbers, never as true or
        // false.
        params->push_back({param->label, param->json_key, value, false});
    }
}

}  // namespace

// Always returns 0. The first missing profile directory sets the failure and stops the whole walk,
// and entries for devices already read stay in results.
int dcqcn_host_profiles_get(dcqcn_get_ctxt_s& ctxt, const std::vector<dcqcn_device_s>& devs) {
    for (const dcqcn_device_s& dev : devs) {
        // A device with no RoCE name has no sysfs directory, so it produces no entry.
        if (dev.roce_device.empty()) continue;
        const std::string dir = dcqcn_dir_of(dev.roce_device);
        dcqcn_get_result_s entry;
        std::vector<uint32_t> ids;
        if (!ctxt.profile_id) {
            dir_t d(opendir((dir + "/profiles/").c_str()));
            if (!d) {
                ctxt.status = -1;
                ctxt.error = nic_msg_format(ctxt.handle, "ERROR - No DCQCN profiles found\n");
                return 0;
            }
            while (const dirent* e = readdir(d.get())) {
                const std::string name = e->d_name;
                unsigned id = 0;
                if (name == "." || name == ".." || !is_type(d.get(), e, S_IFDIR)) continue;
                // Non-numeric directory names are ignored, and ids come in directory order without
                // sorting.
                if (sscanf(name.c_str(), "%u", &id) == 1) ids.push_back(id);
            }
        } else {
            ids.push_back(*ctxt.profile_id);
        }
        entry.host = true;
        entry.header = true;
        entry.lif = dev.lif_uuid;
        entry.name = dev.roce_device;
        // As on the card, an id of all ones is no active profile.
        uint32_t active = JVX_DCQCN_NO_ACTIVE_PROFILE;
        // match_rules must start with "gid 1 <id>", otherwise there is no active profile. For
        // example, "gid 1 3" marks profile 3 as enabled.
        if (sscanf(first_line(dir + "/match_rules").c_str(), "gid 1 %u", &active) != 1) {
            active = JVX_DCQCN_NO_ACTIVE_PROFILE;
        }
        // With --active-profile and no active profile, the entry is kept with no_active set and an
        // empty profile list.
        if (ctxt.active_only && active == JVX_DCQCN_NO_ACTIVE_PROFILE) {
            entry.no_active = true;
            ids.clear();
        }
        for (const uint32_t id : ids) {
            const std::string pdir = dir + "/profiles/" + std::to_string(id);
            struct stat st {};
            // For a requested id, a missing directory fails the worker with that id in the text.
            if (stat(pdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                ctxt.status = -1;
                ctxt.error = nic_msg_format(ctxt.handle, "ERROR - DCQCN profile id " + std::to_string(id) + " not found\n");
                return 0;
            }
            // This runs after the existence check, so a requested id that exists but is not active
            // yields an entry with no profiles.
            if (ctxt.active_only && id != active) continue;
            dcqcn_profile_rec_s& prof = entry.profiles.emplace_back();
            prof.id = id;
            prof.enabled = id == active;
            // roce_rp then roce_np: both feed one parameter list, in that order.
            params_read(pdir + "/roce_rp", &prof.params);
            params_read(pdir + "/roce_np", &prof.params);
        }
        ctxt.results.push_back(std::move(entry));
    }
    return 0;
}
