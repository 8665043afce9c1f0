// The real trovek against a hostile destination and odd input: it stays
// inside its destination, follows no planted link, leaves nothing running and
// fails a task whose output was lost.
// Every run takes its lock in /tmp, so these run only inside the sandbox.
#include "tests/collector/trovek_fixture.h"

namespace {

using collector_test::exists;
using collector_test::gunzip;
using collector_test::read_file;
using collector_test::Trovek;
using collector_test::write_file;
using testsupport::run_result;

TEST_F(Trovek, StaysInsideItsDestination) {
    std::string good = cmd_file("good.json", R"({ "tasks": [ { "cmd": "true", "name": "t" } ], "cores": [], "logs": [] })");
    const std::string p = prog();
    const std::string invalid_o = p + ": option -o is invalid, quitting ...\n";
    struct row {
        const char* out_file;
        std::string err;
    };
    const row rows[] = {
        {"../victim.tar.gz", invalid_o}, {".tar.gz", invalid_o},   {"log.tar.gz", invalid_o},
        {"..", invalid_o},               {"..tar.gz", invalid_o}, {"sub/x.tar.gz", invalid_o},
        {"x.tar.gz/../../y", invalid_o}, {".", invalid_o},        {"", p + ": missing mandatory cmd line args\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.out_file);
        auto res = trovek({"-C", good, "-d", d + "/dest", "-o", r.out_file}, {"HYVO_BDF=0000:10:00.0"});
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err, r.err);
        EXPECT_TRUE(res.out.ends_with(usage())) << res.out;
        EXPECT_FALSE(exists(d + "/dest"));  // refused before anything was made
        EXPECT_FALSE(exists(d + "/victim")) << "outside the destination";
    }

    // Task and location names become file names in the working directory.
    struct named {
        const char* label;
        std::string json;
        std::string err;
    };
    const named names[] = {
        {"task up and out", R"({ "tasks": [ { "cmd": "true", "name": "../../x" } ], "cores": [], "logs": [] })",
         "Invalid name given for task cmd true\n"},
        {"task dot", R"({ "tasks": [ { "cmd": "true", "name": "." } ], "cores": [], "logs": [] })",
         "Invalid name given for task cmd true\n"},
        {"task dot dot", R"({ "tasks": [ { "cmd": "true", "name": ".." } ], "cores": [], "logs": [] })",
         "Invalid name given for task cmd true\n"},
        {"log with a slash", R"({ "tasks": [], "cores": [], "logs": [ { "path": "/var/log", "name": "a/b" } ] })",
         "Invalid name given for log cmd /var/log\n"},
    };
    int n = 0;
    for (const auto& c : names) {
        SCOPED_TRACE(c.label);
        std::string f = cmd_file("names.json", c.json);
        std::string stem = "n" + std::to_string(n++);
        auto res = trovek({"-C", f, "-d", d + "/dest", "-o", stem + ".tar.gz", "-l", d}, {"HYVO_BDF=0000:10:00.0"});
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err, c.err);
        EXPECT_FALSE(exists(d + "/x"));
        EXPECT_FALSE(exists(d + "/dest/" + stem + ".tar.gz"));
    }
}

