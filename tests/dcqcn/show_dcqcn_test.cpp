// show dcqcn: the target resolution, the host driver's profile files (mode 1)
// and the card's profiles (mode 2), a mode that names no back end, and a
// configuration-preference reply cut short.
#include <cstdlib>

#include "cardmsg/jvx_card_svc_msg.h"
#include "tests/dcqcn/dcqcn_test_util.h"

namespace {

using namespace dcqcntest;

// Adds the expected text pieces of show dcqcn's plain output to the sandboxed sysfs trees and
// emulated cards that DcqcnCmd sets up.
class ShowDcqcn : public DcqcnCmd {
  protected:
    // Header the command prints for each card: "NIC : ", the UUID, the BDF in parentheses, a rule
    // of 90 dashes and a blank line. Tests join these to match the whole output exactly.
    std::string card_line(int i) const {
        return "NIC : " + uuid(i) + " (" + cards[i].bdf + ")\n" + std::string(90, '-') + "\n\n";
    }
    // The rule of 90 stars and a blank line that closes a card's block. An expected string without
    // it shows that the block stopped early, as in the host-file error cases.
    static std::string stars() { return std::string(90, '*') + "\n\n"; }
};

// Mode 1 reads the host driver's files. Profile 1 holds ai_rate 0 and hai_rate 7. Profile 2 holds
// a DSCP ending in a newline, an 802.1p priority and an unparsable min_rate.
TEST_F(ShowDcqcn, HostFilesShowAllActiveAndJson) {
    set(0, "config_preference", "1");
    set(1, "config_preference", "1");
    // The LIF UUID that the inventory reports for rocep0 is what the head line must show.
    const std::string lif = roce(0, "enpA0", "rocep0");
    host_profile("rocep0", "1", {{"ai_rate", "0"}, {"hai_rate", "7"}});
    host_profile("rocep0", "2", {{"cnp_dscp", "48\n"}, {"icnp_802p_prio", "3"}, {"min_rate", "junk"}});
    // The first line's last number, 2, makes profile 2 the Enabled one and profile 1 Disabled. The
    // expectations take no account of the "other" line.
    put("/sys/class/infiniband/rocep0/dcqcn/match_rules", "gid 1 2\nother\n");

    auto r = tarvok({"show", "dcqcn", "-r", "rocep0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Profile 1's text block has no AI-rate line even though ai_rate holds 0. The JSON check below
    // still reports that field as "0".
    const std::string p1 = prof("DCQCN profile id", "1") + prof("Status", "Disabled") +
                           prof("Rate increase in HAI phase", "7") + "\n";
    // Profile 2's block shows 48 with its newline dropped. It has no line for icnp_802p_prio and
    // none for the "junk" min_rate.
    const std::string p2 =
        prof("DCQCN profile id", "2") + prof("Status", "Enabled") + prof("DSCP value used for CNP", "48") + "\n";
    // Profiles come in the order the directory lists them.
    std::vector<std::string> order;
    // directory_iterator gives no fixed order, so the test reads the same listing to learn the
    // order the command prints in.
    for (const auto& e : fs::directory_iterator("/sys/class/infiniband/rocep0/dcqcn/profiles"))
        order.push_back(e.path().filename());
    const std::string both = order.front() == "1" ? p1 + p2 : p2 + p1;
    // The full text form is a blank line, the card header, the LIF/device head, each profile's
    // block ending in a blank line, and then the star rule.
    EXPECT_EQ(r.out, "\n" + card_line(0) + head(lif, "rocep0") + both + stars());
    // kv pads the label to width 42, so " : " always starts at offset 42 of each head line.
    EXPECT_EQ(head(lif, "rocep0").find(" : "), 42u);

    // With -a only the active profile is shown, which is profile 2 by match_rules.
    r = tarvok({"show", "dcqcn", "-r", "rocep0", "-a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + card_line(0) + head(lif, "rocep0") + p2 + stars());

    // The JSON nests arrays as nic, then roce_device, then dcqcn_profile. In a ptree an array
    // element is a child with an empty key, so front().second takes the first element.
    r = tarvok({"show", "dcqcn", "-r", "rocep0", "-j", "-i", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const ptree doc = json(r.out);
    const ptree& card = doc.get_child("nic").front().second;
    EXPECT_EQ(card.get<std::string>("id"), uuid(0));
    const ptree& dev = card.get_child("roce_device").front().second;
    EXPECT_EQ(dev.get<std::string>("lif"), lif);
    EXPECT_EQ(dev.get<std::string>("name"), "rocep0");
    const ptree& p = dev.get_child("dcqcn_profile").front().second;
    EXPECT_EQ(p.get<std::string>("id"), "1");
    // JSON gives the status in lower case, while the text form capitalises it.
    EXPECT_EQ(p.get<std::string>("status"), "disabled");
    EXPECT_EQ(p.get<std::string>("rate_increase_in_ai_phase"), "0");
    EXPECT_EQ(p.get<std::string>("rate_increase_in_hai_phase"), "7");
}

TEST_F(ShowDcqcn, HostFilesMissingPiecesFailOrSayNoActive) {
    set(0, "config_preference", "1");
    const std::string lif = roce(0, "enpA0", "rocep0");
    // No profiles directory: nothing to list.
    auto r = tarvok({"show", "dcqcn", "-r", "rocep0"});
    // A host-mode failure prints only the blank lines and the card header, with no head and no
    // star rule, and exits 255 with the card's prefix on stderr.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - No DCQCN profiles found\n");
    EXPECT_EQ(r.out, "\n\n" + card_line(0));

    host_profile("rocep0", "1", {{"ai_rate", "5"}});
    // A plain file named 3 and an empty directory named tmp sit among the profiles. The lookup
    // still fails only on the missing id 7, and the listing further down shows neither of them.
    put("/sys/class/infiniband/rocep0/dcqcn/profiles/3", "a plain file is no profile");
    fs::create_directories("/sys/class/infiniband/rocep0/dcqcn/profiles/tmp");
    r = tarvok({"show", "dcqcn", "-r", "rocep0", "-i", "7"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - DCQCN profile id 7 not found\n");

    // No match_rules: no profile is active.
    r = tarvok({"show", "dcqcn", "-r", "rocep0", "-a"});
    // Without match_rules, -a prints a not-found line in place of the head and profiles, and still
    // exits 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + card_line(0) + "Active profile not found for ROCE device rocep0\n" + stars());
    // Without -a every profile is listed. Only directory 1 counts, and it shows as Disabled
    // because no rule is active.
    r = tarvok({"show", "dcqcn", "-r", "rocep0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + card_line(0) + head(lif, "rocep0") + prof("DCQCN profile id", "1") +
                         prof("Status", "Disabled") + prof("Rate increase in AI phase", "5") + "\n" + stars());
}

// Card 1 uses mode 2, so its profiles come from the emulated card over messages rather than from
// files. Card 0 stays in mode 1.
TEST_F(ShowDcqcn, CardProfiles) {
    set(1, "config_preference", "2");
    set(0, "config_preference", "1");
    const std::string lif = roce(1, "enpB0", "rocep1");

    // In the card back end an unknown id still prints the star rule after the card header. The
    // host back end stops after the header.
    auto r = tarvok({"show", "dcqcn", "-r", "rocep1", "-i", "9"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - DCQCN profile id 9 not found\n");
    EXPECT_EQ(r.out, "\n\n" + card_line(1) + stars());

    // A given --profile-id leaves DCQCN_PROFILE_ID unread.
    r = tarvok({"show", "dcqcn", "-r", "rocep1", "-i", "1"}, {"DCQCN_PROFILE_ID=abc"});
    ASSERT_EQ(r.status, 0) << r.err;
    // In text form the card's profile 1 shows clamp target rate as 1 and has no queue-pair rate
    // line. The JSON below reports that rate as "0".
    EXPECT_NE(r.out.find(prof("Clamp target rate", "1")), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Queue-pair rate"), std::string::npos) << r.out;
    // The head is followed directly by the profile's id and its Enabled status, with no other line
    // between them.
    EXPECT_NE(r.out.find(head(lif, "rocep1") + prof("DCQCN profile id", "1") + prof("Status", "Enabled")),
              std::string::npos)
        << r.out;

    r = tarvok({"show", "dcqcn", "-r", "rocep1", "-i", "1", "-j"});
    ASSERT_EQ(r.status, 0) << r.err;
    const ptree p = json(r.out).get_child("nic").front().second.get_child("roce_device").front().second
                        .get_child("dcqcn_profile").front().second;
    // The same clamp setting that the text form shows as 1 reads "true" in JSON.
    EXPECT_EQ(p.get<std::string>("clamp_target_rate"), "true");
    EXPECT_EQ(p.get<std::string>("queue_pair_rate"), "0");
    EXPECT_EQ(p.get<std::string>("status"), "enabled");

    // The card's profile 5 is reported Disabled.
    r = tarvok({"show", "dcqcn", "-r", "rocep1", "-i", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(prof("Status", "Disabled")), std::string::npos) << r.out;
}

// The profile shown is the one --profile-id names, else DCQCN_PROFILE_ID's;
// all ones in the variable (or "-1", which "%u" wraps to it) names none, and
// every profile is shown.
TEST_F(ShowDcqcn, ProfileNamedByFlagOrEnvironment) {
    set(1, "config_preference", "2");
    set(0, "config_preference", "1");
    // The LIF is on the mode-2 card, so each case lists the card's profiles. With no id named they
    // are 1 through 8 in that order.
    roce(1, "enpB0", "rocep1");
    const std::string all = "1 2 3 4 5 6 7 8";
    const struct {
        const char* name;
        std::vector<std::string> flags;
        std::vector<std::string> env;
        std::string ids;
    } cases[] = {
        {"none", {}, {}, all},
        {"flag", {"-i", "2"}, {}, "2"},
        {"environment", {}, {"DCQCN_PROFILE_ID=3"}, "3"},
        {"flag over environment", {"-i", "2"}, {"DCQCN_PROFILE_ID=3"}, "2"},
        {"environment all ones", {}, {"DCQCN_PROFILE_ID=4294967295"}, all},
        {"environment wrapped", {}, {"DCQCN_PROFILE_ID=-1"}, all},
    };
    // Each case appends its flags after -j, runs with its environment, and joins the JSON profile
    // ids with spaces in the order they come.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"show", "dcqcn", "-r", "rocep1", "-j"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const auto r = tarvok(args, c.env);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const ptree doc = json(r.out);
        std::string ids;
        for (const auto& p : doc.get_child("nic").front().second.get_child("roce_device").front().second
                                 .get_child("dcqcn_profile")) {
            ids += (ids.empty() ? "" : " ") + p.second.get<std::string>("id");
        }
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST_F(ShowDcqcn, EveryCardOnceAndCardsWithoutEntriesLeftOutOfJson) {
    // Card 0 reads host files but no LIF of it has a RoCE device: no entry.
    set(0, "config_preference", "1");
    set(1, "config_preference", "2");
    auto r = tarvok({"show", "dcqcn"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The output starts at offset 1 with card 0's header followed directly by card 1's. A card
    // with no entries gets only its header, and each card appears once.
    EXPECT_EQ(r.out.find(card_line(0) + card_line(1)), 1u) << r.out;
    // Card 1's RDMA LIFs have no RoCE device, yet they are listed with "-" in the device column.
    EXPECT_NE(r.out.find(kv(42, "ROCE device", "-")), std::string::npos) << r.out;

    r = tarvok({"show", "dcqcn", "-j", "-a"});
    ASSERT_EQ(r.status, 0) << r.err;
    const ptree nic = json(r.out).get_child("nic");
    // JSON leaves card 0 out entirely, since it has no entry. With -a each of card 1's entries
    // carries only profile 1.
    ASSERT_EQ(nic.size(), 1u);
    EXPECT_EQ(nic.front().second.get<std::string>("id"), uuid(1));
    for (const auto& dev : nic.front().second.get_child("roce_device")) {
        EXPECT_EQ(dev.second.get<std::string>("name"), "-");
        for (const auto& p : dev.second.get_child("dcqcn_profile")) EXPECT_EQ(p.second.get<std::string>("id"), "1");
    }
}

TEST_F(ShowDcqcn, CardBackEndNeedsTheDevicesLif) {
    // The device comes from the environment, the card from --card: the
    // device's LIF is not known, and the card keeps profiles by LIF.
    set(0, "config_preference", "2");
    // A dcqcn tree exists for rocep0, but no inventory link joins it to a LIF.
    fs::create_directories("/sys/class/infiniband/rocep0/dcqcn");
    auto r = tarvok({"show", "dcqcn", "-c", uuid(0)}, {"ROCE_DEVICE=rocep0"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Lif associated with specified ROCE device is not found\n");
    // The error comes after the card header, with no star rule.
    EXPECT_EQ(r.out, "\n\n" + card_line(0));
}

// A mode outside 1 and 2 exits with status 1, not 255. The expected error text has no trailing
// newline.
TEST_F(ShowDcqcn, InvalidModeAndShortReply) {
    set(0, "config_preference", "3");
    set(1, "config_preference", "3");
    auto r = tarvok({"show", "dcqcn", "-c", uuid(0)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Invalid config preference mode 3");

    set(0, "config_preference", "1");
    // The "short 1" fault trims the reply by one byte, so the command sees 4 bytes where it
    // expects 5.
    emu::ctl({"fault", "add", "0", std::to_string(k_card_config_preference_get_msg.endpoint),
              std::to_string(k_card_config_preference_get_msg.opcode), "short", "1"});
    r = tarvok({"show", "dcqcn", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - CARD_CONFIG_PREFERNCE_GET IPC response size 4 doesn't match expected size 5\n");

    // Status 11 is the card's other success: its mode is used.
    emu::ctl(std::vector<std::string>{"fault", "clear"});
    // The short-reply fault was cleared just above, so only this status fault applies.
    emu::ctl({"fault", "add", "0", std::to_string(k_card_config_preference_get_msg.endpoint),
              std::to_string(k_card_config_preference_get_msg.opcode), "status", "11"});
    set(0, "config_preference", "0");
    r = tarvok({"show", "dcqcn", "-c", uuid(0)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Invalid config preference mode 0");
}

// Every case here fails with status 255, an unprefixed error and empty stdout, before any card is
// asked.
TEST_F(ShowDcqcn, RefusedBeforeAnyWorker) {
    set(0, "config_preference", "1");
    roce(0, "enpA0", "rocep0");
    // stray0 has a dcqcn directory, but no card's inventory links to it.
    fs::create_directories("/sys/class/infiniband/stray0/dcqcn");
    struct case_s {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string err;
    } cases[] = {
        {"device and card", {"-r", "rocep0", "-c", uuid(0)}, {},
         "ERROR - cannot specify ROCE device with card UUID(s) or PCIe BDF(s)\n"},
        {"device name climbs out", {}, {"ROCE_DEVICE=../../etc"}, "ERROR - ROCE device ../../etc not found\n"},
        {"device name is a dot", {"-r", "."}, {}, "ERROR - ROCE device . not found\n"},
        {"no such device", {"-r", "rocep9"}, {}, "ERROR - ROCE device rocep9 not found\n"},
        {"profile id no number", {}, {"DCQCN_PROFILE_ID=abc"},
         "ERROR - unable to read dcqcn profile id from 'abc' environment variable\n"},
        {"device of no card", {"-r", "stray0"}, {}, "ERROR - Lif associated with specified ROCE device is not found\n"},
    };
    for (const case_s& c : cases) {
        std::vector<std::string> args = {"show", "dcqcn"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tarvok(args, c.env);
        EXPECT_EQ(r.status, 255) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
    // Across all the cases card 0 never received a configuration-preference request.
    EXPECT_TRUE(sent(0, k_card_config_preference_get_msg.endpoint, k_card_config_preference_get_msg.opcode).empty());
}

}  // namespace

TEST_F(ShowDcqcn, NoAddressLookupOfTheHostInterfaces) {
    // The views need a LIF's RoCE devices, not its interface's addresses:
    // those cost two `ip` runs a LIF on every card, in the inventory and
    // again in each worker. A stand-in `ip` first on PATH logs every run.
    set(0, "config_preference", "2");
    set(1, "config_preference", "1");
    roce(0, "enpA0", "rocep0");
    roce(1, "enpB0", "rocep1");
    host_profile("rocep1", "1", {{"ai_rate", "5"}});
    // The script directory and its log live outside the sysfs tree, so the directory is registered
    // in extra for TearDown to remove.
    const std::string dir = "/tmp/dcqcn_ip_stub", log = dir + "/runs";
    fs::create_directories(dir);
    extra.push_back(dir);
    // When PATH is unset a standard search path is used, both for the script's inner call and for
    // the test's environment.
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/sbin:/usr/bin:/sbin:/bin";
    // The script appends its arguments to the log and then runs ip under the saved PATH. That path
    // lacks the script's directory, so the script does not call itself.
    put(dir + "/ip", "#!/bin/sh\necho \"$*\" >> " + log + "\nPATH='" + path + "' exec ip \"$@\"\n");
    // owner_all makes the script executable.
    fs::permissions(dir + "/ip", fs::perms::owner_all);
    const std::vector<std::string> env = {"PATH=" + dir + ":" + path};

    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"every device", {"show", "dcqcn"}},
        {"every device, JSON", {"show", "dcqcn", "-j"}},
        {"a named device", {"show", "dcqcn", "-r", "rocep0"}},
        {"named cards", {"show", "dcqcn", "-c", uuid(0) + "," + uuid(1)}},
    };
    // The log is removed first, then each view runs once normally and once with the script first
    // on PATH. Matching stdout and a log that was never created show that ip was never run.
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(log, ec);
        const auto plain = tarvok(c.args);
        const auto stubbed = tarvok(c.args, env);
        EXPECT_EQ(stubbed.status, 0) << c.what << ": " << stubbed.err;
        EXPECT_EQ(stubbed.out, plain.out) << c.what;
        EXPECT_EQ(slurp(log), "<none>") << c.what;
    }
    // The stand-in is the one the inventory runs where it shows addresses.
    const auto r = tarvok({"show", "card", "device"}, env);
    // show card device does run ip for addresses, so this proves the script is found on PATH and
    // would log.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(log).find("addr show dev enpA0"), std::string::npos) << slurp(log);
}
