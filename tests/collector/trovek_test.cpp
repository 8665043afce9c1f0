// The real trovek, end to end: bundle contents, messages and exit statuses,
// the per-card lock, termination and the clean-up of the destination.
// Every run takes its lock in /tmp, so these run only inside the sandbox.
#include "tests/collector/trovek_fixture.h"

namespace {

using collector_test::exists;
using collector_test::gunzip;
using collector_test::read_file;
using collector_test::Trovek;
using collector_test::write_file;
using testsupport::run_result;

// Two collections run at once from one command file and differ only by flags, so one pass covers
// the default bundle and the -v -s bundle; both must end with status 11, because the slow task
// outlives its one-second timeout.
TEST_F(Trovek, BundleHoldsTheExpectedMembers) {
    std::filesystem::create_directories(d + "/cores");
    std::filesystem::create_directories(d + "/logs");
    std::filesystem::create_directories(d + "/own log");
    write_file(d + "/cores/core.1", "core\n");
    write_file(d + "/logs/syslog", "log\n");
    write_file(d + "/own log/trovek.out", "earlier output\n");
    // max_threads is given as the string "3"; the gated task's condition tests a file that is
    // never made, so it is skipped; ${PIDFILE} reaches the slow task through the PIDFILE entry
    // each run puts in its environment.
    std::string cf = cmd_file("cmd.json", R"({
      "settings": [ { "max_threads": "3" } ],
      "tasks": [
        { "cmd": "printf 'one\\ntwo\\n'", "name": "plain" },
        { "cmd": "echo skipped", "name": "gated", "condition": "test -e )" + d + R"(/absent" },
        { "cmd": "echo chatty", "name": "chatty", "verbose": true },
        { "cmd": "sleep 30 & echo $! > ${PIDFILE}; wait", "name": "slow", "timeout": 1, "substitute": "true" }
      ],
      "cores": [ { "path": ")" + d + R"(/cores", "name": "cores" } ],
      "logs": [ { "path": ")" + d + R"(/logs", "name": "logs" } ]
    })");

    // own_members holds what only this variant's bundle has; pidfile differs per variant so the
    // two parallel runs do not overwrite each other's background pid.
    struct variant {
        std::vector<std::string> flags;
        std::vector<std::string> own_members;
        std::string pidfile;
    };
    // Members both variants produce: one .txt.gz per task, including the skipped and timed-out
    // ones, plus the log copy and listing files and the archive of the -l directory.
    const std::vector<std::string> common = {"cp_logs.txt.gz", "cp_trovek_log.txt.gz", "gated.txt.gz",
                                             "logs.tar.gz", "ls_logs.txt.gz", "ls_trovek_log.txt.gz",
                                             "plain.txt.gz", "slow.txt.gz", "trovek_log.tar.gz"};
    // Run side by side under two BDFs (two locks) to keep the wait short.
    const variant variants[] = {
        {{}, {"cores.tar", "cp_cores.txt.gz", "ls_cores.txt.gz"}, d + "/slow0.pid"},
        {{"-v", "-s"}, {"chatty.txt.gz"}, d + "/slow1.pid"},
    };
    // Variant 0 has no -s, so it gains the cores archive and its cp/ls files; variant 1 has -s,
    // which drops them, and -v, which lets the verbose chatty task run.
    std::vector<std::future<run_result>> runs;
    for (size_t i = 0; i < 2; i++) {
        std::vector<std::string> args = {"-C", cf, "-d", d + "/dest" + std::to_string(i), "-o", "b.tar.gz",
                                         "-l", d + "/own log"};
        args.insert(args.end(), variants[i].flags.begin(), variants[i].flags.end());
        // i + 1 gives the BDFs 0000:01:00.0 and 0000:02:00.0, so each run takes its own lock and
        // neither waits on the other.
        std::vector<std::string> env = {"HYVO_BDF=0000:0" + std::to_string(i + 1) + ":00.0",
                                        "PIDFILE=" + variants[i].pidfile};
        // args and env are locals of this iteration, so the lambda copies them; capturing by
        // reference would leave it reading destroyed objects once the loop moves on.
        runs.push_back(std::async(std::launch::async, [=, this] { return trovek(args, env); }));
    }
    // Results are taken in launch order; the trace index tells which variant a failure belongs to.
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        run_result r = runs[i].get();
        std::string dest = d + "/dest" + std::to_string(i);
        // Only the flagless variant runs without -s, so only it collected cores.
        bool with_cores = variants[i].flags.empty();
        // The task failure is reported twice on stderr, and the second message must be the last
        // line.
        EXPECT_EQ(r.status, 11) << r.err;
        EXPECT_NE(r.err.find("Errors while running some of the tasks\n"), std::string::npos);
        EXPECT_TRUE(r.err.ends_with("Errors while running some of the trovek tasks.\n")) << r.err;

