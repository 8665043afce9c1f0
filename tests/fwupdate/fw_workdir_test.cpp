// The engine's directories under the operational one: what the session
// makes and later writes, removes and unpacks into is reached through
// handles that never follow a link, so a directory swapped for a link while
// a session runs leads nowhere; the package is unpacked into the work
// directory through its handle, and a package whose members would leave it
// is refused. A victim directory beside the tree keeps what it held.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "tests/fwupdate/fw_test_util.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/planted.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

const std::string k_root = "/tmp/fw_workdir_test";
const std::string k_oper = k_root + "/oper";
const std::string k_conf = k_root + "/conf";
const std::string k_victim = k_root + "/victim";

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FwWorkdir : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(system(("rm -rf " + k_root + " && mkdir -p " + k_victim).c_str()), 0);
        for (const char* name : {"MANIFEST", "upgrade_card_info.txt", "keep"}) {
            std::ofstream(k_victim + "/" + name) << "victim's";
        }
        before_ = testsupport::tree_listing(k_victim);
        emu::reset();
        emu::ctl("set 0 asic_type 5");
        bdf = emu::cards().at(0).bdf;
        work = k_oper + "/fwupgrade/" + bdf;
    }
    void TearDown() override { EXPECT_EQ(testsupport::tree_listing(k_victim), before_); }

    fw_session_s ses;  // the session session() opens

    // fn in a worker thread whose session fwupdate_init opened on the card.
    template <class Fn>
    void session(Fn fn) {
        fw_in_worker([&] {
            fw_trace_lines_s lines;
            ASSERT_EQ(fwupdate_init({bdf, "", k_oper, k_conf, TRACE_LEVEL_VERBOSE, fw_collect_cb, &lines}, ses),
                      sdk::SDK_RET_OK);
            fn();
            rfc_cleanup();
        });
    }

    // A tar archive at path, written by Python's tarfile from the entries:
    // (name, kind, target) with kind "file", "dir", "symlink" or "hardlink".
    static void archive(const std::string& path, const std::vector<std::vector<std::string>>& entries) {
        std::string script =
            "import io, sys, tarfile\n"
            "t = tarfile.open(sys.argv[1], 'w')\n"
            "kinds = {'file': tarfile.REGTYPE, 'dir': tarfile.DIRTYPE, 'symlink': tarfile.SYMTYPE,"
            " 'hardlink': tarfile.LNKTYPE}\n"
            "for i in range(2, len(sys.argv), 3):\n"
            "    name, kind, target = sys.argv[i:i + 3]\n"
            "    m = tarfile.TarInfo(name)\n"
            "    m.type = kinds[kind]\n"
            "    m.linkname = target\n"
            "    m.uid, m.gid, m.mode = 1000, 1000, 0o777\n"
            "    data = b'from the package'\n"
            "    m.size = len(data) if kind == 'file' else 0\n"
            "    t.addfile(m, io.BytesIO(data) if kind == 'file' else None)\n"
            "t.close()\n";
        std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, path};
        for (const auto& e : entries) argv.insert(argv.end(), {e[0], e[1], e.size() > 2 ? e[2] : ""});
        const auto r = testsupport::run(argv);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    std::set<std::string> before_;
    std::string bdf, work;
};

