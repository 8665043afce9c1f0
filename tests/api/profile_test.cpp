// Card profiles: the profile file reader, and the profiles of a package
// (written by mkfwpkg) or of an emulated card's stored files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "api/jvx_common.h"
#include "api/jvx_profile.h"
#include "api/jvx_state.h"
#include "cardmsg/jvx_port_msg.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace {

// "name:port=mode,port=mode" per profile, for comparing whole lists.
std::string summary(const std::vector<jvx_card_profile_s>& profiles) {
    // For example: "perf:1=3,2=2 default:". A profile without ports still ends in its colon, and
    // profiles are joined by single spaces.
    std::string s;
    for (const auto& p : profiles) {
        if (!s.empty()) s += " ";
        s += p.name + ":";
        for (size_t i = 0; i < p.ports.size(); i++) {
            if (i) s += ",";
            s += std::to_string(p.ports[i].port) + "=" + std::to_string(p.ports[i].breakout_mode);
        }
    }
    return s;
}

// port_json is pasted in raw, so a case can pass a bare number or a quoted string.
std::string one_port(const std::string& port_json, const std::string& mode = "2x200g") {
    return R"({"profile": [{"name": "p", "port": [{"port": )" + port_json + R"(, "breakout_mode": ")" + mode +
           R"("}]}]})";
}

TEST(ProfileJson, PortsModesAndFilter) {
    // Port strings are read with base detection: "0x10" and "0X10" give 16, "010" is octal 8, and
    // "12abc" keeps the leading 12. "abc", "0" and a missing port are rejected. Mode names ignore
    // case: "2X400G-4" is 3 and "2x400G" is 0. The filter matches names exactly, including case,
    // and duplicate names are all kept.
    struct {
        std::string json, filter;
        jvx_status_e status;
        std::string want;
    } cases[] = {
        {one_port(R"("0x10")"), "", JVX_STATUS_OK, "p:16=1"},
        {one_port(R"("0X10")"), "", JVX_STATUS_OK, "p:16=1"},
        {one_port(R"("010")"), "", JVX_STATUS_OK, "p:8=1"},
        {one_port(R"("12abc")"), "", JVX_STATUS_OK, "p:12=1"},
        {one_port("7"), "", JVX_STATUS_OK, "p:7=1"},
        {one_port(R"("abc")"), "", JVX_STATUS_INVALID_INPUT, ""},
        {one_port(R"("0")"), "", JVX_STATUS_INVALID_INPUT, ""},
        {R"({"profile": [{"name": "p", "port": [{"breakout_mode": "2x200g"}]}]})", "", JVX_STATUS_INVALID_INPUT, ""},
        {one_port("1", "2X400G-4"), "", JVX_STATUS_OK, "p:1=3"},
        {one_port("1", "2x400G"), "", JVX_STATUS_OK, "p:1=0"},
        {one_port("1", "4x100g-1"), "", JVX_STATUS_OK, "p:1=10"},
        {R"({"profile": [{"name": "default"}, {"name": "perf", "port": [{"port": 2, "breakout_mode": "4x100g"}]}]})",
         "perf", JVX_STATUS_OK, "perf:2=2"},
        {R"({"profile": [{"name": "default"}, {"name": "perf"}, {"name": "perf"}]})", "", JVX_STATUS_OK,
         "default: perf: perf:"},
        {R"({"profile": [{"name": "Perf"}]})", "perf", JVX_STATUS_OK, ""},
        // Members with keys of their own are no elements of the arrays.
        {R"({"profile": {"a": {"name": "x"}}})", "", JVX_STATUS_OK, ""},
        {R"({"profile": [{"name": "p", "port": {"x": {"port": 0, "breakout_mode": "2x200g"}}}]})", "",
         JVX_STATUS_OK, "p:"},
        // The profile with the bad port is not appended; those before it stay.
        {R"({"profile": [{"name": "a"}, {"name": "b", "port": [{"port": 1, "breakout_mode": "2x200g"},
             {"port": "abc", "breakout_mode": "2x200g"}]}, {"name": "c"}]})",
         "", JVX_STATUS_INVALID_INPUT, "a:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json + " / " + c.filter);
        // Fresh per case, because the parser appends to what it is given.
        std::vector<jvx_card_profile_s> got;
        EXPECT_EQ(jvx_parse_card_profile_json(c.json, c.filter, got), c.status);
        EXPECT_EQ(summary(got), c.want);
    }

    // Appended, never cleared; the texts come across.
    std::vector<jvx_card_profile_s> got(1);
    ASSERT_EQ(jvx_parse_card_profile_json(
                  R"({"profile": [{"name": "n", "description": "d", "device_config": "dc", "other": 1}]})", "", got),
              JVX_STATUS_OK);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].description, "d");
    EXPECT_EQ(got[1].device_config, "dc");
}