        // The expected listing is the working directory entry "b/" followed by every member in
        // sorted order, e.g. "b/\nb/cores.tar\nb/cp_cores.txt.gz\n..." for variant 0.
        std::vector<std::string> names = common;
        names.insert(names.end(), variants[i].own_members.begin(), variants[i].own_members.end());
        std::sort(names.begin(), names.end());
        std::string expect = "b/\n";
        for (const auto& n : names) expect += "b/" + n + "\n";
        ASSERT_EQ(members(dest + "/b.tar.gz"), expect);

        // Each variant extracts into its own dest<i>/x, so the member files can be read back.
        std::string x = dest + "/x";
        std::filesystem::create_directory(x);
        ASSERT_EQ(testsupport::run({"tar", "-xzf", dest + "/b.tar.gz", "-C", x}).status, 0);
        // A task file holds a header, the command after "HYVO# " (the JSON's \\n stays a literal
        // backslash-n in the command), its output, then the exit status and duration.
        EXPECT_EQ(gunzip(x + "/b/plain.txt.gz"),
                  "\n=== Task ===\n\nHYVO# printf 'one\\ntwo\\n'\none\ntwo\n\nexit_status : 0, took 0 seconds\n");
        EXPECT_TRUE(gunzip(x + "/b/gated.txt.gz").ends_with("Avoiding above task due to condition not met"));
        // The timeout ends the slow task with status 124 after its one second.
        EXPECT_NE(gunzip(x + "/b/slow.txt.gz").find("\nexit_status : 124, took 1 seconds\n"), std::string::npos);
        // The cores archive is a plain tar whose paths are relative to /, hence d.substr(1)
        // without the leading slash.
        if (with_cores) {
            EXPECT_EQ(testsupport::run({"tar", "-tf", x + "/b/cores.tar"}).out,
                      d.substr(1) + "/cores/\n" + d.substr(1) + "/cores/core.1\n");
        } else {
            // The chatty task runs only under -v, so only variant 1 has its file.
            EXPECT_EQ(gunzip(x + "/b/chatty.txt.gz"),
                      "\n=== Task ===\n\nHYVO# echo chatty\nchatty\n\nexit_status : 0, took 0 seconds\n");
        }
        // The -l directory's name contains a space, and its file must still appear inside the log
        // archive.
        EXPECT_NE(testsupport::run({"tar", "-tzf", x + "/b/trovek_log.tar.gz"}).out.find("own log/trovek.out"),
                  std::string::npos);

        // The sleep the slow task put in the background must be gone too, not left behind by the
        // timeout.
        int bg = std::atoi(read_file(variants[i].pidfile).c_str());
        ASSERT_GT(bg, 0);
        EXPECT_TRUE(collector_test::process_gone(bg));
        // After packing, neither the working directory nor the .partial file may remain in the
        // destination.
        EXPECT_FALSE(exists(dest + "/b"));  // the working directory is gone
        EXPECT_FALSE(exists(dest + "/b.tar.gz.partial"));
    }
}

