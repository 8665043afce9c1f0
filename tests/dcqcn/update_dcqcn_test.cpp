// update dcqcn: the checks before any card is asked, the host driver's files
// (mode 1) written in order and stopped at the first that fails, the card's
// profile (mode 2) changed by a read and a write, and a mode that names no
// back end.
#include <cerrno>
#include <cstring>
#include <map>

#include "api/jvx_status.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_dcqcn_msg.h"
#include "tests/dcqcn/dcqcn_test_util.h"

namespace {

using namespace dcqcntest;

// Right-pads with blanks up to width and leaves longer strings as they are. For example,
// pad("Lif", 40) is "Lif" followed by 37 blanks.
std::string pad(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// Adds expected result tables, file-tree snapshots and card message logs for update dcqcn.
class UpdateDcqcn : public DcqcnCmd {
  protected:
    // A card's block of the result table, rows of (LIF, RoCE device, status).
    std::string block(int i, const std::vector<std::vector<std::string>>& rows = {}) const {
        // The table's rule is 110 dashes.
        const std::string rule = std::string(110, '-') + "\n";
        std::string out = "NIC : " + uuid(i) + " (" + cards[i].bdf + ")\n" + rule;
        out += pad("Lif", 40) + pad("RoCE Device", 20) + pad("Status", 15) + "\n" + rule;
        // Columns are 40, 20 and 55 wide, and the status column is padded to 55 even though its
        // heading is padded to 15.
        for (const auto& r : rows) out += pad(r[0], 40) + pad(r[1], 20) + pad(r[2], 55) + "\n";
        // A block ends in a blank line. Callers add one more "\n" when the run succeeds and "\n\n"
        // when it fails.
        return out + "\n";
    }

    // Every file of a device's DCQCN tree with its content.
    static std::map<std::string, std::string> tree(const std::string& dev) {
        // Snapshots are keyed by full path, so comparing two of them ignores listing order and
        // catches any file that was added, removed or changed. Directories are skipped.
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dcqcn_dir(dev))) {
            if (e.is_regular_file()) out[e.path().string()] = slurp(e.path().string());
        }
        return out;
    }

    // Path of a reaction-point parameter file of a profile. Its notification-point files sit under
    // roce_np instead.
    static std::string rp(const std::string& dev, const std::string& id, const std::string& file) {
        return dcqcn_dir(dev) + "/profiles/" + id + "/roce_rp/" + file;
    }

    // The DCQCN profile messages card i was sent, by name, in order.
    static std::vector<std::string> dcqcn_sent(int i) {
        const std::pair<const char*, const card_msg_s*> msgs[] = {{"SUMMARY_GET", &k_dcqcn_summary_get_msg},
                                                                  {"GET", &k_dcqcn_profile_get_msg},
                                                                  {"UPDATE", &k_dcqcn_profile_update_msg}};
        std::vector<std::string> out;
        // The emulator's log of card i is read line by line, each line checked against each tag.
        std::istringstream log(emu::ctl({"log", std::to_string(i)}));
        for (std::string line; std::getline(log, line);) {
            for (const auto& [name, msg] : msgs) {
                char tag[48];
                // The tag has blanks on both sides, so that an op of 0x1 does not match a line
                // with op=0x10.
                snprintf(tag, sizeof(tag), " ep=%u op=0x%x ", msg->endpoint, msg->opcode);
                if (line.find(tag) != std::string::npos) out.push_back(name);
            }
        }
        return out;
    }
};