TEST(ProfileJson, MalformedDocumentsThrow) {
    // These inputs throw ptree_error rather than returning a status: a truncated document, a wrong
    // top-level key, a port without breakout_mode, and 3000 nested brackets. A missing port
    // returns JVX_STATUS_INVALID_INPUT, but a missing breakout_mode throws.
    for (const std::string& json : {
             std::string("{\"profile\": ["),
             std::string("{\"profiles\": []}"),
             std::string(R"({"profile": [{"name": "p", "port": [{"port": 1}]}]})"),
             std::string(3000, '['),
         }) {
        SCOPED_TRACE(json.substr(0, 60));
        std::vector<jvx_card_profile_s> got;
        EXPECT_THROW(jvx_parse_card_profile_json(json, "", got), boost::property_tree::ptree_error);
    }
}

// Scratch directory for staged packages. SetUp recreates it for each test.
const std::string k_dir = "/tmp/profile_test";

class ProfileGet : public testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_FALSE(cards.empty());
        bdf = cards[0].bdf;
        // The card's stored files live in a directory named by its BDF under jvx_conf_dir(). SetUp
        // empties it so files from an earlier test never reach this one.
        card_dir = jvx_conf_dir() + "/" + bdf + "/";
        ASSERT_EQ(system(("rm -rf " + k_dir + " '" + card_dir + "' && mkdir -p " + k_dir + " '" + card_dir + "'")
                             .c_str()),
                  0);
    }

    // A package holding the profile file, somewhere below its top ("none": no
    // profile file at all).
    std::string package(const std::string& card_profile, const std::string& name) {
        // Stages fw/MANIFEST and puts the profile file two levels down, in fw/ostrel, so the
        // reader has to search the archive rather than read its top.
        const std::string stage = k_dir + "/stage-" + name;
        EXPECT_EQ(system(("mkdir -p " + stage + "/fw/ostrel && echo x > " + stage + "/fw/MANIFEST").c_str()), 0);
        if (card_profile != "none") std::ofstream(stage + "/fw/ostrel/card_profile.json") << card_profile;
        const std::string path = k_dir + "/" + name;
        // tar's -a picks the compression from the archive's suffix: "p.tar.gz" is gzipped and
        // "bad.tar" is not.
        auto r = testsupport::run({"tar", "-caf", path, "-C", stage, "fw"});
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }

    // Writes a stored file straight into the card's configuration directory, replacing any earlier
    // text.
    void card_file(const std::string& name, const std::string& text) {
        std::ofstream(card_dir + name) << text;
    }

    std::vector<emu::card_info> cards;
    std::string bdf, card_dir;
};