// With one thread the command order is fixed: cores in reverse listing order (c2 before c1), each
// archived then listed; tasks in listing order; logs listed then archived; and last the -l
// directory.
TEST_F(Trovek, OneThreadRunsCoresThenTasksThenLogs) {
    std::string cf = cmd_file("cmd.json", R"({
      "settings": [ { "max_threads": 1 } ],
      "tasks": [ { "cmd": "echo t1", "name": "t1" }, { "cmd": "echo t2", "name": "t2" } ],
      "cores": [ { "path": "/c1", "name": "c1", "ignore-failure": true },
                 { "path": "/c2", "name": "c2", "ignore-failure": true } ],
      "logs": [ { "path": "/l1", "name": "l1", "ignore-failure": true } ]
    })");
    // The missing /c1, /c2 and /l1 still give status 0 because each entry sets ignore-failure.
    auto r = trovek({"-C", cf, "-d", d + "/dest", "-o", "b.tar.gz", "-l", d});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("trovek created in b.tar.gz\n"), std::string::npos);
    std::string order;
    // Each "\ncmd: " starts a report line; the text from 6 characters on up to the next ';' is the
    // command, e.g. "\ncmd: echo t1; status..." adds "echo t1|". p++ moves the search past the
    // match just used.
    for (size_t p = 0; (p = r.out.find("\ncmd: ", p)) != std::string::npos; p++) {
        order += r.out.substr(p + 6, r.out.find(';', p) - p - 6) + "|";
    }
    // wd is the working directory, the -o name without ".tar.gz" under -d.
    std::string wd = d + "/dest/b/";
    EXPECT_EQ(order, "(cd / && tar -cvf " + wd + "c2.tar c2)|ls -alR /c2|(cd / && tar -cvf " + wd +
                         "c1.tar c1)|ls -alR /c1|echo t1|echo t2|ls -alR /l1|(cd / && tar -zcvf " + wd +
                         "l1.tar.gz l1)|ls -alR " + d + "|(cd / && tar -zcvf " + wd + "trovek_log.tar.gz " +
                         d.substr(1) + ")|");
}