// Each written value replaces the file's contents without a trailing newline, while files not
// named keep their old text.
TEST_F(UpdateDcqcn, HostFilesWrittenWithoutLineEnds) {
    set(0, "config_preference", "1");
    const std::string lif = roce(0, "enpA0", "rocep0");
    host_profile("rocep0", "1", {{"ai_rate", "1\n"}, {"clamp_tgt_rate", "1\n"}, {"hai_rate", "50\n"}});
    put(dcqcn_dir("rocep0") + "/match_rules", "gid 1 2\n");

    // "disable" for the clamp setting is written as 0.
    auto r = tarvok({"update", "dcqcn", "-r", "rocep0", "-i", "1", "--ai-rate", "5", "--clamp-target-rate", "disable"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + block(0, {{lif, "rocep0", "Successful"}}) + "\n");
    EXPECT_EQ(slurp(rp("rocep0", "1", "ai_rate")), "5");
    EXPECT_EQ(slurp(rp("rocep0", "1", "clamp_tgt_rate")), "0");
    EXPECT_EQ(slurp(rp("rocep0", "1", "hai_rate")), "50\n");
    // Enabling rewrites match_rules so that its last number is the profile id, making profile 1
    // active.
    EXPECT_EQ(slurp(dcqcn_dir("rocep0") + "/match_rules"), "gid 1 1");

    r = tarvok({"show", "dcqcn", "-r", "rocep0", "-a"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(head(lif, "rocep0") + prof("DCQCN profile id", "1") + prof("Status", "Enabled")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(prof("Rate increase in AI phase", "5")), std::string::npos) << r.out;

    // Off: match_rules alone, whatever values come along.
    r = tarvok({"update", "dcqcn", "-r", "rocep0", "-i", "1", "--disable", "--ai-rate", "7", "--cnp-dscp", "3"});
    // --disable writes a single blank to match_rules and nothing else. ai_rate stays 5 and no
    // cnp_dscp file is created.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dcqcn_dir("rocep0") + "/match_rules"), " ");
    EXPECT_EQ(slurp(rp("rocep0", "1", "ai_rate")), "5");
    EXPECT_EQ(slurp(dcqcn_dir("rocep0") + "/profiles/1/roce_np/cnp_dscp"), "<none>");

    // The id from the environment; only the values given are written, then
    // match_rules makes the profile the active one.
    put(rp("rocep0", "1", "threshold"), "5\n");
    // Starts from the current tree, so matching the whole tree later proves that only these three
    // files changed. clamp_tgt_rate goes from 0 to 1, threshold from "5\n" to 31, and match_rules
    // from a blank to "gid 1 1".
    auto expected = tree("rocep0");
    expected[rp("rocep0", "1", "clamp_tgt_rate")] = "1";
    expected[rp("rocep0", "1", "threshold")] = "31";
    expected[dcqcn_dir("rocep0") + "/match_rules"] = "gid 1 1";
    r = tarvok({"update", "dcqcn", "-r", "rocep0", "--clamp-target-rate", "enable", "--rate-increase-threshold", "31"},
               {"DCQCN_PROFILE_ID=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree("rocep0"), expected);
}

TEST_F(UpdateDcqcn, RefusedBeforeAnyCardWithOrWithoutDisable) {
    set(0, "config_preference", "1");
    roce(0, "enpA0", "rocep0");
    host_profile("rocep0", "1", {{"dce_tcp_g", "1"}, {"initial_alpha_value", "1"}, {"threshold", "1"}});
    put(dcqcn_dir("rocep0") + "/match_rules", "gid 1 1");
    const auto before = tree("rocep0");
    // The exact message the command prints when no profile id is given.
    const std::string must =
        "ERROR - must specify \"--profile-id\" or or set DCQCN_PROFILE_ID env variable to update DCQCN parameters\n";
    // With --disable and no usable id, the id is all ones. The lookup then fails on that id
    // instead of asking for one.
    const std::string no_id = "ERROR - DCQCN profile id 4294967295 not found\n";
    struct case_s {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string err;
        std::string err_disabled;  // with --disable, when it differs
    } cases[] = {
        {"alpha update G above 1023", {"-r", "rocep0", "-i", "1", "--alpha-update-g", "1024"}, {},
         "ERROR - Invalid value 1024 specified for \"--aplha-update-g\"\n", ""},
        {"initial alpha 0", {"-r", "rocep0", "-i", "1", "--initial-alpha-value", "0"}, {},
         "ERROR - Invalid value 0 specified for \"--initial-alpha-value\"\n", ""},
        {"initial alpha above 1023", {"-r", "rocep0", "-i", "1", "--initial-alpha-value", "1024"}, {},
         "ERROR - Invalid value 1024 specified for \"--initial-alpha-value\"\n", ""},
        {"threshold 0", {"-r", "rocep0", "-i", "1", "--rate-increase-threshold", "0"}, {},
         "ERROR - Invalid value 0 specified for \"--rate-increase-threshold\"\n", ""},
        {"threshold above 31", {"-r", "rocep0", "-i", "1", "--rate-increase-threshold", "32"}, {},
         "ERROR - Invalid value 32 specified for \"--rate-increase-threshold\"\n", ""},
        {"clamp text", {"-r", "rocep0", "-i", "1", "--clamp-target-rate", "on"}, {},
         "ERROR - Invalid value on specified for \"--clamp-tgt-rate\"\n", ""},
        // The profile is looked for before the values.
        {"missing profile", {"-r", "rocep0", "-i", "7", "--alpha-update-g", "2000"}, {},
         "ERROR - DCQCN profile id 7 not found\n", ""},
        {"no profile id", {"-r", "rocep0"}, {}, must, no_id},
        {"profile id -1 in the environment", {"-r", "rocep0"}, {"DCQCN_PROFILE_ID=-1"}, must, no_id},
        {"profile id no number", {"-r", "rocep0"}, {"DCQCN_PROFILE_ID=abc"},
         "ERROR - Failed to read dcqcn profile id from 'abc' environment variable\n", ""},
        {"device and card", {"-r", "rocep0", "-i", "1", "-c", uuid(0)}, {},
         "ERROR - cannot specify ROCE device with card UUID(s) or PCIe BDF(s)\n", ""},
        {"no such device", {"-i", "1"}, {"ROCE_DEVICE=rocep9"}, "ERROR - ROCE device rocep9 not found\n", ""},
    };
    // Each case runs without and with --disable, and both runs must be refused before anything is
    // written.
    for (const case_s& c : cases) {
        for (const bool disable : {false, true}) {
            std::vector<std::string> args = {"update", "dcqcn"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (disable) args.push_back("--disable");
            const auto r = tarvok(args, c.env);
            const std::string what = std::string(c.what) + (disable ? ", --disable" : "");
            EXPECT_EQ(r.status, 255) << what;
            EXPECT_EQ(r.err, disable && !c.err_disabled.empty() ? c.err_disabled : c.err) << what;
            EXPECT_EQ(r.out, "") << what;
        }
    }
    // No refused run changed any file in the tree.
    EXPECT_EQ(tree("rocep0"), before);
    // The checks ran before any card was asked its configuration preference.
    EXPECT_TRUE(sent(0, k_card_config_preference_get_msg.endpoint, k_card_config_preference_get_msg.opcode).empty());

    // The bounds themselves pass.
    const std::vector<std::vector<std::string>> bounds = {
        {"--alpha-update-g", "0"},         {"--alpha-update-g", "1023"},         {"--initial-alpha-value", "1"},
        {"--initial-alpha-value", "1023"}, {"--rate-increase-threshold", "1"}, {"--rate-increase-threshold", "31"},
    };
    // Each bound on its own is accepted: alpha update G from 0 to 1023, initial alpha from 1 to
    // 1023, and threshold from 1 to 31. The last run leaves threshold at 31.
    for (const auto& b : bounds) {
        const auto r = tarvok({"update", "dcqcn", "-r", "rocep0", "-i", "1", b[0], b[1]});
        EXPECT_EQ(r.status, 0) << b[0] << " " << b[1] << ": " << r.err;
    }
    EXPECT_EQ(slurp(rp("rocep0", "1", "threshold")), "31");
}

TEST_F(UpdateDcqcn, HostWriteStopsAtTheFirstFailingFile) {
    set(0, "config_preference", "1");
    const std::string lif = roce(0, "enpA0", "rocep0");
    host_profile("rocep0", "1", {{"ai_rate", "1"}, {"hai_rate", "2"}});
    // A directory where dce_tcp_g should be makes the alpha update G write fail with "Is a
    // directory".
    fs::create_directories(rp("rocep0", "1", "dce_tcp_g"));
    put(dcqcn_dir("rocep0") + "/match_rules", "gid 1 2");

    // The files are written in order. ai_rate takes 5, alpha update G fails, and hai_rate and
    // match_rules keep their old contents.
    auto r = tarvok({"update", "dcqcn", "-r", "rocep0", "-i", "1", "--ai-rate", "5", "--alpha-update-g", "7",
                     "--hai-rate", "9"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to set alpha update G value for rocep0, err Is a directory\n");
    // A host write failure shows "Unsuccessful ()" with nothing in the parentheses, and the
    // failing run ends with "\n\n".
    EXPECT_EQ(r.out, "\n" + block(0, {{lif, "rocep0", "Unsuccessful ()"}}) + "\n\n");
    EXPECT_EQ(slurp(rp("rocep0", "1", "ai_rate")), "5");
    EXPECT_EQ(slurp(rp("rocep0", "1", "hai_rate")), "2");
    EXPECT_EQ(slurp(dcqcn_dir("rocep0") + "/match_rules"), "gid 1 2");

    // A link in a file's place is not followed, and a file that is not there
    // is not made.
    put("/tmp/dcqcn-elsewhere", "keep");
    fs::remove(rp("rocep0", "1", "ai_rate"));
    // A link in ai_rate's place makes the write fail with ELOOP, and the link's target keeps
    // "keep".
    fs::create_symlink("/tmp/dcqcn-elsewhere", rp("rocep0", "1", "ai_rate"));
    r = tarvok({"update", "dcqcn", "-r", "rocep0", "-i", "1", "--ai-rate", "5"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to set AI rate for rocep0, err " + strerror(ELOOP) + "\n");
    EXPECT_EQ(slurp("/tmp/dcqcn-elsewhere"), "keep");
    // A missing min_rate file fails with ENOENT and is not created.
    r = tarvok({"update", "dcqcn", "-r", "rocep0", "-i", "1", "--min-rate", "5"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to set minimum rate for rocep0, err " + strerror(ENOENT) + "\n");
    EXPECT_FALSE(fs::exists(rp("rocep0", "1", "min_rate")));
    fs::remove("/tmp/dcqcn-elsewhere");

    // match_rules itself, enabling (no blank before "for ") and disabling.
    fs::remove(dcqcn_dir("rocep0") + "/match_rules");
    // A directory in match_rules' place makes both enabling and disabling fail.
    fs::create_directories(dcqcn_dir("rocep0") + "/match_rules");
    r = tarvok({"update", "dcqcn", "-r", "rocep0", "-i", "1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to enable DCQCN profile 1for rocep0, err Is a directory\n");
    r = tarvok({"update", "dcqcn", "-r", "rocep0", "-i", "1", "--disable"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to disable DCQCN for rocep0, err Is a directory\n");
}

TEST_F(UpdateDcqcn, EveryDeviceOfTheCardWhenNoneIsNamed) {
    set(0, "config_preference", "1");
    set(1, "config_preference", "1");
    const std::string lif = roce(0, "enpA0", "rocep0");
    // rocex0 is a second RoCE device on the same LIF as rocep0.
    roce_more(0, "rocex0");
    host_profile("rocep0", "2", {{"token_bucket_size", "8"}});
    // An empty match_rules is rewritten to "gid 1 2" once profile 2 is written.
    put(dcqcn_dir("rocep0") + "/match_rules", "");
    fs::create_directories(dcqcn_dir("rocex0") + "/profiles/1");

    // rocex0 has no profile 2: its row fails, rocep0 is written all the same.
    // Card 1's RDMA LIFs have no RoCE device: its head alone.
    auto r = tarvok({"update", "dcqcn", "-i", "2", "--token-bucket-size", "100"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - DCQCN profile id 2 not found\n");
    EXPECT_EQ(r.out,
              "\n" + block(0, {{lif, "rocep0", "Successful"}, {lif, "rocex0", "Unsuccessful ()"}}) + block(1) + "\n\n");
    EXPECT_EQ(slurp(rp("rocep0", "2", "token_bucket_size")), "100");
    EXPECT_EQ(slurp(dcqcn_dir("rocep0") + "/match_rules"), "gid 1 2");
    // rocex0's row failed, so no match_rules file was created for it.
    EXPECT_EQ(slurp(dcqcn_dir("rocex0") + "/match_rules"), "<none>");

    // Card 1 alone has no devices to update. The run succeeds with an empty block and a single
    // closing "\n".
    r = tarvok({"update", "dcqcn", "-i", "2", "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + block(1) + "\n");
}

TEST_F(UpdateDcqcn, CardProfileReadThenWritten) {
    set(0, "config_preference", "1");
    set(1, "config_preference", "2");
    const std::string lif = roce(1, "enpB0", "rocep1");
    fs::create_directories(dcqcn_dir("rocep1") + "/profiles/5");
    // Reads profile 5 back from the card through show dcqcn's JSON.
    auto profile5 = [&]() {
        const auto r = tarvok({"show", "dcqcn", "-r", "rocep1", "-i", "5", "-j"});
        EXPECT_EQ(r.status, 0) << r.err;
        return json(r.out).get_child("nic").front().second.get_child("roce_device").front().second
            .get_child("dcqcn_profile").front().second;
    };

    const ptree before = profile5();
    ASSERT_EQ(before.get<std::string>("status"), "disabled");
    // Clearing the emulator log lets dcqcn_sent see only this update's messages.
    emu::ctl(std::vector<std::string>{"log", "clear"});
    auto r = tarvok({"update", "dcqcn", "-r", "rocep1", "-i", "5", "--ai-rate", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + block(1, {{lif, "rocep1", "Successful"}}) + "\n");
    // The update is exactly one profile read followed by one profile write.
    EXPECT_EQ(dcqcn_sent(1), (std::vector<std::string>{"GET", "UPDATE"}));

    ptree after = profile5();
    EXPECT_EQ(after.get<std::string>("rate_increase_in_ai_phase"), "9");
    EXPECT_EQ(after.get<std::string>("status"), "enabled");
    // Once the two fields the update changed are restored, the profile equals the earlier read, so
    // no other field changed.
    after.put("rate_increase_in_ai_phase", before.get<std::string>("rate_increase_in_ai_phase"));
    after.put("status", "disabled");
    EXPECT_EQ(after, before);

    // Off, with a value along: both reach the card in the one update.
    r = tarvok({"update", "dcqcn", "-r", "rocep1", "-i", "5", "--disable", "--min-rate", "77"});
    ASSERT_EQ(r.status, 0) << r.err;
    after = profile5();
    // The one update disables the profile and sets minimum_rate to 77 together.
    EXPECT_EQ(after.get<std::string>("status"), "disabled");
    EXPECT_EQ(after.get<std::string>("minimum_rate"), "77");
}

TEST_F(UpdateDcqcn, CardProfileFailures) {
    set(1, "config_preference", "2");
    const std::string lif = roce(1, "enpB0", "rocep1");

    // The card has no profile 9: the device's row carries the status text,
    // and the card's error text stays empty.
    auto r = tarvok({"update", "dcqcn", "-c", uuid(1), "-i", "9", "--ai-rate", "1"});
    EXPECT_EQ(r.status, 255);
    // A status refusal from the card leaves stderr empty. The failure shows only in the row.
    EXPECT_EQ(r.err, "");
    // The row carries the card's status text in parentheses.
    const std::string failed = "Unsuccessful (" + std::string(jvx_status_to_str(JVX_STATUS_NOT_FOUND)) + ")";
    EXPECT_NE(r.out.find(pad(lif, 40) + pad("rocep1", 20) + pad(failed, 55) + "\n"), std::string::npos) << r.out;

    // The device from the environment and the card from --card: no LIF to
    // name to the card.
    fs::create_directories(dcqcn_dir("rocep1") + "/profiles/1");
    // Clearing the log lets the check below prove that no DCQCN message went to the card.
    emu::ctl(std::vector<std::string>{"log", "clear"});
    r = tarvok({"update", "dcqcn", "-c", uuid(1), "-i", "1"}, {"ROCE_DEVICE=rocep1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Lif associated with specified ROCE device is not found\n");
    // The card's block has no rows, and the failing run ends with "\n\n".
    EXPECT_EQ(r.out, "\n" + block(1) + "\n\n");
    EXPECT_EQ(dcqcn_sent(1), std::vector<std::string>{});
}

TEST_F(UpdateDcqcn, ModeThatNamesNoBackEnd) {
    set(0, "config_preference", "0");
    set(1, "config_preference", "1");
    // Card 0's mode 0 makes the run exit 1 with that error. Both cards' blocks are printed without
    // rows, card 1's because it has no RoCE device.
    auto r = tarvok({"update", "dcqcn", "-c", uuid(0) + "," + uuid(1), "-i", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Invalid config preference mode 0");
    EXPECT_EQ(r.out, "\n" + block(0) + block(1) + "\n\n");
}

}  // namespace
