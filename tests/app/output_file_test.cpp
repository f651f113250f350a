// SPDX-License-Identifier: MIT
#include "app/io/output_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ambrevil::app {
namespace {

namespace fs = std::filesystem;

// Names of the hidden temporaries in Folder.
std::vector<std::string> Temporaries(const fs::path& Folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(Folder)) {
        const std::string name = entry.path().filename().string();
        // The length test leaves out a file called just ".tmp", which both starts with a dot and
        // ends as asked.
        if (name.front() == '.' && name.size() > 4 && name.ends_with(".tmp"))
            found.push_back(name);
    }
    return found;
}

class OutputFile : public TTempFolderTest {};

TEST_F(OutputFile, AFileIsReplacedWholeByRenameAndKeepsItsPermissions) {
    const std::string path = Path("c.csv");
    ASSERT_EQ(WriteOutputFile(path, "new\n"), "");
    EXPECT_EQ(Read(path), "new\n");

    // The mode is set by hand to 0640, so that the check after Commit has a known value to find on
    // the new file.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Nothing is read from this stream until after Commit. A rename leaves the old file readable
    // through it, while a rewrite in place would make the getline below return "replaced".
    std::ifstream before(path); // holds the old file open
    TOutputFile file;
    ASSERT_EQ(file.Open(path), "");
    file.Write("replaced\n");
    EXPECT_EQ(Read(path), "new\n") << "the target is untouched until Commit";
    EXPECT_EQ(Temporaries(Dir).size(), 1u);
    ASSERT_EQ(file.Commit(), "");
    EXPECT_EQ(Read(path), "replaced\n");
    std::string old;
    std::getline(before, old);
    EXPECT_EQ(old, "new") << "renamed over, not rewritten in place";
    // The mask keeps the nine read, write and execute bits and drops special ones such as
    // set-user-ID.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The other way to end a write: after Abandon the target must still hold the last committed
    // content, and the temporary must be gone.
    TOutputFile abandoned;
    ASSERT_EQ(abandoned.Open(path), "");
    abandoned.Write("partial");
    abandoned.Abandon();
    EXPECT_EQ(Read(path), "replaced\n");
    EXPECT_TRUE(Temporaries(Dir).empty());
}

// A name may use the whole of the file system's limit (255 bytes here), in plain letters or in
// UTF-8 whose cut would fall inside a character: the hidden name it is written under still fits.
TEST_F(OutputFile, ANameAsLongAsTheFileSystemAllowsIsWrittenAndReplaced) {
    // A name in UTF-8 (é is two bytes) after 0 or 1 letters: one of the two is cut inside a
    // character, whatever the length of the process number.
    const auto utf8 = [](std::size_t Letters) {
        std::string name(Letters, 'x');
        // Grows by whole two-byte characters up to 251 bytes. From 0 letters it stops at 250 and
        // one 'x' fills the gap; from 1 letter it reaches 251 exactly. Characters thus start at
        // even offsets in one name and at odd offsets in the other.
        while (name.size() + 2 <= 251)
            name += "\xc3\xa9";
        return name + std::string(251 - name.size(), 'x') + ".csv";
    };
    for (const std::string& name : {std::string(251, 'a') + ".csv", utf8(0), utf8(1)}) {
        ASSERT_EQ(name.size(), 255u);
        const std::string path = Path(name);
        for (const char* content : {"first\n", "second\n"}) { // created, then replaced
            TOutputFile file;
            ASSERT_EQ(file.Open(path), "") << content;
            file.Write(content);
            // Looked up between Write and Commit, the only time the temporary exists.
            const std::vector<std::string> hidden = Temporaries(Dir);
            ASSERT_EQ(hidden.size(), 1u);
            EXPECT_LE(hidden[0].size(), 255u);
            // Takes what lies between the leading dot and the next one. For ".abc.7.tmp" the next
            // dot is at 4, so three characters from position 1 give "abc".
            const std::string kept = hidden[0].substr(1, hidden[0].find('.', 1) - 1);
            EXPECT_EQ(name.compare(0, kept.size(), kept), 0)
                << "the hidden name starts as the name";
            // A lower bound as well, so that a name cut far shorter than the limit requires does
            // not pass.
            EXPECT_GE(kept.size(), 200u);
            // 0xc3 is the first byte of é. If it came last, its second byte would have been cut
            // off.
            EXPECT_NE(static_cast<unsigned char>(kept.back()), 0xc3) << "cut inside a character";
            ASSERT_EQ(file.Commit(), "");
            EXPECT_EQ(Read(path), content);
        }
        EXPECT_TRUE(Temporaries(Dir).empty());
    }
}