TEST_F(Trovek, MessagesAndExitStatuses) {
    std::string good = cmd_file("good.json", R"({ "tasks": [], "cores": [], "logs": [] })");
    // broken.json stops inside the tasks array, right after a newline.
    std::string broken = cmd_file("broken.json", "{ \"tasks\": [ \n");
    std::string no_cores = cmd_file("no_cores.json", R"({ "tasks": [ { "cmd": "true", "name": "t" } ], "logs": [] })");
    std::string zero = cmd_file("zero.json", R"({ "settings": [ { "max_threads": 0 } ], "tasks": [], "cores": [], "logs": [] })");
    // settings given as an object instead of an array is reported as multiple settings.
    std::string two = cmd_file("two.json", R"({ "settings": { "default_timeout": 5, "max_threads": 2 }, "tasks": [], "cores": [], "logs": [] })");
    std::string settings = cmd_file("settings.json", R"({ "settings": [ { "max_threads": 2 } ], "tasks": [], "cores": [], "logs": [] })");
    std::string unnamed = cmd_file("unnamed.json", R"({ "tasks": [ { "cmd": "echo hi", "verbose": true } ], "cores": [], "logs": [] })");
    std::string pathless = cmd_file("pathless.json", R"({ "tasks": [], "cores": [], "logs": [ { "name": "x" } ] })");
    std::string unset = cmd_file("unset.json", R"({ "tasks": [ { "cmd": "echo ${TV_UNSET}", "name": "t", "substitute": true } ], "cores": [], "logs": [] })");
    // An empty file already at the name the "output exists" row asks for.
    write_file(d + "/exists.tar.gz", "");
    int runs = 0;
    // Each call gives a fresh bundle name (b0.tar.gz, b1.tar.gz, ...), so no row trips over a
    // bundle an earlier row left; the numbers follow the order the rows are built in.
    auto full = [&](const std::string& f) {
        return std::vector<std::string>{"-C", f, "-d", d, "-o", "b" + std::to_string(runs++) + ".tar.gz", "-r"};
    };
    // Once -C has been parsed, the cmd file list is printed ahead of the usage text.
    const std::string list_good = "Trovek cmd_files to be used:\n" + good + "\n";

    struct row {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string err;                 // exact
        // "<unchecked>" is a marker that skips the stdout comparison for rows that do not fix it.
        std::string out = "<unchecked>";  // exact unless unchecked
    };
    const std::string p = prog();
    // The "bad BDF" row fails despite -h, so HYVO_BDF is checked before the options; the "empty
    // name" row's message starts with a space because the empty name is printed in front of it.
    const row rows[] = {
        {"help", {"-h"}, {}, 0, "", usage()},
        {"version", {"-V"}, {}, 0, "",
         "version: " TARVOK_RELEASE_VERSION "\ntoolchain: " TROVEK_TOOLCHAIN "\npipeline: hemlo\np4_program: tiven\n"},
        {"reserved", {"-j"}, {}, 1, "Error: -j is reserved\n", ""},
        {"too few words", {"-C", good, "-d", d}, {}, 1, p + ": missing mandatory cmd line args\n", list_good + usage()},
        {"missing argument", {"-C", good, "-d"}, {}, 1, p + ": option -d requires an argument\n", list_good + usage()},
        {"unknown option", {"-x"}, {}, 1, p + ": option -x is invalid, quitting ...\n", usage()},
        {"unknown long option", {"--bogus"}, {}, 1, p + ": option --bogus is invalid, quitting ...\n", usage()},
        {"empty name in the list", {"-C", good + ",," + good}, {}, 1, " doesn't exist or inaccessible\n"},
        {"unreadable file", {"-C", d + "/absent.json"}, {}, 1, d + "/absent.json doesn't exist or inaccessible\n"},
        {"output exists", {"-C", good, "-d", d, "-o", "exists.tar.gz", "-r"}, {}, 1, d + "/exists.tar.gz already exists\n"},
        {"bad BDF", {"-h"}, {"HYVO_BDF=../../etc/x"}, 1, "Invalid BDF ../../etc/x in HYVO_BDF\n", ""},
        {"missing section", full(no_cores), {}, 1, "Exception while processing " + no_cores + "No such node (cores)\n"},
        {"no threads", full(zero), {}, 1, "Max threads should not be 0\n"},
        {"settings object", full(two), {}, 1, "Multiple settings provided, Configure setting only once\n"},
        {"settings twice", {"-C", settings + "," + settings, "-d", d, "-o", "twice.tar.gz", "-r"}, {}, 1,
         "Multiple settings provided, Configure setting only once\n"},
        {"task without name", full(unnamed), {}, 1, "Invalid name given for task cmd echo hi\n"},
        {"log without path", full(pathless), {}, 1, "Invalid log cmd\n"},
        {"unset variable", full(unset), {"-TV_UNSET"}, 1,
         "Failed to substitue env var TV_UNSET\nFailed to substitue env vars for task cmd echo ${TV_UNSET}\n"},
    };
    // stderr must match exactly on every row; stdout only where a row sets it.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        auto res = trovek(r.args, r.env);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.err, r.err);
        if (r.out != "<unchecked>") {
            EXPECT_EQ(res.out, r.out);
        }
    }

    // A syntax error names the file once, then the reader's own account of it.
    auto res = trovek(full(broken));
    EXPECT_EQ(res.status, 1);
    // Only the prefix is fixed: the input ends on its second line, after the newline, hence the
    // (2); the text after it is the reader's.
    EXPECT_TRUE(res.err.starts_with("Exception while processing " + broken + "(2): ")) << res.err;
}

// The first run's task marks that it started, then blocks until the test creates the go file, so
// the lock stays held while other runs are tried.
TEST_F(Trovek, SecondCollectionForTheSameCardIsRefused) {
    std::string cf = cmd_file("wait.json", R"({ "tasks": [ { "cmd": "touch )" + d + R"(/started; while [ ! -e )" + d +
                                               R"(/go ]; do sleep 0.02; done", "name": "wait" } ], "cores": [], "logs": [] })");
    auto first = std::async(std::launch::async, [&] {
        return trovek({"-C", cf, "-d", d + "/dest", "-o", "b.tar.gz", "-l", d}, {"HYVO_BDF=0000:0b:00.0"});
    });
    // The started file proves the first run holds the lock before the second is tried.
    ASSERT_TRUE(wait_for([&] { return exists(d + "/started"); }));

    // Refused before anything else, even a request for the usage; the BDF's
    // case does not make another card of it.
    auto second = trovek({"-h"}, {"HYVO_BDF=0000:0B:00.0"});
    // Status 10 and an empty stdout show the refusal came before -h printed the usage.
    EXPECT_EQ(second.status, 10);
    EXPECT_EQ(second.err, "trovek collection is already in progress\n");
    EXPECT_EQ(second.out, "");
    // Another card and a run with no HYVO_BDF entry both take other locks, so they are not
    // refused.
    EXPECT_EQ(trovek({"-h"}, {"HYVO_BDF=0000:0c:00.0"}).status, 0);
    EXPECT_EQ(trovek({"-h"}, {"-HYVO_BDF"}).status, 0);

    // Creating go lets the first run finish; after it the same card's lock is free again.
    write_file(d + "/go", "");
    EXPECT_EQ(first.get().status, 0);
    EXPECT_EQ(trovek({"-h"}, {"HYVO_BDF=0000:0b:00.0"}).status, 0);
}

