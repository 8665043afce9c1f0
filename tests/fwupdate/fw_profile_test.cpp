// Card profiles: the choice of a package installation's profile and the
// activation of a profile.
#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <optional>

#include "tests/fwupdate/fw_profile_fixture.h"

namespace {

using namespace fwprof_test;

// Two profiles: "default" names only a device config, and "A" also names a memory config. The
// decision table therefore expects memory "" for default and "mem_a" for A.
const std::string k_two_profiles =
    R"({"profile": [{"name": "default", "device_config": "device_config.dtb"},)"
    R"( {"name": "A", "device_config": "device_config_a.dtb", "memory_config": "mem_a"}]})";
// A list with no "default" entry. It makes the lookup fail whenever no profile is active or asked
// for.
const std::string k_only_a = R"({"profile": [{"name": "A", "device_config": "device_config_a.dtb"}]})";

// Each row builds fresh configuration and work trees and plants card.conf if the row has one. It
// then calls get_card_profile through a worker-thread session. The row checks the status, one
// trace line, both outputs, the request's profile_name afterwards, and whether the work files were
// cleaned.
TEST_F(FwProfile, CardProfileDecisionTable) {
    // Device and memory stay "-" when the call never writes them, because both are seeded with "-"
    // before the call.
    struct {
        const char* what;
        std::vector<std::string> list;
        std::string requested;
        std::optional<std::string> conf;  // card.conf's text; none: absent
        std::vector<std::string> pkg;     // mkfwpkg arguments
        sdk::sdk_ret_t rc;
        // In the trace text, "@conf" stands for the folder's card.conf path and "@" for the
        // package path. Both are replaced before matching.
        std::string trace;  // a line of the trace ("" for none expected)
        std::string device, memory, profile_after;
        // True when both the "stale" file in the work directory and upgrade_card_info.txt are gone
        // after the call.
        bool cleaned;
    } cases[] = {
        {"gold firmware skips the check", {"goldfw"}, "", R"({"card-profile": "A"})", {"--no-profile"},
         sdk::SDK_RET_OK, "3 Goldfw image upgrade triggered, skipping card profile check", "-", "-", "", false},
        {"nothing active, package without profiles", {"all"}, "", std::nullopt, {"--no-profile"}, sdk::SDK_RET_OK,
         "", "-", "-", "", false},
        {"nothing active, package with profiles", {"all"}, "", std::nullopt, {"--profile", k_two_profiles},
         sdk::SDK_RET_OK, "", "device_config.dtb", "", "", false},
        {"nothing active, package without default", {"all"}, "", std::nullopt, {"--profile", k_only_a},
         sdk::SDK_RET_INVALID_ARG, "1 Profile default not found in firmware package @, err 2", "-", "-", "", true},
        {"card.conf without the member", {"all"}, "", "{}", {"--profile", k_two_profiles},
         sdk::SDK_RET_ENTRY_NOT_FOUND, "1 Failed to find active card profile in @conf, err 4", "-", "-", "", false},
        {"default active, package without profiles", {"all"}, "", R"({"card-profile": "default"})",
         {"--no-profile"}, sdk::SDK_RET_OK, "", "-", "-", "", false},
        {"A active, package without profiles", {"all"}, "", R"({"card-profile": "A"})", {"--no-profile"},
         sdk::SDK_RET_ERR,
         "1 Image @ doesn't support current profile A, please update to default profile and retry the upgrade",
         "-", "-", "", false},
        {"A active, package with A", {"all"}, "", R"({"card-profile": "A"})", {"--profile", k_two_profiles},
         sdk::SDK_RET_OK, "", "device_config_a.dtb", "mem_a", "A", false},
        {"C active, package without C", {"all"}, "", R"({"card-profile": "C"})", {"--profile", k_two_profiles},
         sdk::SDK_RET_INVALID_ARG,
         "1 Image @ doesn't support current profile C, please update to default profile and retry the upgrade, err 2",
         "-", "-", "C", true},
        {"default asked, package without profiles", {"all"}, "default", R"({"card-profile": "A"})",
         {"--no-profile"}, sdk::SDK_RET_OK, "", "-", "-", "default", false},
        {"default asked, package with profiles", {"all"}, "default", std::nullopt, {"--profile", k_two_profiles},
         sdk::SDK_RET_OK, "", "device_config.dtb", "", "default", false},
        {"R asked, package without profiles", {"all"}, "R", std::nullopt, {"--no-profile"},
         sdk::SDK_RET_INVALID_ARG, "1 Unable to extract card_profile.json from firmware package @, err 255", "-", "-",
         "R", true},
        {"A asked, package with A", {"all"}, "A", R"({"card-profile": "default"})", {"--profile", k_two_profiles},
         sdk::SDK_RET_OK, "", "device_config_a.dtb", "mem_a", "A", false},
        {"A asked, empty profile list", {"all"}, "A", std::nullopt, {"--profile", R"({"profile": []})"},
         sdk::SDK_RET_INVALID_ARG, "1 Profile A not found in firmware package @, err 2", "-", "-", "A", true},
    };
    // Rows with identical mkfwpkg arguments share one built package. The name comes from the map
    // size after operator[] inserts the key, so the first kind becomes p1.tar and the second
    // p2.tar.
    std::map<std::vector<std::string>, std::string> packages;  // one package per kind
    for (const auto& c : cases) {
        auto& pkg = packages[c.pkg];
        if (pkg.empty()) pkg = package(c.pkg, "p" + std::to_string(packages.size()) + ".tar");
        // The operational and configuration trees are removed and recreated for each row, so no
        // card.conf, staged manifest or profile file leaks from one row to the next.
        ASSERT_EQ(system(("rm -rf " + k_oper + " " + k_conf + " && mkdir -p " + work + " " + folder + " " + k_oper +
                          "/" + bdf)
                             .c_str()),
                  0);
        // These two markers show whether the call emptied the work directory and removed the card
        // information file.
        write(work + "stale", "x");
        write(k_oper + "/" + bdf + "/upgrade_card_info.txt", "x");
        if (c.conf) write(folder + "card.conf", *c.conf);
        firmware_update_req_s req;
        req.image_path = pkg;
        req.component_list = c.list;
        req.profile_name = c.requested;
        std::string device = "-", memory = "-";
        auto got = session([&] { return get_card_profile(ses, &req, device, memory); });
        EXPECT_EQ(got.rc, c.rc) << c.what << "\n" << join(got.trace);
        std::string line = c.trace;
        // "@conf" is replaced before the bare '@', otherwise the '@' inside it would be consumed
        // first. For example, "in @conf, err 4" becomes "in <folder>card.conf, err 4".
        if (size_t at = line.find("@conf"); at != std::string::npos) line.replace(at, 5, folder + "card.conf");
        if (size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, pkg);
        if (!line.empty()) { EXPECT_TRUE(has(got.trace, line)) << c.what << "\n" << join(got.trace); }
        // A successful row that expects no line requires an empty trace, even at verbose level.
        if (c.rc == sdk::SDK_RET_OK && line.empty()) { EXPECT_TRUE(got.trace.empty()) << c.what << "\n" << join(got.trace); }
        EXPECT_EQ(device, c.device) << c.what;
        EXPECT_EQ(memory, c.memory) << c.what;
        // get_card_profile may rewrite the request's profile name. Each row states what it must
        // hold afterwards.
        EXPECT_EQ(req.profile_name, c.profile_after) << c.what;
        // Only a failed extraction or lookup empties the work directory.
        EXPECT_EQ(!exists(work + "stale"), c.cleaned) << c.what;
        EXPECT_EQ(!exists(k_oper + "/" + bdf + "/upgrade_card_info.txt"), c.cleaned) << c.what;
        // The choice of a profile only reads card.conf and never rewrites it.
        if (c.conf) { EXPECT_EQ(slurp(folder + "card.conf"), *c.conf) << c.what; }
    }
}

// The chip's own member decides whether a package carries profiles; the
// extraction takes a profile file wherever it lies.
TEST_F(FwProfile, ProfileFileOfAnotherPathIsNoProfileOfTheChip) {
    // The profile file is placed at other/card_profile.json instead of the chip's own member.
    const std::string pkg = package({"--profile", k_only_a, "--profile-member", "other/card_profile.json"});
    firmware_update_req_s req;
    req.image_path = pkg;
    std::string device = "-", memory = "-";
    auto got = session([&] { return get_card_profile(ses, &req, device, memory); });
    // With no profile requested, the package counts as having no profiles, so device stays "-".
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK);
    EXPECT_EQ(device, "-");
    // Asking for A makes the extraction find the file at its other path, and A's device config is
    // returned.
    req.profile_name = "A";
    got = session([&] { return get_card_profile(ses, &req, device, memory); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK) << join(got.trace);
    EXPECT_EQ(device, "device_config_a.dtb");
}

// Keys are jq-style paths. A null value, an empty string and a missing key all return
// ENTRY_NOT_FOUND, yet the text is still stored ("null" or ""). An object comes back compact, with
// no spaces.
TEST_F(FwProfile, JsonValueGet) {
    const std::string file = k_root + "/v.json";
    write(file, R"({"a": "x", "n": null, "e": "", "o": {"k": 1}})");
    struct {
        std::string key;
        sdk::sdk_ret_t rc;
        std::string value;
    } cases[] = {
        {".a", sdk::SDK_RET_OK, "x"},
        {".o", sdk::SDK_RET_OK, R"({"k":1})"},
        {".n", sdk::SDK_RET_ENTRY_NOT_FOUND, "null"},
        {".e", sdk::SDK_RET_ENTRY_NOT_FOUND, ""},
        {".missing", sdk::SDK_RET_ENTRY_NOT_FOUND, "null"},
        {".a.b", sdk::SDK_RET_ERR, ""},  // the processor refuses: a string has no members
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(json_value_get(c.key, file, value), c.rc) << c.key;
        // When the processor refuses the path, the value is not checked.
        if (c.rc != sdk::SDK_RET_ERR) { EXPECT_EQ(value, c.value) << c.key; }
    }
    // The "u" sentinel shows that a file that cannot be opened leaves the output as it was.
    std::string untouched = "u";
    EXPECT_EQ(json_value_get(".a", k_root + "/none.json", untouched), sdk::SDK_RET_FILE_OPEN_ERR);
    EXPECT_EQ(untouched, "u");
}

// Whether a path exists and its modification time. The time stays zero when stat fails.
struct stat_s {
    bool present = false;
    timespec mtime{};
};

stat_s stat_of(const std::string& path) {
    struct stat st;
    stat_s s;
    if (stat(path.c_str(), &st) == 0) {
        s.present = true;
        s.mtime = st.st_mtim;
    }
    return s;
}

// Sets both access and modification time to the fixed second 946684800. A later rewrite then shows
// up as a different mtime.
void age(const std::string& path) {
    const timespec old[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
}

// card.conf is written pretty-printed with four-space indent. The package's profile file is copied
// byte for byte, and no .tmp file is left behind.
TEST_F(FwProfile, ActivateWithPackage) {
    const std::string pkg = package({"--profile", k_two_profiles});
    const std::string conf = folder + "card.conf", stored = folder + "card_profile.json";
    fwupdate_activate_profile_req_s req{pkg, "B"};
    fwupdate_activate_profile_rsp_s rsp;
    auto got = session([&] { return fwupdate_activate_profile(ses, &req, &rsp); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK) << join(got.trace);
    EXPECT_EQ(slurp(conf), "{\n    \"card-profile\": \"B\"\n}\n");
    EXPECT_EQ(slurp(stored), k_two_profiles);
    EXPECT_FALSE(exists(conf + ".tmp") || exists(stored + ".tmp"));

    // Again: card.conf already names B and stays as it is; the profile file
    // is still replaced.
    age(conf);
    write(stored, "old");
    got = session([&] { return fwupdate_activate_profile(ses, &req, &rsp); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK);
    // The unchanged mtime proves card.conf was not rewritten when it already names B.
    EXPECT_EQ(stat_of(conf).mtime.tv_sec, 946684800);
    EXPECT_EQ(slurp(stored), k_two_profiles);

    // A card.conf without the member names "default".
    write(conf, "{}");
    age(conf);
    req.profile_name = "default";
    got = session([&] { return fwupdate_activate_profile(ses, &req, &rsp); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK);
    EXPECT_EQ(slurp(conf), "{}");

    // A profile name is JSON text in card.conf, whatever it holds.
    req.profile_name = "q\"\\";
    got = session([&] { return fwupdate_activate_profile(ses, &req, &rsp); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK);
    std::string back;
    EXPECT_EQ(json_value_get(".\"card-profile\"", conf, back), sdk::SDK_RET_OK);
    EXPECT_EQ(back, "q\"\\");
}

// Activating default removes card.conf. Any other profile fails unless a profile file is already
// stored, and a failure leaves card.conf as it was.
TEST_F(FwProfile, ActivateWithoutProfileFile) {
    const std::string conf = folder + "card.conf", stored = folder + "card_profile.json";
    fwupdate_activate_profile_rsp_s rsp;
    struct {
        const char* what;
        bool stored_file;
        std::vector<std::string> pkg;  // empty: no package
        std::string profile;
        sdk::sdk_ret_t rc;
        std::string trace;
        std::string conf_after;  // "" when removed
    } cases[] = {
        {"default, nothing stored", false, {}, "default", sdk::SDK_RET_OK, "4 Cleaned up card profile config data",
         ""},
        {"default, package without profiles", false, {"--no-profile"}, "default", sdk::SDK_RET_OK,
         "4 Cleaned up card profile config data", ""},
        {"B, nothing stored", false, {}, "B", sdk::SDK_RET_INVALID_ARG, "1 Failed to find card_profile.json, err : 255",
         "{\"card-profile\": \"A\"}"},
        {"B, package without profiles", false, {"--no-profile"}, "B", sdk::SDK_RET_INVALID_ARG,
         "1 Failed to find card_profile.json, err : 255", "{\"card-profile\": \"A\"}"},
        {"B, stored profile file", true, {}, "B", sdk::SDK_RET_OK, "", "{\n    \"card-profile\": \"B\"\n}\n"},
    };
    for (const auto& c : cases) {
        // The fixture's set-up runs again for each row before the row's own files are written.
        SetUp();
        ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
        write(conf, "{\"card-profile\": \"A\"}");
        if (c.stored_file) write(stored, "whatever");
        // An empty argument list gives an empty image path, meaning no package.
        fwupdate_activate_profile_req_s req{c.pkg.empty() ? "" : package(c.pkg), c.profile};
        auto got = session([&] { return fwupdate_activate_profile(ses, &req, &rsp); });
        EXPECT_EQ(got.rc, c.rc) << c.what << "\n" << join(got.trace);
        if (!c.trace.empty()) { EXPECT_TRUE(has(got.trace, c.trace)) << c.what << "\n" << join(got.trace); }
        // An absent card.conf reads as "", matching the rows that expect it removed.
        EXPECT_EQ(exists(conf) ? slurp(conf) : "", c.conf_after) << c.what;
        // The stored profile file is never consulted, only kept.
        EXPECT_EQ(exists(stored), c.stored_file) << c.what;
    }
}

// The profile file goes in place first: a card.conf that cannot be replaced
// leaves the new profile file stored and card.conf as it was.
TEST_F(FwProfile, ActivateStoresProfileFileBeforeCardConf) {
    const std::string pkg = package({"--profile", k_two_profiles});
    // A directory with a child inside is placed at card.conf's path, so renaming card.conf.tmp
    // onto it fails with "Is a directory".
    ASSERT_EQ(system(("mkdir -p " + folder + "card.conf/x").c_str()), 0);
    fwupdate_activate_profile_req_s req{pkg, "A"};
    fwupdate_activate_profile_rsp_s rsp;
    auto got = session([&] { return fwupdate_activate_profile(ses, &req, &rsp); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_ERR);
    EXPECT_TRUE(has(got.trace, "1 Failed to rename " + folder + "card.conf.tmp to " + folder +
                                   "card.conf, err : Is a directory"))
        << join(got.trace);
    // The profile file is already stored despite the failed rename, which proves it is written
    // before card.conf.
    EXPECT_EQ(slurp(folder + "card_profile.json"), k_two_profiles);
}

}  // namespace