// A directory of the session swapped for a link once the session is open:
// the end-of-install clean-up, the answer files and the unpacking reach
// nothing through it.
TEST_F(FwWorkdir, DirectoriesSwappedForLinksLeadNowhere) {
    const std::string pkg = k_root + "/p.tar";
    archive(pkg, {{"MANIFEST", "file"}});
    session([&] {
        ASSERT_EQ(rfc_card_info_get(ses.rfc, bdf.c_str(), "upgrade_card_info", nullptr), sdk::SDK_RET_OK);
        ASSERT_TRUE(fs::exists(k_oper + "/" + bdf + "/upgrade_card_info.txt"));
        fs::rename(k_oper + "/" + bdf, k_root + "/card_moved");
        fs::rename(work, k_root + "/work_moved");
        fs::create_directory_symlink(k_victim, k_oper + "/" + bdf);
        fs::create_directory_symlink(k_victim, work);

        fw_oper_record_remove(ses, "upgrade_card_info");
        fw_workdir_clean(ses);
        EXPECT_EQ(rfc_output_file_open(ses.rfc, "keep"), nullptr);
        EXPECT_NE(rfc_card_info_get(ses.rfc, bdf.c_str(), "upgrade_card_info", nullptr), sdk::SDK_RET_OK);
        EXPECT_NE(fw_package_unpack(ses, pkg), sdk::SDK_RET_OK);
        EXPECT_FALSE(fw_card_dir(ses));
        EXPECT_FALSE(fw_workdir(ses));

        // Back in place: the clean-up works on the real directories.
        fs::remove(k_oper + "/" + bdf);
        fs::remove(work);
        fs::rename(k_root + "/card_moved", k_oper + "/" + bdf);
        fs::rename(k_root + "/work_moved", work);
        ASSERT_EQ(fw_package_unpack(ses, pkg), sdk::SDK_RET_OK);
        fw_oper_record_remove(ses, "upgrade_card_info");
        fw_workdir_clean(ses);
    });
    EXPECT_FALSE(fs::exists(k_oper + "/" + bdf + "/upgrade_card_info.txt"));
    EXPECT_TRUE(fs::is_empty(work));
}

// The package unpacked through the work directory's handle: root's files,
// no member outside, no link that leads out.
TEST_F(FwWorkdir, UnpackKeepsEveryMemberInside) {
    struct {
        const char* name;
        std::vector<std::vector<std::string>> entries;
        bool ok;
        std::vector<std::string> inside;  // names there afterwards
    } cases[] = {
        {"files and folders", {{"MANIFEST", "file"}, {"ostrel", "dir"}, {"ostrel/a.img", "file"}}, true,
         {"MANIFEST", "ostrel/a.img"}},
        {"an absolute name, taken inside", {{"/" + k_victim.substr(1) + "/abs", "file"}}, true,
         {k_victim.substr(1) + "/abs"}},
        {"a relative link", {{"a.img", "file"}, {"b.img", "symlink", "a.img"}}, true, {"a.img", "b.img"}},
        {"a name climbing out", {{"../victim/x", "file"}}, false, {}},
        {"a link out, then a member through it", {{"d", "symlink", k_victim}, {"d/x", "file"}}, false, {}},
        {"a link out alone", {{"d", "symlink", k_victim}}, false, {}},
        {"a relative link climbing out", {{"d", "symlink", "../../../victim/keep"}}, false, {}},
        {"a hard link to a file outside", {{"h", "hardlink", k_victim + "/keep"}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pkg = k_root + "/p.tar";
        archive(pkg, c.entries);
        session([&] {
            EXPECT_EQ(fw_package_unpack(ses, pkg) == sdk::SDK_RET_OK, c.ok);
            for (const auto& name : c.inside) {
                struct stat st;
                ASSERT_EQ(lstat((work + "/" + name).c_str(), &st), 0) << name;
                EXPECT_EQ(st.st_uid, 0u) << name;
                if (!S_ISLNK(st.st_mode)) {
                    EXPECT_EQ(st.st_mode & 022, 0u) << name;
                }
            }
            fw_workdir_clean(ses);
        });
    }
}

// A package named from where the command was started.
TEST_F(FwWorkdir, RelativePackagePath) {
    archive(k_root + "/p.tar", {{"MANIFEST", "file"}});
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(k_root.c_str()), 0);
    session([&] {
        EXPECT_EQ(fw_package_unpack(ses, "p.tar"), sdk::SDK_RET_OK);
        EXPECT_EQ(slurp(work + "/MANIFEST"), "from the package");
    });
    ASSERT_EQ(chdir(cwd), 0);
    free(cwd);
}

}  // namespace