TEST_F(Trovek, LockFileIsNotOpenedThroughASymlink) {
    // The lock for a card lives at /tmp/trovek_<BDF>.lock; a link planted there points at a file
    // that does not exist yet.
    const std::string lock = "/tmp/trovek_0000:0d:00.0.lock";
    const std::string victim = d + "/victim";
    ASSERT_EQ(symlink(victim.c_str(), lock.c_str()), 0);
    auto r = trovek({"-h"}, {"HYVO_BDF=0000:0d:00.0"});
    // The link is removed straight after the run so it cannot refuse later runs for this card.
    unlink(lock.c_str());
    // Opening the lock fails, and the run treats it as a lock it cannot take: status 10, with
    // victim never created.
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Failed to open " + lock + ", errno 40\ntrovek collection is already in progress\n");
    EXPECT_FALSE(exists(victim));
}

TEST_F(Trovek, TerminationEndsTheRunningTasks) {
    // With an empty prefix the background sleep stays in the task's own session; the result is 128
    // + SIGTERM, i.e. 143.
    auto r = hung_run_signalled("", "b.tar.gz", "0000:0e:00.0", SIGTERM);
    // An interrupted collection made no bundle and says so.
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_TRUE(collector_test::process_gone(std::atoi(read_file(d + "/bg.pid").c_str())));
    EXPECT_FALSE(exists(d + "/dest/b.tar.gz"));
    EXPECT_FALSE(exists(d + "/dest/b"));  // the working directory went with it
    // The lock is free as soon as the signalled process has gone.
    EXPECT_EQ(trovek({"-h"}, {"HYVO_BDF=0000:0e:00.0"}).status, 0);  // the lock went with the process
}

// A run that ends early takes the working directory it made with it, so the
// next run with the same -o (and -r, which keeps old directories) gets as
// far as its own fault. A directory it did not make is named and left alone.
TEST_F(Trovek, EveryEndRemovesTheWorkingDirectory) {
    // broken.json's task has no name, which fails after the working directory would have been
    // made.
    std::string broken = cmd_file("broken.json", R"({ "tasks": [ { "cmd": "true" } ], "cores": [], "logs": [] })");
    std::string zero = cmd_file("zero.json", R"({ "settings": [ { "max_threads": 0 } ], "tasks": [], "cores": [], "logs": [] })");
    const std::vector<std::string> tail = {"-d", d + "/dest", "-o", "b.tar.gz", "-r", "-l", d};
    struct row {
        std::string file;
        std::string err;
    };
    // The same failing file twice: the second run with -r gets to its own error only if the first
    // left no dest/b behind.
    const row rows[] = {
        {broken, "Invalid name given for task cmd true\n"},
        {broken, "Invalid name given for task cmd true\n"},
        {zero, "Max threads should not be 0\n"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> args = {"-C", r.file};
        args.insert(args.end(), tail.begin(), tail.end());
        auto res = trovek(args, {"HYVO_BDF=0000:0f:00.0"});
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err, r.err);
        EXPECT_FALSE(exists(d + "/dest/b"));
    }

    // This directory was made by the test, not by a run, so the run must refuse it, name it, and
    // leave its contents untouched.
    std::filesystem::create_directories(d + "/dest/b");
    write_file(d + "/dest/b/kept", "kept");
    std::vector<std::string> args = {"-C", zero};
    args.insert(args.end(), tail.begin(), tail.end());
    auto res = trovek(args, {"HYVO_BDF=0000:0f:00.0"});
    EXPECT_EQ(res.status, 1);
    EXPECT_NE(res.err.find("Working directory " + d + "/dest/b/ already exists (left by an earlier run?): remove it "
                           "and retry\n"),
              std::string::npos)
        << res.err;
    EXPECT_EQ(read_file(d + "/dest/b/kept"), "kept");
}

