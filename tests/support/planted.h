// What another local user may leave where root expects a directory of its
// own, for the tests of the directories root writes in, and the listing of a
// victim directory that must come out of them as it went in.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

enum plant_e {
    PLANT_NONE,     // nothing
    PLANT_LINK,     // a link to the victim
    PLANT_FIFO,     // a FIFO nobody writes
    PLANT_FILE,     // a regular file
    PLANT_FOREIGN,  // a directory of uid 1000's
    PLANT_WORLD,    // a directory of root's, mode 0777
    PLANT_GROUP,    // a directory of root's writable by group 1000
    PLANT_STICKY,   // a directory of root's, mode 01777 (as /tmp)
};

// Plants how at path (which must not exist; its parent must).
inline void plant(const std::string& path, plant_e how, const std::string& victim) {
    switch (how) {
        case PLANT_NONE: break;
        case PLANT_LINK: ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0) << path; break;
        case PLANT_FIFO: ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path; break;
        case PLANT_FILE: std::ofstream(path) << "x"; break;
        case PLANT_FOREIGN:
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
            ASSERT_EQ(chown(path.c_str(), 1000, 1000), 0);
            break;
        case PLANT_WORLD:
        case PLANT_GROUP:
        case PLANT_STICKY:
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
            if (how == PLANT_GROUP) {
                ASSERT_EQ(chown(path.c_str(), 0, 1000), 0);
            }
            ASSERT_EQ(chmod(path.c_str(), how == PLANT_WORLD ? 0777 : how == PLANT_GROUP ? 0775 : 01777), 0);
            break;
    }
}

// Every name below dir, each regular file with its bytes.
inline std::set<std::string> tree_listing(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        std::string entry = e.path().string();
        if (e.is_regular_file()) {
            std::ifstream in(e.path());
            std::stringstream s;
            s << in.rdbuf();
            entry += "=" + s.str();
        }
        out.insert(entry);
    }
    return out;
}

}  // namespace testsupport
