// What the commands that take an image file hand to a tool: only a regular
// file, looked at before any tool or card reads it.
#include <sys/stat.h>

#include "tests/firmware/fw_cmd_fixture.h"

namespace {

using namespace fwcmdtest;
using testsupport::run_result;

class FwImage : public FwCmd {};

// An image that is not a regular file is refused by each command that
// hands one to a tool, at once: a FIFO nobody writes would hold `file`,
// `tar` or the host tool for ever.
TEST_F(FwImage, ImageThatIsAFifo) {
    const std::string fifo = k_dir + "/image.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const std::string dir = k_dir;
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"update", "firmware", "-i", fifo, "-b", cards[0].bdf},
         "ERROR - Image " + fifo + " does not exist or not accessible\n"},
        {{"update", "firmware", "-i", fifo, "-g", "-b", cards[0].bdf},
         "ERROR - Image " + fifo + " does not exist or not accessible\n"},
        {{"update", "firmware", "-i", dir, "-g", "-b", cards[0].bdf},
         "ERROR - Image " + dir + " does not exist or not accessible\n"},
        {{"update", "firmware", "cpld", "-i", fifo, "-c", uuid(0)},
         "ERROR - Image " + fifo + " doesnt exist or not accessible\n"},
        {{"update", "port", "transceiver", "firmware", "-i", fifo, "-p", "1", "-c", uuid(0)},
         "ERROR - Image " + fifo + " does not exist or not accessible\n"},
        {{"show", "card", "profile", "-i", fifo}, "ERROR - Image " + fifo + " doesnt exist or not accessible\n"},
        {{"update", "card", "profile", "-i", fifo, "-p", "default", "-c", uuid(0)},
         "ERROR - Image " + fifo + " doesnt exist or not accessible\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2] + " " + c.args[3]);
        // The host tool's path and the engine's: neither reaches a reader.
        for (const char* legacy : {"-FWUPDATE_LEGACY", "FWUPDATE_LEGACY=1"}) {
            std::vector<std::string> argv = {"timeout", "10", testsupport::built("tarvok")};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            const run_result r = testsupport::run(argv, {legacy});
            EXPECT_EQ(r.status, 255) << legacy;  // 124: it hung
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
        }
    }
    EXPECT_TRUE(tool_calls().empty());
    EXPECT_EQ(emu::ctl("log 0"), "") << "a card was asked";
}

}  // namespace