// A link stays a link; the file it leads to, through any chain of relative or absolute links,
// is replaced (or created, for a dangling link) beside itself.
TEST_F(OutputFile, LinksAreFollowedAndTheFileTheyLeadToIsReplaced) {
    fs::create_directory(Dir / "sub");
    std::ofstream(Path("sub/real.csv")) << "old\n";
    // A relative link is resolved from the folder that holds it, not from the working directory.
    // The links may be made before their targets exist; of the three files they lead to, only
    // real.csv is there at the start.
    fs::create_symlink("sub/real.csv", Dir / "link.csv");
    fs::create_symlink(Dir / "sub/new.csv", Dir / "dangling.csv");
    fs::create_symlink("chain-2.csv", Dir / "chain-1.csv");
    fs::create_symlink("sub/../sub/end.csv", Dir / "chain-2.csv");
    const struct {
        const char* Link;
        const char* File;
    } cases[] = {{"link.csv", "sub/real.csv"},
                 {"dangling.csv", "sub/new.csv"},
                 {"chain-1.csv", "sub/end.csv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Link);
        const fs::path link = Dir / c.Link;
        const fs::path pointsTo = fs::read_symlink(link);
        ASSERT_EQ(CheckWritable(link.string()), "");
        // The content is the link's own name, different in each case, so a write that ended up in
        // another case's file would be noticed.
        ASSERT_EQ(WriteOutputFile(link.string(), c.Link), "");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), pointsTo);
        EXPECT_EQ(Read(Dir / c.File), c.Link);
    }
    EXPECT_TRUE(Temporaries(Dir).empty());
    // The second folder is checked too, because a temporary for these targets belongs beside the
    // real file in sub, not beside the link.
    EXPECT_TRUE(Temporaries(Dir / "sub").empty());

    // Here the folder of the link's target is missing, so the file could not be created. The
    // message must name both the link and the full path it leads to.
    fs::create_symlink("nowhere/x.csv", Dir / "broken.csv");
    EXPECT_EQ(CheckWritable(Path("broken.csv")),
              "cannot write '" + Path("broken.csv") + "' (a link to '" + Path("nowhere/x.csv") +
                  "'): the folder '" + Path("nowhere/") + "' does not exist");
    // Two links that point at each other never reach a file; the expected text is the system's own
    // for that error.
    fs::create_symlink("loop-b", Dir / "loop-a");
    fs::create_symlink("loop-a", Dir / "loop-b");
    EXPECT_EQ(CheckWritable(Path("loop-a")),
              "cannot write '" + Path("loop-a") + "': Too many levels of symbolic links");
}

TEST_F(OutputFile, DevicesAreWrittenInPlaceAndTheirErrorsReported) {
    const auto devTemporaries = [] { return Temporaries("/dev"); };
    // Taken first as a baseline: a matching name already in /dev would otherwise be blamed on the
    // writes below.
    ASSERT_TRUE(devTemporaries().empty());

    EXPECT_EQ(CheckWritable("/dev/null"), "");
    EXPECT_EQ(WriteOutputFile("/dev/null", std::string(100000, 'x')), "");
    // Still a device node, so the write did not rename a regular file over it.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    EXPECT_EQ(CheckWritable("/dev/full"), "") << "a full device is found out only by writing";
    TOutputFile full;
    ASSERT_EQ(full.Open("/dev/full"), "");
    EXPECT_FALSE(full.Failed());
    // /dev/full refuses every write for want of space. Five bytes are enough to show that the data
    // goes out in Write itself and is not held in a buffer until Commit.
    full.Write("step\n");
    EXPECT_TRUE(full.Failed()) << "at once, not at Commit";
    // The error met in Write is kept and reported here, with the path and the system's reason.
    EXPECT_EQ(full.Commit(), "cannot write '/dev/full': No space left on device");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(devTemporaries().empty()) << "no probe or temporary beside a device node";
}

