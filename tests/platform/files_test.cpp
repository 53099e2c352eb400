/*
 * Tests the platform file layer against a temporary folder that test::TempFolder fills with
 * exactly spelled files. Names passed to the platform calls mix backslashes, forward slashes and
 * letter case. The calls must match them one path component at a time against what is on disk.
 * Absolute names, drive letters, ".." components and the empty name are refused by each call tried
 * with them. Further tests cover replacing a file through a ".tmp" sibling, removing stale
 * temporaries by age, appending, reading text in pieces, a per-folder instance lock checked across
 * a forked process, library load errors, a pinnable millisecond clock and glibc keeping freed
 * memory.
 */
#include <gtest/gtest.h>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

TEST(PathResolver, MatchesEachComponentIgnoringCaseAndBackslashes) {
    // The folder and file are written in mixed case, so every lookup below differs from the disk
    // spelling only in case, separator or a leading ".\" component.
    test::TempFolder dir;
    dir.Write("Data/Scripts/Init.cfg", "x");
    struct Case {
        const char* name;
        bool exists;
    } cases[] = {
        {"data\\scripts\\init.cfg", true},
        {"DATA/SCRIPTS/INIT.CFG", true},
        {"Data\\scripts/Init.cfg", true},
        {".\\data\\scripts\\init.cfg", true},
        {"data\\scripts\\other.cfg", false},
    };
    // The last case fails on its final component alone, although both folder components match.
    for (const Case& c : cases) EXPECT_EQ(platform::FileExists(c.name), c.exists) << c.name;
}

