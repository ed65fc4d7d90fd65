/*
 * Exercises AtomicFile against a real folder under /tmp: what the target path holds before and
 * after a save, which message a failure leaves, and which names remain beside the file. Tests
 * drive Open, Write and Commit, then compare the file's bytes and the folder's sorted listing.
 * Cases that need a process-wide limit, a kill or a second holder of a file fork a child, and the
 * parent waits for it before it looks at the folder.
 */
#include "picture/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folder belongs to one test alone, so its whole listing can be compared and a leftover
// temporary shows up as an extra name.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/chromaplane-atomic-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void WriteEarlier(const std::string& name, const std::string& text) {
    std::ofstream out(Path(name), std::ios::binary);
    out << text;
  }
  // Keeps names that begin with a dot, as the temporaries' names do; leaving them out would hide
  // what the tests look for. Sorted because readdir promises no order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

TEST_F(AtomicFileTest, CommitReplacesTheFileWithEverythingWritten) {
  WriteEarlier("f", "earlier");
  AtomicFile file;
  ASSERT_TRUE(file.Open(Path("f"))) << file.Error();
  // Pieces smaller and larger than the buffer, in order.
  std::string expected;
  for (size_t size : {size_t(3), size_t(5) << 20, size_t(1), size_t(700000)}) {
    // The letter follows from the length so far: the pieces start at 0, 3, 5242883 and 5242884,
    // which gives a, d, j and k. A lost, repeated or swapped piece therefore changes the content.
    const std::string piece(size, char('a' + expected.size() % 26));
    ASSERT_TRUE(file.Write(piece.data(), piece.size()));
    expected += piece;
  }
  EXPECT_EQ(ReadFile(Path("f")), "earlier");  // nothing is visible before the commit
  ASSERT_TRUE(file.Commit()) << file.Error();
  EXPECT_EQ(ReadFile(Path("f")), expected);
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

TEST_F(AtomicFileTest, AFileNeverCommittedLeavesTheEarlierOneAndNoTemporary) {
  WriteEarlier("f", "earlier");
  {
    // The block ends the object's life without a Commit, so the destructor alone has to clean up.
    AtomicFile file;
    ASSERT_TRUE(file.Open(Path("f")));
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_EQ(ReadFile(Path("f")), "earlier");
  }
  EXPECT_EQ(ReadFile(Path("f")), "earlier");
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
  AtomicFile discarded;
  ASSERT_TRUE(discarded.Open(Path("f")));
  // The listing is taken while the object still lives, so Discard itself must have removed the
  // temporary.
  discarded.Discard();
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

// A write that fails past a size limit (EFBIG, as on a full disk with ENOSPC), in a child so
// that the limit does not reach the test program.
TEST_F(AtomicFileTest, AFailedWriteIsReportedAndTheEarlierFileStays) {
  WriteEarlier("f", "earlier");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // 100000 bytes for both the soft and the hard limit, so the 300000 bytes written below must
    // cross it.
    const rlimit limit{100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The default action of SIGXFSZ ends the process, and the write would never return EFBIG to be
    // reported.
    signal(SIGXFSZ, SIG_IGN);
    AtomicFile file;
    const std::string big(300000, 'x');
    const bool ok = file.Open(Path("f")) && file.Write(big.data(), big.size()) && file.Commit();
    const std::string error = ok ? "committed" : file.Error();
    // The child's memory is its own, so the outcome travels through the pipe. _exit leaves without
    // running the test program's exit handlers a second time.
    if (write(pipeFds[1], error.data(), error.size()) < 0) _exit(2);
    _exit(0);
  }
  // The read loop ends only when no write end is open; with the parent's own copy left open it
  // would wait forever.
  close(pipeFds[1]);
  std::string error;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    error.append(buffer, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(error, "Cannot write \"" + Path("f") + "\": File too large");
  EXPECT_EQ(ReadFile(Path("f")), "earlier");
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

TEST_F(AtomicFileTest, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  WriteEarlier("f", "earlier");
  // Replacing a file by a rename needs write permission on the folder, not on the file, so the
  // mode alone would not stop it. Open has to refuse by itself.
  ASSERT_EQ(chmod(Path("f").c_str(), 0444), 0);
  AtomicFile file;
  EXPECT_FALSE(file.Open(Path("f")));
  EXPECT_EQ(file.Error(), "Cannot write \"" + Path("f") + "\": Permission denied");
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

TEST_F(AtomicFileTest, WritesAfterAFailureStayFailures) {
  AtomicFile file;
  EXPECT_FALSE(file.Open(Path("missing/f")));
  EXPECT_EQ(file.Error(), "Cannot write \"" + Path("missing/f") + "\": No such file or directory");
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_FALSE(file.Commit());
  // The first reason is the one reported.
  EXPECT_EQ(file.Error(), "Cannot write \"" + Path("missing/f") + "\": No such file or directory");
}

// A save killed while it writes (kill -9, a power loss) leaves no temporary file where the
// file system takes unnamed files.
TEST_F(AtomicFileTest, AKilledSaveLeavesNoTemporaryBehind) {
  // O_TMPFILE makes a file without a name in the folder, so the probe is gone once closed and
  // leaves nothing for the listing below.
  const int probe = open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files";
  close(probe);
  WriteEarlier("f", "earlier");
  const pid_t pid = fork();
  if (pid == 0) {
    AtomicFile file;
    const std::string piece(3 << 20, 'x');
    // SIGKILL cannot be caught, so no destructor runs in the child. The _exit below is reached
    // only if Open or Write failed, and the parent's check for the signal then fails the test.
    if (file.Open(Path("f")) && file.Write(piece.data(), piece.size())) kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(ReadFile(Path("f")), "earlier");
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

// What such a save left where only named temporaries can be made is removed by the next save
// into the folder: our names only, a minute old, and not while any process has the file open.
TEST_F(AtomicFileTest, TheNextSaveRemovesStaleTemporaries) {
  const std::string stale = ".chromaplane-0123456789abcdef.tmp";
  const std::string held = ".chromaplane-fedcba9876543210.tmp";
  const std::string fresh = ".chromaplane-00000000000000aa.tmp";
  // Near misses of the pattern: letters that are not hexadecimal digits, capitals, and another
  // prefix. They are as old as the stale file, so only their names can save them.
  const std::string others[] = {".chromaplane-notours.tmp", ".chromaplane-0123456789ABCDEF.tmp",
                                "notes.tmp"};
  const timespec twoMinutesAgo{time(nullptr) - 120, 0};
  const timespec times[2] = {twoMinutesAgo, twoMinutesAgo};
  for (const std::string& name : {stale, held, others[0], others[1], others[2]}) {
    WriteEarlier(name, "left behind");
    ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
  }
  WriteEarlier(fresh, "being written");
  // Another process still has one open: a save of a large picture, say.
  int ready[2], done[2];
  // ready tells the parent that the child has the file open; done keeps the child alive until the
  // save is over. Without the first, the save could look before the file was held.
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(Path(held).c_str(), O_RDONLY);
    char c = fd >= 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  AtomicFile file;
  ASSERT_TRUE(file.Open(Path("f"))) << file.Error();
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit()) << file.Error();
  c = 'x';
  // Sent only after Commit, since the child's exit closes the held file and would make it
  // removable.
  EXPECT_EQ(write(done[1], &c, 1), 1);
  int status = 0;
  waitpid(holder, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);

  // Everything but the stale name: held is spared for being open, fresh for its age, the others
  // for their names.
  std::vector<std::string> expected{"f", held, fresh, others[0], others[1], others[2]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
  EXPECT_EQ(ReadFile(Path("f")), "new");
}

}  // namespace