TEST_F(OutputFile, AFifoIsWrittenAsItsReaderReadsAndAStopEndsEitherWait) {
    const std::string fifo = Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CheckWritable(fifo), "") << "checked without waiting for a reader";

    const auto start = std::chrono::steady_clock::now();
    // No reader has the pipe open, so a plain blocking open would wait forever. The stop function
    // answers true at once, and the message says which wait it ended.
    EXPECT_EQ(WriteOutputFile(fifo, "never", [] { return true; }),
              "cannot write '" + fifo + "': stopped while waiting for a reader");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    const std::string content(300000, 'r'); // more than a pipe holds
    std::string received;
    // The reader needs its own thread, since each end waits for the other. With more content than
    // the pipe holds, the writer has to go on as the reader drains it.
    std::thread reader([&] { received = Read(fifo); });
    EXPECT_EQ(WriteOutputFile(fifo, content), "");
    // Joined before received is looked at, as the thread writes to it. Read sees the end of the
    // data only once the writer has closed its end.
    reader.join();
    EXPECT_EQ(received, content);

    // A reader that comes but reads nothing: the write waits for it until the stop.
    const int stalled = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(stalled, 0);
    int asked = 0;
    // Answers false five times and true from the sixth call on, so the write is under way and the
    // pipe full before it is told to stop.
    const auto stopSoon = [&asked] { return ++asked > 5; };
    // "The reader", not "a reader" as above: this is the wait for a full pipe to drain, not the
    // one for somebody to open it.
    EXPECT_EQ(WriteOutputFile(fifo, content, stopSoon),
              "cannot write '" + fifo + "': stopped while waiting for the reader");
    EXPECT_GT(asked, 5);
    // Kept open until the write has returned. Without a reader the write would fail with a broken
    // pipe instead of waiting.
    close(stalled);

    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(Temporaries(Dir).empty());
}

// Standard output under any of its names is written through its descriptor: not reopened, not
// replaced, even when it was redirected to a regular file.
TEST_F(OutputFile, StandardOutputIsWrittenThroughItsDescriptor) {
    const std::string redirected = Path("stdout.txt");
    // Text still buffered in stdout is sent to its real destination first; flushed later, it would
    // land in the redirected file.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(redirected.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(file, 0);
    ASSERT_GE(dup2(file, STDOUT_FILENO), 0);
    close(file);
    // Written straight to the descriptor, past stdio's buffer. This line must survive at the head
    // of the file, which shows that no later write truncated it.
    ASSERT_EQ(write(STDOUT_FILENO, "before\n", 7), 7);
    struct stat before {};
    ASSERT_EQ(stat(redirected.c_str(), &before), 0);

    // Checked once standard output is back, so that a failure's report is not written to it.
    const bool dashGoes = GoesToStandardOutput("-");
    const bool linkGoes = GoesToStandardOutput("/dev/stdout");
    const bool fileGoes = GoesToStandardOutput(redirected);
    const bool otherGoes = GoesToStandardOutput(Path("other.txt"));
    const std::string check = CheckWritable("-");
    const std::string dash = WriteOutputFile("-", "dash\n");
    const std::string link = WriteOutputFile("/dev/stdout", "link\n");
    // The file's ordinary path also counts as standard output while descriptor 1 refers to it, so
    // this text is appended like the others.
    const std::string named = WriteOutputFile(redirected, "named\n");

    // Standard output is put back before the first EXPECT on the results.
    ASSERT_GE(dup2(saved, STDOUT_FILENO), 0);
    close(saved);
    EXPECT_TRUE(dashGoes);
    EXPECT_TRUE(linkGoes);
    EXPECT_TRUE(fileGoes);
    EXPECT_FALSE(otherGoes);
    EXPECT_EQ(check, "");
    EXPECT_EQ(dash, "");
    EXPECT_EQ(link, "");
    EXPECT_EQ(named, "");
    EXPECT_EQ(Read(redirected), "before\ndash\nlink\nnamed\n");
    struct stat after {};
    ASSERT_EQ(stat(redirected.c_str(), &after), 0);
    // A file renamed into place would have another inode number.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a replacement";
    EXPECT_TRUE(Temporaries(Dir).empty());

    // Closed, standard output is refused before any work.
    std::fflush(stdout);
    // Only the check runs while descriptor 1 is closed. The system hands out the lowest free
    // number, so a file opened meanwhile could become standard output.
    const int again = dup(STDOUT_FILENO);
    close(STDOUT_FILENO);
    const std::string closed = CheckWritable("-");
    dup2(again, STDOUT_FILENO);
    close(again);
    EXPECT_EQ(closed, "cannot write to standard output: standard output is closed");
}