TEST(PathResolver, PrefersExactMatchAndCreatesNewFilesAsSpelled) {
    test::TempFolder dir;
    // Both spellings can exist side by side on a case-sensitive filesystem. "DATA\A.txt" matches
    // the folder only by ignoring case, but matches "A.txt" exactly, and the exact file wins over
    // "a.txt".
    dir.Write("data/a.txt", "lower");
    dir.Write("data/A.txt", "upper");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile("DATA\\A.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "upper");

    // New.Bin does not exist yet: its folder component resolves to the existing "data", while the
    // new final component is created as written.
    ASSERT_TRUE(platform::WriteWholeFile("DATA\\New.Bin", "z", 1));
    EXPECT_TRUE(dir.Exists("data/New.Bin"));  // the existing folder was found, the file kept its case
}

TEST(PathResolver, RefusesNamesThatLeaveTheWorkingFolder) {
    test::TempFolder dir;
    dir.Write("inside.txt", "x");
    // Absolute paths with either separator, a drive letter with and without a separator, ".." even
    // where it would land back inside, and the empty name.
    const char* refused[] = {"/etc/passwd", "\\etc\\passwd", "C:\\windows\\x.ini", "c:x",
                             "..\\inside.txt", "data\\..\\..\\x", "data/../inside.txt", ""};
    for (const char* name : refused) {
        EXPECT_FALSE(platform::IsSafeName(name)) << name;
        // Once IsSafeName refuses a name, the file calls refuse it too, so the write below creates
        // nothing anywhere.
        EXPECT_FALSE(platform::FileExists(name)) << name;
        EXPECT_FALSE(platform::WriteWholeFile(name, "x", 1)) << name;
    }
    // ".." counts only as a whole component; inside "x..y" it is part of an ordinary name.
    EXPECT_TRUE(platform::IsSafeName("data\\x..y\\z.txt"));
}

TEST(Files, ReplaceWholeFileLeavesTheOldOrTheNewFileAndNoTemporary) {
    test::TempFolder dir;
    dir.Write("data/save/s.dat", "old");
    // The leftover has the name the replacement writes through (the target plus ".tmp"), so it
    // must not block the save.
    dir.Write("data/save/s.dat.tmp", "");  // a killed save's leftover
    ASSERT_TRUE(platform::ReplaceWholeFile("DATA\\save\\s.dat", "new", 3));
    EXPECT_EQ(dir.Read("data/save/s.dat"), "new");
    EXPECT_FALSE(dir.Exists("data/save/s.dat.tmp"));
    // Zero bytes still produce the file.
    ASSERT_TRUE(platform::ReplaceWholeFile("data\\save\\empty.dat", "", 0));
    EXPECT_TRUE(dir.Exists("data/save/empty.dat"));

    // The rename fails (a folder stands in the way): the temporary goes, the folder stays.
    dir.Write("data/save/d.dat/keep", "k");
    EXPECT_FALSE(platform::ReplaceWholeFile("data\\save\\d.dat", "x", 1));
    EXPECT_FALSE(dir.Exists("data/save/d.dat.tmp"));
    EXPECT_EQ(dir.Read("data/save/d.dat/keep"), "k");
    EXPECT_FALSE(platform::ReplaceWholeFile("..\\s.dat", "x", 1));
    // A missing parent folder is a failure; it is not created.
    EXPECT_FALSE(platform::ReplaceWholeFile("nofolder\\s.dat", "x", 1));
}

TEST(Files, RemoveStaleFilesTakesOnlyOldRegularFilesWithTheSuffix) {
    test::TempFolder dir;
    struct Case {
        const char* name;
        int ageSeconds;
        bool removed;
    };
    // With the 60-second threshold used below, only a.dat.tmp is both old enough and carries the
    // suffix.
    const Case cases[] = {
        {"a.dat.tmp", 120, true},   // a killed save's leftover
        {"b.dat.tmp", 0, false},    // may be another program's save in progress
        {"c.dat", 120, false},      // a save
        {"$ftp.tmp", 120, false},   // another kind of temporary
    };
    const time_t now = ::time(nullptr);
    for (const Case& c : cases) {
        dir.Write(std::string("data/save/") + c.name, "x");
        const std::string path = dir.path() + "/data/save/" + c.name;
        // Backdates both access and modification time by the case's age, with zero microseconds.
        const struct timeval times[2] = {{now - c.ageSeconds, 0}, {now - c.ageSeconds, 0}};
        ASSERT_EQ(::utimes(path.c_str(), times), 0);
    }
    // A folder that has the suffix and is old enough; it must survive because only regular files
    // are taken.
    dir.Write("data/save/d.dat.tmp/inner", "x");
    const std::string folder = dir.path() + "/data/save/d.dat.tmp";
    const struct timeval old[2] = {{now - 120, 0}, {now - 120, 0}};
    ASSERT_EQ(::utimes(folder.c_str(), old), 0);

    // The count of removed files: a.dat.tmp alone. b.dat.tmp is 0 seconds old, which is under 60.
    EXPECT_EQ(platform::RemoveStaleFiles("DATA\\save", ".dat.tmp", 60), 1);
    for (const Case& c : cases) EXPECT_EQ(dir.Exists(std::string("data/save/") + c.name), !c.removed) << c.name;
    EXPECT_TRUE(dir.Exists("data/save/d.dat.tmp/inner"));
    // A missing folder and a refused name both give a count of 0.
    EXPECT_EQ(platform::RemoveStaleFiles("data\\nosuchfolder", ".tmp", 0), 0);
    EXPECT_EQ(platform::RemoveStaleFiles("..", ".tmp", 0), 0);
}

TEST(Files, AppendCreatesOnlyWhenAsked) {
    test::TempFolder dir;
    // With creation not asked for, a missing file makes the append fail and leaves no file behind.
    EXPECT_FALSE(platform::AppendToFile("log.txt", "a", 1, false));
    EXPECT_FALSE(dir.Exists("log.txt"));
    EXPECT_TRUE(platform::AppendToFile("log.txt", "a", 1, true));
    // The upper-case name resolves to the file created just above, so "b" follows "a".
    EXPECT_TRUE(platform::AppendToFile("LOG.TXT", "b", 1, false));
    EXPECT_EQ(dir.Read("log.txt"), "ab");
    EXPECT_EQ(platform::FileSize("log.txt"), 2);
    // A missing file reports size -1.
    EXPECT_EQ(platform::FileSize("missing.txt"), -1);
    EXPECT_TRUE(platform::DeleteFile("Log.Txt"));
    EXPECT_FALSE(dir.Exists("log.txt"));
}

TEST(TextFileReader, ReadsPiecesOfAtMost254CharactersAndFoldsCrLf) {
    test::TempFolder dir;
    std::string longLine(300, 'a');
    // A CRLF line, an LF line, a 300-character line ended by CRLF, and a last line with no
    // terminator.
    dir.Write("t.cfg", "one\r\ntwo\n" + longLine + "\r\nlast");
    platform::TextFileReader reader;
    ASSERT_TRUE(reader.Open("T.CFG"));
    char buffer[256];
    std::vector<std::string> pieces;
    while (reader.ReadLine(buffer)) pieces.emplace_back(buffer);
    // The 300-character line splits into 254 characters, then the remaining 46 with the folded
    // newline. The unterminated last line comes back without one.
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0], "one\n");
    EXPECT_EQ(pieces[1], "two\n");
    EXPECT_EQ(pieces[2], std::string(254, 'a'));
    EXPECT_EQ(pieces[3], std::string(46, 'a') + "\n");
    EXPECT_EQ(pieces[4], "last");
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstEnds) {
    test::TempFolder dir;
    // TMPDIR is set before the fork, so both processes see the same temporary folder.
    setenv("TMPDIR", dir.path().c_str(), 1);
    // "ready" carries the child's result to the parent, and "release" tells the child to end.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {  // the first instance: takes the lock and holds it until told to end
        char c = platform::AcquireInstanceLock("KestroTestMutex") ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // _exit ends the child without running the test framework's exit handlers.
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried for the lock.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_FALSE(platform::AcquireInstanceLock("KestroTestMutex"));
    (void)!write(release[1], "x", 1);
    int status = 0;
    // After the child exits, the lock can be taken again without the child ever calling
    // ReleaseInstanceLock, so the hold ends with the process.
    waitpid(child, &status, 0);
    EXPECT_TRUE(platform::AcquireInstanceLock("KestroTestMutex"));
    // Released so that later tests can take the same name.
    platform::ReleaseInstanceLock();
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    unsetenv("TMPDIR");
}