TEST_F(Trovek, LinksPlantedInTheDestinationAreNotFollowed) {
    std::filesystem::create_directories(d + "/dest");
    std::filesystem::create_directories(d + "/elsewhere");
    // A link under the working directory's name: the run is refused and
    // nothing lands where it points, nor is anything there removed.
    write_file(d + "/elsewhere/keep", "keep");
    ASSERT_EQ(symlink((d + "/elsewhere").c_str(), (d + "/dest/b").c_str()), 0);
    std::string one = cmd_file("one.json", R"({ "tasks": [ { "cmd": "echo x", "name": "t" } ], "cores": [], "logs": [] })");
    auto r = trovek({"-C", one, "-d", d + "/dest", "-o", "b.tar.gz", "-l", d, "-r"}, {"HYVO_BDF=0000:11:00.0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Processing : mkdir " + d + "/dest/b/ failed"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(d + "/elsewhere/keep"), "keep");
    EXPECT_FALSE(exists(d + "/elsewhere/t.txt.gz"));

    // A link a command plants at a later task's output file: that task fails
    // to open it and writes nothing through it.
    std::string plant = cmd_file("plant.json", R"({ "settings": [ { "max_threads": 1 } ],
      "tasks": [ { "cmd": "ln -s )" + d + R"(/victim \"$CWD/second.txt.gz\"", "name": "first" },
                 { "cmd": "echo secret", "name": "second" } ], "cores": [], "logs": [] })");
    r = trovek({"-C", plant, "-d", d + "/dest", "-o", "c.tar.gz", "-l", d}, {"HYVO_BDF=0000:11:00.0"});
    EXPECT_EQ(r.status, 11) << r.err;
    EXPECT_NE(r.out.find("cmd: echo secret; status: TASK_STATUS_FSINK_SETUP_ERROR;"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(d + "/victim"));
    EXPECT_TRUE(exists(d + "/elsewhere/keep"));
}

TEST_F(Trovek, NothingIsLeftRunning) {
    // A timed-out task whose child went off in a session of its own.
    std::string cf = cmd_file("setsid.json", R"({ "tasks": [ { "cmd": "setsid sleep 30 & echo $! > )" + d +
                                                 R"(/gone.pid; wait", "name": "away", "timeout": 1 } ], "cores": [], "logs": [] })");
    auto r = trovek({"-C", cf, "-d", d + "/dest", "-o", "b.tar.gz", "-l", d}, {"HYVO_BDF=0000:12:00.0"});
    EXPECT_EQ(r.status, 11) << r.err;
    EXPECT_TRUE(exists(d + "/dest/b.tar.gz"));
    int away = std::atoi(read_file(d + "/gone.pid").c_str());
    ASSERT_GT(away, 0);
    EXPECT_TRUE(collector_test::process_gone(away, 100)) << "left running by the collector";

    // SIGHUP ends the run like SIGTERM, with every process it started.
    r = hung_run_signalled("setsid ", "c.tar.gz", "0000:12:00.0", SIGHUP);
    EXPECT_EQ(r.status, 128 + SIGHUP);
    EXPECT_TRUE(collector_test::process_gone(std::atoi(read_file(d + "/bg.pid").c_str())));
}

TEST_F(Trovek, TerminationWhilePackingRemovesTheHalfBundle) {
    // A member that does not compress (and is no gzip stream, which would be
    // stored as it is): packing it takes a while.
    std::string cf = cmd_file("cmd.json", R"({ "tasks": [ { "cmd": "echo $PPID > )" + d +
                                              R"(/trovek.pid; head -c 64M /dev/urandom > $CWD/noise", "name": "t" } ],
      "cores": [], "logs": [] })");
    const std::string partial = d + "/dest/b.tar.gz.partial";
    std::filesystem::create_directories(d + "/own_log");
    auto run = std::async(std::launch::async, [&] {
        return trovek({"-C", cf, "-d", d + "/dest", "-o", "b.tar.gz", "-l", d + "/own_log"}, {"HYVO_BDF=0000:13:00.0"});
    });
    ASSERT_TRUE(wait_for([&] { return exists(partial); }, 60000));
    ASSERT_EQ(kill(std::atoi(read_file(d + "/trovek.pid").c_str()), SIGTERM), 0);
    auto r = run.get();
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_FALSE(exists(partial));
    EXPECT_FALSE(exists(d + "/dest/b.tar.gz"));
}

TEST_F(Trovek, OutputThatCannotBeWrittenFailsTheTask) {
    // A destination with room for little: the task's output is lost.
    const std::string small = d + "/small";
    std::filesystem::create_directories(small);
    if (testsupport::run({"mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", small}).status != 0) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    std::string cf = cmd_file("big.json", R"({ "tasks": [ { "cmd": "head -c 1M /dev/urandom", "name": "big" } ],
      "cores": [], "logs": [] })");
    auto r = trovek({"-C", cf, "-d", small, "-o", "b.tar.gz", "-l", d, "-r"}, {"HYVO_BDF=0000:14:00.0"});
    testsupport::run({"umount", small});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("cmd: head -c 1M /dev/urandom; status: TASK_STATUS_EXECUTION_FAILED;"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("Failed to write " + small + "/b/big.txt.gz\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("trovek created"), std::string::npos);
}

TEST_F(Trovek, DeeplyNestedCommandFileIsRefused) {
    std::string deep = cmd_file("deep.json", "{ \"tasks\": " + std::string(20000, '[') + std::string(20000, ']') +
                                                 ", \"cores\": [], \"logs\": [] }");
    auto r = trovek({"-C", deep, "-d", d + "/dest", "-o", "b.tar.gz", "-l", d}, {"HYVO_BDF=0000:15:00.0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Exception while processing " + deep + "(1): nesting deeper than 256 levels\n");
}

}  // namespace
