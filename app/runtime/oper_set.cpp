#include "app/runtime/oper_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "app/runtime/card_lock.h"
#include "app/runtime/runtime.h"
#include "base/sys_util.h"
#include "sdk/include/sdk/json_read.h"

namespace pt = boost::property_tree;

std::string card_oper_set_file() { return conf_dir_get() + "/" + "operational-set.json"; }

std::string card_oper_set_lock_file() { return conf_dir_get() + "/" + "operational-set.lock"; }

int card_oper_set_text_read(std::string* text, std::string* why) {
    const std::string path = card_oper_set_file();
    // A FIFO in its place must not hold the command: opened without waiting,
    // and only a regular file is read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        int err = errno;
        struct stat st;
        // Only a name that is not there at all means "no sets": a dangling
        // or looping link is a file the reader cannot read.
        if (err == ENOENT && lstat(path.c_str(), &st) != 0 && errno == ENOENT) return 1;
        *why = strerror(err);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = fstat(fd, &st) != 0 ? strerror(errno) : "not a regular file";
        close(fd);
        return -1;
    }
    text->clear();
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = strerror(errno);
            close(fd);
            return -1;
        }
        if (n == 0) break;
        text->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return 0;
}

int parse_card_oper_set_json(card_oper_set_cfg_s* cfg) {
    if (!cfg) {
        fputs("ERROR - Invalid operational set config\n", stderr);
        return -1;
    }
    cfg->sets.clear();
    const std::string path = card_oper_set_file();
    std::string text, why;
    int rc = card_oper_set_text_read(&text, &why);
    if (rc == 1) return 0;
    if (rc != 0) {
        // Reading it as "no sets" would let an update write every other set away.
        fprintf(stderr, "ERROR - Error reading operational-set json %s, err : %s\n", path.c_str(), why.c_str());
        return -1;
    }
    try {
        std::istringstream in(text);
        pt::ptree doc;
        sdk::json_read_bounded(in, doc, "");
        // Children are visited whatever their keys, so the empty-string form of
        // an empty list and object members read like array elements.
        for (const auto& [key, set_node] : doc.get_child("operational-set")) {
            card_oper_set_s set;
            set.name = set_node.get<std::string>("name", "");
            if (set.name.empty()) {
                fputs("ERROR - Missing operational set name\n", stderr);
                return -1;
            }
            for (const auto& [card_key, card_node] : set_node.get_child("nic")) {
                card_oper_set_member_s member{card_node.get<std::string>("bdf", ""),
                                              card_node.get<std::string>("uuid", "")};
                if (member.bdf.empty() || member.uuid.empty()) {
                    fputs("ERROR - Missing NIC bdf or uuid\n", stderr);
                    return -1;
                }
                set.cards.push_back(std::move(member));
            }
            if (!set.cards.empty()) cfg->sets.push_back(std::move(set));
        }
    } catch (const pt::ptree_error& e) {
        fprintf(stderr, "ERROR - Failed to parse operational-set json %s, err : %s\n", path.c_str(), e.what());
        return -1;
    } catch (const std::exception& e) {
        fprintf(stderr, "ERROR - Error reading operational-set json %s, err : %s\n", path.c_str(), e.what());
        return -1;
    }
    return 0;
}

namespace {

// Attempts at a temporary name before giving up: another name is drawn while
// one is taken (a stale file of an earlier run, or something planted).
constexpr int OPER_SET_TMP_TRIES = 16;

}  // namespace

int generate_card_oper_set_json(const card_oper_set_cfg_s* cfg) {
    std::mt19937 gen(std::random_device{}());
    std::uniform_int_distribution<int> draw(0, 1024);
    if (!cfg) {
        fputs("ERROR - Invalid operational set config\n", stderr);
        return -1;
    }
    const std::string path = card_oper_set_file();
    std::string text;
    try {
        pt::ptree doc;
        if (cfg->sets.empty()) {
            doc.put("operational-set", "");
        } else {
            pt::ptree sets;
            for (const auto& set : cfg->sets) {
                pt::ptree set_node;
                set_node.put("name", set.name);
                pt::ptree nics;
                for (const auto& card : set.cards) {
                    pt::ptree card_node;
                    card_node.put("bdf", card.bdf);
                    card_node.put("uuid", card.uuid);
                    nics.push_back({"", card_node});
                }
                set_node.add_child("nic", nics);
                sets.push_back({"", set_node});
            }
            doc.add_child("operational-set", sets);
        }
        std::ostringstream out;
        pt::write_json(out, doc, true);
        text = out.str();
    } catch (const std::exception& e) {
        fprintf(stderr, "ERROR - Error updating operational-set file %s, err : %s\n", path.c_str(), e.what());
        return -1;
    }

    // The temporary file is made here and nowhere else: created exclusively
    // and never through a link, so a name planted beside the target can
    // neither redirect the write nor be renamed over the set file.
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < OPER_SET_TMP_TRIES; attempt++) {
        tmp = path + "_" + std::to_string(draw(gen)) + "_" + current_time_str();
        fd = open_nofollow(tmp, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
        fprintf(stderr, "ERROR - Failed to open %s for writing\n", tmp.c_str());
        return -1;
    }
    // On disk before the rename: a crash must leave the old file or the whole
    // new one, never an empty or partial one under the real name.
    int err = fd_write_all(fd, text.data(), text.size());
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        unlink(tmp.c_str());
        fprintf(stderr, "ERROR - Error updating operational-set file %s, err : %s\n", path.c_str(), strerror(err));
        return -1;
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "ERROR - Failed to rename %s to %s, err: %s\n", tmp.c_str(), path.c_str(), strerror(errno));
        return -1;
    }
    // The rename itself made durable. Should this fail the file is still
    // whole, old or new, so it is not reported.
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 0;
}

int card_oper_set_locked(const std::function<int(const std::string& lock_err)>& change) {
    const std::string lock_file = card_oper_set_lock_file();
    std::string lock_err;
    int lock_fd = 0;
    if (card_lock_acquire(&lock_fd, "", lock_file, &lock_err) != 0) {
        fputs(lock_err.c_str(), stderr);
        return -1;
    }
    int rc = change(lock_err);
    card_lock_release(lock_fd, "", lock_file, &lock_err);
    return rc;
}

int card_oper_set_get(card_oper_set_s* set, bool* used) {
    const char* name = getenv("VELNOR_OPERATIONAL_SET");
    if (!name) {
        *used = false;
        return 0;
    }
    *used = true;
    set->name = name;
    card_oper_set_cfg_s cfg;
    if (parse_card_oper_set_json(&cfg) != 0) {
        fputs("ERROR - Failed to parse operational set configuration\n", stderr);
        return -1;
    }
    for (auto& candidate : cfg.sets) {
        if (candidate.name == set->name) {
            set->cards = std::move(candidate.cards);
            return 0;
        }
    }
    fprintf(stderr, "ERROR - Operational set '%s' not found\n", set->name.c_str());
    return -1;
}