// Two data folders, one temporary folder: the lock is the working folder's.
TEST(InstanceLock, ProgramsInOtherFoldersHoldTheirOwn) {
    test::TempFolder temp, first, second;
    setenv("TMPDIR", temp.path().c_str(), 1);
    // Saved so that the working folder can be restored for later tests before the child is
    // released.
    const std::string before = std::filesystem::current_path().string();
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {  // a program in the first folder holds its lock
        char c = chdir(first.path().c_str()) == 0 && platform::AcquireInstanceLock("KestroTestMutex") ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    ASSERT_EQ(chdir(first.path().c_str()), 0);
    // Same lock name, same temporary folder and same working folder as the child: refused.
    EXPECT_FALSE(platform::AcquireInstanceLock("KestroTestMutex")) << "the same folder";
    ASSERT_EQ(chdir(second.path().c_str()), 0);
    // Only the working folder differs, and the lock is granted.
    EXPECT_TRUE(platform::AcquireInstanceLock("KestroTestMutex")) << "another folder";
    platform::ReleaseInstanceLock();
    ASSERT_EQ(chdir(before.c_str()), 0);
    (void)!write(release[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    unsetenv("TMPDIR");
}

TEST(Libraries, MissingLibraryFailsWithAReason) {
    EXPECT_EQ(platform::LoadLibrary("no_such_driver.dll"), nullptr);
    // The name was asked for as ".dll", and the error names ".so", so the loader maps the suffix
    // before loading.
    EXPECT_NE(platform::LibraryError().find("no_such_driver.so"), std::string::npos);
    // A name that climbs out of the working folder is refused like the file names.
    EXPECT_EQ(platform::LoadLibrary("..\\evil.dll"), nullptr);
}

TEST(Clock, MillisecondSourceCanBePinned) {
    // Pinned 16 ms before the 32-bit counter wraps.
    platform::SetMillisecondSource([]() -> uint32_t { return 0xFFFFFFF0u; });
    EXPECT_EQ(platform::Milliseconds(), 0xFFFFFFF0u);
    // nullptr restores the real clock.
    platform::SetMillisecondSource(nullptr);
    uint32_t a = platform::Milliseconds();
    platform::SleepMs(2);
    // Unsigned subtraction keeps this difference correct even if the counter wraps between the
    // reads.
    EXPECT_GE(platform::Milliseconds() - a, 2u);
}

// A block freed in the middle of a frame stays with the process for the next frame's
// allocations instead of going back to the system (and costing fresh pages again).
TEST(Memory, AFreedBlockStaysWithTheProcess) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the setting is the C library's own allocator's";
#else
    // 8 MiB is far above glibc's default mmap threshold, so by default such a block would go back
    // to the system on free.
    constexpr size_t kBlock = 8u << 20;
    // EXPECT_EXIT runs the block in a child process, so the allocator setting does not carry into
    // other tests.
    EXPECT_EXIT(
        {
            platform::KeepFreedMemory();
            // Held in a volatile so that the compiler keeps the allocation.
            static void* volatile block = nullptr;
            block = std::malloc(kBlock);
            std::memset(block, 1, kBlock);
            std::free(block);
            std::exit(mallinfo2().fordblks >= kBlock ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

} // namespace