TEST_F(ProfileGet, PackageProfilesInFileOrder) {
    const std::string pkg = package(
        R"({"profile": [{"name": "perf", "description": "fast", "port": [{"port": 1, "breakout_mode": "2x400g-4"},
           {"port": 2, "breakout_mode": "4x100g"}]}, {"name": "default"}]})",
        "p.tar.gz");
    // Package mode does not look at the handle; tar finds the compression.
    jvx_card_profile_get_req_s req{{"", ""}, pkg, true};
    jvx_card_profile_get_rsp_s rsp;
    ASSERT_EQ(jvx_card_profile_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    EXPECT_EQ(summary(rsp.profiles), "perf:1=3,2=2 default:");
    EXPECT_EQ(rsp.profiles[0].description, "fast");

    // A firmware package as the package tools write it.
    const std::string fw = k_dir + "/fw.tar";
    // mkfwpkg is the built packaging tool. It writes fw.tar with the given profile JSON, whose
    // order must survive into the response.
    auto made = testsupport::run({testsupport::built("mkfwpkg"), fw, "--profile",
                                  R"({"profile": [{"name": "b", "port": [{"port": 2, "breakout_mode": "8x100g-1"}]},)"
                                  R"( {"name": "a"}, {"name": "default"}]})"});
    ASSERT_EQ(made.status, 0) << made.err;
    req.image = fw;
    // Reset so that the summary covers only this call's profiles.
    rsp = {};
    ASSERT_EQ(jvx_card_profile_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    EXPECT_EQ(summary(rsp.profiles), "b:2=5 a: default:");

    // A document that does not parse and a bad port give the same parse message. A package without
    // the profile file and a missing package give different JVX_STATUS_NOT_FOUND messages. The
    // error is found by substring, so its prefix does not matter.
    struct {
        std::string image;
        jvx_status_e status;
        std::string error;
    } cases[] = {
        {package("{\"profile\": [", "bad.tar"), JVX_STATUS_INVALID_INPUT,
         "ERROR - Failed to parse card profiles from card_profile.json in firmware package " + k_dir + "/bad.tar"},
        {package(one_port("\"abc\""), "port.tar"), JVX_STATUS_INVALID_INPUT,
         "ERROR - Failed to parse card profiles from card_profile.json in firmware package " + k_dir + "/port.tar"},
        {package("none", "none.tar"), JVX_STATUS_NOT_FOUND,
         "ERROR - card_profile.json file not found in firmware package " + k_dir + "/none.tar"},
        {k_dir + "/missing.tar", JVX_STATUS_NOT_FOUND,
         "ERROR - Firmware package " + k_dir + "/missing.tar doesn't exist or not accessible"},
        // A name tar would take for an option is still the archive.
        {"--help", JVX_STATUS_NOT_FOUND, "ERROR - Firmware package --help doesn't exist or not accessible"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        jvx_card_profile_get_req_s r{{"", ""}, c.image, false};
        jvx_card_profile_get_rsp_s out;
        EXPECT_EQ(jvx_card_profile_get(&r, &out), c.status);
        EXPECT_NE(out.error.find(c.error + "\n"), std::string::npos) << out.error;
    }
}

TEST_F(ProfileGet, CardProfilesAndTheActiveOne) {
    // With no stored profile file the card reports one built-in "default" profile, with these
    // texts and no ports.
    jvx_card_profile_get_req_s req{{"", bdf}, "", false};
    jvx_card_profile_get_rsp_s rsp;
    ASSERT_EQ(jvx_card_profile_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    ASSERT_EQ(rsp.profiles.size(), 1u);
    EXPECT_EQ(rsp.profiles[0].name, "default");
    EXPECT_EQ(rsp.profiles[0].description, "default profile");
    EXPECT_EQ(rsp.profiles[0].device_config, "default device config");
    EXPECT_TRUE(rsp.profiles[0].ports.empty());

    card_file("card_profile.json", R"({"profile": [{"name": "default"}, {"name": "perf", "port": [{"port": 1,
        "breakout_mode": "2x200g"}]}]})");
    struct {
        const char* conf;  // nullptr: no card.conf
        bool active_only;
        std::string want;
    } cases[] = {
        {nullptr, false, "default: perf:1=1"},
        {nullptr, true, "default:"},
        {R"({"card-profile": "perf"})", true, "perf:1=1"},
        {R"({"card-profile": "perf"})", false, "default: perf:1=1"},
        {R"({"card-profile": "gone"})", true, ""},
        {R"({"other": "perf"})", true, "default:"},
        {"not json", true, "default:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.conf ? c.conf : "no card.conf") + (c.active_only ? " active" : ""));
        // Removed before each case, so rows with nullptr really see no card.conf.
        unlink((card_dir + "card.conf").c_str());
        if (c.conf) card_file("card.conf", c.conf);
        jvx_card_profile_get_req_s r{{"", bdf}, "", c.active_only};
        jvx_card_profile_get_rsp_s out;
        EXPECT_EQ(jvx_card_profile_get(&r, &out), JVX_STATUS_OK) << out.error;
        EXPECT_EQ(summary(out.profiles), c.want);
    }

    // A stored file that does not parse is the built-in profile; one with a
    // bad port number is an error.
    card_file("card_profile.json", R"({"profile": [{"name": "x", "port": [{"port": 1}]}]})");
    rsp = {};
    ASSERT_EQ(jvx_card_profile_get(&req, &rsp), JVX_STATUS_OK);
    EXPECT_EQ(summary(rsp.profiles), "default:");
    card_file("card_profile.json", one_port("\"abc\""));
    rsp = {};
    // Stored-file parse errors are reported with the card prefix, unlike the package messages
    // above.
    EXPECT_EQ(jvx_card_profile_get(&req, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_NE(rsp.error.find(") : ERROR - Failed to parse card profiles\n"), std::string::npos) << rsp.error;

    // A FIFO where the file should be does not hang the reader.
    unlink((card_dir + "card_profile.json").c_str());
    // A FIFO replaces the profile file. The read must come back without a writer and fall back to
    // "default".
    ASSERT_EQ(mkfifo((card_dir + "card_profile.json").c_str(), 0600), 0);
    rsp = {};
    ASSERT_EQ(jvx_card_profile_get(&req, &rsp), JVX_STATUS_OK);
    EXPECT_EQ(summary(rsp.profiles), "default:");

    // The bad handle is rejected before any stored file is read.
    jvx_card_profile_get_req_s bad{{"", "0000:08:00-0"}, "", false};
    rsp = {};
    EXPECT_EQ(jvx_card_profile_get(&bad, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_NE(rsp.error.find("ERROR - Invalid card handle\n"), std::string::npos) << rsp.error;
}

// The card keeps the mode each front-panel port was programmed with; the
// message's failure reads as the profile update words it.
TEST_F(ProfileGet, BreakoutModesHeldPerPort) {
    // The card holds one mode per front-panel port, listed for ports 1 to 8. Writing mode 0 sets
    // the port back, and port 9 is rejected with the held modes unchanged.
    struct {
        uint8_t port, mode;
        jvx_status_e status;
        std::string held;
    } cases[] = {
        {1, 3, JVX_STATUS_OK, "3,0,0,0,0,0,0,0"},
        {2, 10, JVX_STATUS_OK, "3,10,0,0,0,0,0,0"},
        {2, 0, JVX_STATUS_OK, "3,0,0,0,0,0,0,0"},
        {9, 1, JVX_STATUS_INVALID_INPUT, "3,0,0,0,0,0,0,0"},  // no such front-panel port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + "=" + std::to_string(c.mode));
        jvx_card_handle_s h{"", bdf};
        port_status_rsp_s rsp;
        std::string err;
        // The request struct is built inline and passed between the message and the reply buffer.
        EXPECT_EQ(jvx_card_msg(&h, k_port_breakout_mode_update_msg,
                               port_breakout_mode_update_req_s{c.port, c.mode}, &rsp, &err),
                  c.status);
        if (c.status != JVX_STATUS_OK) {
            EXPECT_NE(err.find("ERROR - Failed to update port breakout-mode, status : Invalid input\n"),
                      std::string::npos)
                << err;
        }
        EXPECT_EQ(emu::ctl("get 0 breakout_mode"), c.held + "\n");
    }
    // Card 1 was never written, so all eight of its ports still hold 0.
    EXPECT_EQ(emu::ctl("get 1 breakout_mode"), "0,0,0,0,0,0,0,0\n");
}

}  // namespace