TEST_F(OutputFile, CheckWritableRefusesWhatCannotBeWrittenAndLeavesNothing) {
    std::ofstream(Path("plain")) << "x";
    const std::string socketPath = Path("socket");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit the address's fixed array. Strictly less leaves room for the ending zero,
    // which the zeroed address already holds.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket's entry in the folder; no connection is needed for the
    // check.
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // A missing folder and a plain file used as a folder are told apart: the first has its own
    // message, the second the system's.
    const struct {
        std::string Path;
        std::string Error;
    } cases[] = {
        {Path("new.csv"), ""},
        {Path("plain"), ""},
        {Path("none/c.csv"), "cannot write '" + Path("none/c.csv") + "': the folder '" +
                                 Path("none/") + "' does not exist"},
        {Dir.string(), "cannot write '" + Dir.string() + "': it is a folder"},
        {Path("plain/c.csv"), "cannot write '" + Path("plain/c.csv") + "': Not a directory"},
        {socketPath, "cannot write '" + socketPath + "': it is a socket"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckWritable(c.Path), c.Error) << c.Path;
    close(listener);

    fs::create_directory(Dir / "ro");
    // Owner and others may list and enter the folder but not write, so the refusal does not depend
    // on which of the two asks. Root is not held by these bits, hence AsUnprivileged.
    fs::permissions(Dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(Dir / "rw");
    // The counterpart, open to everyone: it shows that the refusal above comes from the folder's
    // mode and not from running unprivileged.
    fs::permissions(Dir / "rw", fs::perms::all);
    EXPECT_EQ(AsUnprivileged([this] { return CheckWritable(Path("ro/c.csv")); }),
              "cannot write '" + Path("ro/c.csv") + "': Permission denied");
    EXPECT_EQ(AsUnprivileged([this] { return CheckWritable(Path("rw/c.csv")); }), "")
        << "where the user may write";
    EXPECT_TRUE(Temporaries(Dir).empty());
    EXPECT_FALSE(fs::exists(Path("new.csv"))) << "a check writes nothing";
}

// Two outputs of one file would lose one of them: found through links and other spellings of the
// name; devices take any number of outputs.
TEST_F(OutputFile, TwoNamesOfOneFileAreTold) {
    std::ofstream(Path("old.csv")) << "x";
    fs::create_symlink(Path("old.csv"), Path("link.csv"));
    // new.csv is never created, so its cases have to be settled by where the names lead, with no
    // existing file to compare.
    fs::create_symlink(Path("new.csv"), Path("dangling.csv"));
    fs::create_directory(Path("sub"));
    fs::create_directory_symlink(Dir / "sub", Path("alias"));
    // The pair sub/n.csv and n.csv shares its last part but not its folder, so comparing file
    // names alone would fail. The insert puts "/." right after the folder's path, which adds a
    // step that leads nowhere new.
    const struct {
        std::string A, B;
        bool Same;
    } cases[] = {
        {Path("old.csv"), Path("old.csv"), true},
        {Path("old.csv"), Path("link.csv"), true},
        {Path("old.csv"), Path("sub/../old.csv"), true},
        {Path("new.csv"), Path("dangling.csv"), true},
        {Path("new.csv"), Path("./new.csv").insert(Dir.string().size(), "/."), true},
        {Path("sub/n.csv"), Path("alias/n.csv"), true},
        {Path("new.csv"), Path("old.csv"), false},
        {Path("sub/n.csv"), Path("n.csv"), false},
        {"/dev/null", "/dev/null", false},
        {Path("none/a.csv"), Path("none/a.csv"), false}, // a missing folder: refused elsewhere
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameOutputFile(c.A, c.B), c.Same) << c.A << " and " << c.B;
}

} // namespace
} // namespace ambrevil::app
