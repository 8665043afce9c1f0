// show card profile, and update card profile with its worker, against the
// emulator: packages written by mkfwpkg, profiles stored in a card's folder.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "api/jvx_state.h"
#include "commands/card/show_card_profile.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

const std::string k_dir = "/tmp/card_profile_test";

std::string stars() { return std::string(80, '*') + "\n\n"; }

std::string line(const char* label, const std::string& value) {
    char buf[256];
    snprintf(buf, sizeof(buf), "%-30s : %s\n", label, value.c_str());
    return buf;
}

std::string port_lines(unsigned port, const char* mode) {
    char buf[256];
    snprintf(buf, sizeof(buf), "%2s%-28s : %u\n%4s%-26s : %s\n", "", "Port", port, "", "Breakout mode", mode);
    return buf;
}

class CardProfile : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        std::string dirs = "rm -rf " + k_dir + " && mkdir -p " + k_dir;
        for (const auto& c : cards) dirs += " && rm -rf '" + card_dir(c.index) + "' && mkdir -p '" + card_dir(c.index) + "'";
        ASSERT_EQ(system(dirs.c_str()), 0);
    }
    std::string card_dir(int i) { return jvx_conf_dir() + "/" + cards[i].bdf + "/"; }
    void card_file(int i, const std::string& name, const std::string& text) {
        std::ofstream(card_dir(i) + name) << text;
    }
    std::string package() {
        const std::string path = k_dir + "/fw.tar";
        auto made = testsupport::run({testsupport::built("mkfwpkg"), path});
        EXPECT_EQ(made.status, 0) << made.err;
        return path;
    }
};

const char* k_two_profiles =
    R"({"profile": [{"name": "A", "description": "first", "device_config": "dc/a.bin"},
                    {"name": "B", "description": "second", "device_config": "dc/b.bin",
                     "port": [{"port": 1, "breakout_mode": "2x400g-4"}, {"port": 2, "breakout_mode": "4x100g-1"}]}]})";

// --- show card profile ---

TEST_F(CardProfile, ImageProfiles) {
    const std::string pkg = package();
    auto r = tarvok({"show", "card", "profile", "--image", pkg, "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\n"
              "    \"profile\": [\n"
              "        {\n"
              "            \"name\": \"default\",\n"
              "            \"description\": \"default profile\",\n"
              "            \"device_config\": \"device_config\\/0.bin\",\n"
              "            \"port\": [\n"
              "                {\n"
              "                    \"port\": \"1\",\n"
              "                    \"breakout_mode\": \"none\"\n"
              "                }\n"
              "            ]\n"
              "        }\n"
              "    ]\n"
              "}\n\n");
    EXPECT_EQ(emu::ctl("log"), "");

    // --all changes nothing for a package.
    r = tarvok({"show", "card", "profile", "--image", pkg, "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + line("Profile name", "default") + line("Description", "default profile") +
                         line("Device config", "device_config/0.bin") + "Port profile : \n" + port_lines(1, "none") +
                         stars());
}

TEST_F(CardProfile, ImageArgumentChecks) {
    const std::string pkg = package();
    struct case_s {
        std::vector<std::string> args;
        std::string err;
    };
    const case_s cases[] = {
        {{"--image", pkg, "-c", uuid(0)}, "ERROR - \"--card\" or \"--bdf\" flags are not allowed with \"--image\" flag\n"},
        {{"--image", pkg, "-b", cards[0].bdf}, "ERROR - \"--card\" or \"--bdf\" flags are not allowed with \"--image\" flag\n"},
        {{"--image", k_dir + "/none.tar"}, "ERROR - Image " + k_dir + "/none.tar doesnt exist or not accessible\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"show", "card", "profile"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// Card A keeps two profiles and is configured to run B: the active one, or
// with --all both.
TEST_F(CardProfile, CardProfiles) {
    card_file(0, "card_profile.json", k_two_profiles);
    card_file(0, "card.conf", R"({"card-profile": "B"})");
    const std::string head = line("Id", uuid(0)) + std::string(80, '-') + "\n";
    const std::string a = line("Profile name", "A") + line("Description", "first") + line("Device config", "dc/a.bin") + stars();
    const std::string b = line("Profile name", "B") + line("Description", "second") + line("Device config", "dc/b.bin") +
                          "Port profile : \n" + port_lines(1, "2x400G-4") + port_lines(2, "4x100g-1") + stars();
    auto r = tarvok({"show", "card", "profile", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head + b);
    r = tarvok({"show", "card", "profile", "-c", uuid(0), "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head + a + b);

    r = tarvok({"show", "card", "profile", "-c", uuid(0), "-a", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) + "\",\n            \"profile\": [\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"device_config\": \"dc\\/a.bin\",\n                    \"port\": \"\"\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"port\": \"2\",\n                            \"breakout_mode\": \"4x100g-1\"\n"),
              std::string::npos)
        << r.out;
}

// A card whose stored file does not parse fails alone; with JSON and every
// card failing there is no document at all.
TEST_F(CardProfile, FailedCardLeavesTheOthers) {
    card_file(1, "card_profile.json", R"({"profile": [{"name": "default", "port": [{"port": 0, "breakout_mode": "none"}]}]})");
    auto r = tarvok({"show", "card", "profile"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind(prefix(1) + "ERROR - ", 0), 0u) << r.err;
    EXPECT_EQ(r.out.rfind("\n\n" + line("Id", uuid(0)), 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(uuid(1)), std::string::npos) << r.out;

    r = tarvok({"show", "card", "profile", "-c", uuid(1), "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
}

TEST(CardProfileNames, BreakoutModes) {
    const char* want[] = {"none",     "2x200G",   "4x100G",   "2x400G-4", "4x200G-2", "8x100G-1",
                          "1x800G-4", "2x400G-2", "4x200G-1", "1x400g-4", "4x100g-1", "unknown"};
    for (uint32_t mode = 0; mode < std::size(want); mode++) EXPECT_STREQ(card_profile_breakout_name(mode), want[mode]);
    EXPECT_STREQ(card_profile_breakout_name(0xffffffff), "unknown");
}

}  // namespace