TEST_F(Trovek, FailedPackKeepsTheCollectedData) {
    std::string cf = cmd_file("cmd.json", R"({ "tasks": [ { "cmd": "echo kept", "name": "t" } ], "cores": [], "logs": [] })");
    // Without ".tar.gz" the bundle's name is the working directory's.
    auto r = trovek({"-C", cf, "-d", d + "/dest", "-o", "b", "-l", d});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Failed to make trovek bundle " + d + "/dest/b, err "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("trovek created"), std::string::npos);
    // The collected task output stays in the working directory instead of being removed with it.
    EXPECT_NE(gunzip(d + "/dest/b/t.txt.gz").find("\nkept\n"), std::string::npos);
    EXPECT_FALSE(exists(d + "/dest/b.partial"));
}

TEST_F(Trovek, OldBundlesGoOldestFirstDownToTheLimits) {
    std::string cf = cmd_file("cmd.json", R"({ "tasks": [], "cores": [], "logs": [] })");
    // The same setup runs twice: without -r the old bundles are cleaned, with -r everything is
    // kept.
    for (bool retain : {false, true}) {
        SCOPED_TRACE(retain);
        std::string dest = d + (retain ? "/kept" : "/cleaned");
        // The -l directory sits inside the destination and must survive the cleaning.
        std::filesystem::create_directories(dest + "/log");
        std::filesystem::create_directories(dest + "/older_run/x");
        write_file(dest + "/log/trovek.out", "");
        // Three 300 MiB bundles that take no room (sparse), oldest first.
        for (const char* name : {"a.tar.gz", "b.tar.gz", "c.tar.gz"}) {
            write_file(dest + "/" + name, "");
            std::filesystem::resize_file(dest + "/" + name, uint64_t{300} << 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<std::string> args = {"-C", cf, "-d", dest, "-o", "new.tar.gz", "-l", dest + "/log"};
        if (retain) args.push_back("-r");
        auto r = trovek(args, {"HYVO_BDF=0000:0f:00.0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(exists(dest + "/log/trovek.out"));
        EXPECT_TRUE(exists(dest + "/c.tar.gz"));
        EXPECT_TRUE(exists(dest + "/new.tar.gz"));
        // Without -r the two oldest bundles go and the newest old one, c, stays.
        EXPECT_EQ(exists(dest + "/a.tar.gz"), retain);
        EXPECT_EQ(exists(dest + "/b.tar.gz"), retain);
        EXPECT_EQ(exists(dest + "/older_run"), retain);
        if (retain) {
            EXPECT_NE(r.out.find("Skipped cleaning up older trovek files\n"), std::string::npos);
        } else {
            EXPECT_NE(r.out.find("Deleting dir " + dest + "/older_run from trovek dir to free up space \n"),
                      std::string::npos);
            // a's deletion message must come before b's, so deletion goes oldest first.
            size_t a = r.out.find("Deleting " + dest + "/a.tar.gz of size 300M from trovek dir to free up space, available ");
            size_t b = r.out.find("Deleting " + dest + "/b.tar.gz of size 300M from trovek dir to free up space, available ");
            ASSERT_NE(a, std::string::npos) << r.out;
            ASSERT_NE(b, std::string::npos);
            EXPECT_LT(a, b);
            // The reported use falls by 300M per deletion: 600M when a goes, 300M when b goes,
            // each searched from its own message onward.
            EXPECT_NE(r.out.find("M vs used 600M \n", a), std::string::npos);
            EXPECT_NE(r.out.find("M vs used 300M \n", b), std::string::npos);
        }
    }
}

}  // namespace
