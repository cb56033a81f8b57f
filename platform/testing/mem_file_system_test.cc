/*
 * Checks the in-memory file system against the real one, then the rules that need a closer look. A
 * single script of steps runs on both, each step turning its answers into a line of text, and the
 * lines must be equal, so no expected values are written down. A second test compares opens
 * through a directory with opens by path in three kinds of file system. The remaining tests use
 * the in-memory one alone for sharing, open files that lose their name, inode numbers and the
 * clock.
 */
#include "platform/testing/mem_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

#include "platform/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/temp_dir.h"

namespace platform::testing {
namespace {

// Directory sizes depend on the disk's file system and are left out.

// One step of a script run against a file system rooted at root; it answers
// a line of what the file system answered (error numbers and data).
struct Step {
  // Shown in the trace when a step's answers differ.
  const char* name;
  // Takes the file system and the root, and must put only what both file systems can agree on into
  // its answer: no times, inode numbers or directory sizes.
  std::function<std::string(FileSystem&, const std::string&)> run;
};

// Reads at most 64 bytes in one call, so files in the script must stay shorter than that to be
// compared whole. A failed open gives "open" and the error number, which keeps it apart from a
// failed read.
std::string readAll(FileSystem& fs, const std::string& path) {
  std::unique_ptr<File> f;
  if (int err = fs.open(path, {OpenMode::kRead, false}, &f)) return "open " + std::to_string(err);
  std::string out(64, '\0');
  std::size_t got = 0;
  int err = f->read(out.data(), out.size(), &got);
  out.resize(got);
  return "read " + std::to_string(err) + " [" + out + "]";
}

// A negative pos stands for the end of the file, and cut truncates at the position the write left.
// A refused write does not end the step: size and position are still reported, so the state after
// the failure is compared as well.
std::string writeAt(FileSystem& fs, const std::string& path, OpenMode mode, int64_t pos, std::string_view text,
                    bool cut = false) {
  std::unique_ptr<File> f;
  if (int err = fs.open(path, {mode, false}, &f)) return "open " + std::to_string(err);
  std::size_t put = 0;
  std::string r = "seek " + std::to_string(pos < 0 ? f->seekEnd() : f->seek(pos));
  r += " write " + std::to_string(f->write(text.data(), text.size(), &put)) + " " + std::to_string(put);
  if (cut) r += " truncate " + std::to_string(f->truncate());
  int64_t size = 0, at = 0;
  r += " size " + std::to_string(f->size(&size)) + " " + std::to_string(size);
  r += " tell " + std::to_string(f->tell(&at)) + " " + std::to_string(at);
  r += " close " + std::to_string(f->close()) + " again " + std::to_string(f->close());
  return r;
}

// A failed stat still prints the flags and size, which shows that both file systems leave the same
// values in info. The modification time is left out because mem runs without a clock.
std::string statText(FileSystem& fs, const std::string& path) {
  FileInfo info;
  int err = fs.stat(path, &info);
  return "stat " + std::to_string(err) + " " + std::to_string(info.exists) + std::to_string(info.isDirectory) +
         std::to_string(info.isRegular) + " " + (info.isDirectory ? "-" : std::to_string(info.size));
}

std::string listText(FileSystem& fs, const std::string& pattern, uint32_t mask) {
  std::vector<DirEntry> entries;
  int err = fs.findFiles(pattern, mask, &entries);
  std::vector<std::string> names;
  for (const DirEntry& e : entries)
    names.push_back(e.name + ":" + std::to_string(e.attributes) + ":" +
                    ((e.attributes & kAttrDirectory) != 0 ? "-" : std::to_string(e.size)));
  std::sort(names.begin(), names.end());  // directory order differs between the two
  std::string r = "find " + std::to_string(err);
  for (const std::string& n : names) r += " " + n;
  return r;
}

// The steps build on each other and must keep their order: "rename replaces" needs the files made
// by "create" and "create empties", and the later reads need its result. A new step in the middle
// can change what the following ones see. Names are appended to r as they stand, with no separator
// put in.
const std::vector<Step>& script() {
  using M = OpenMode;
  // By the truncate step a.txt holds "hello WORLD!", two zero bytes and "z", 15 bytes in all;
  // writing "L" at 3 and cutting there leaves "helL". A later rename puts "bee" from b.TXT in its
  // place.
  static const std::vector<Step> steps = {
      {"read missing", [](auto& fs, auto& r) { return readAll(fs, r + "none"); }},
      {"write missing", [](auto& fs, auto& r) { return writeAt(fs, r + "none", M::kWrite, 0, "x"); }},
      {"create", [](auto& fs, auto& r) { return writeAt(fs, r + "a.txt", M::kCreate, 0, "hello world"); }},
      {"read back", [](auto& fs, auto& r) { return readAll(fs, r + "a.txt"); }},
      {"overwrite inside", [](auto& fs, auto& r) { return writeAt(fs, r + "a.txt", M::kReadWrite, 6, "WORLD"); }},
      {"append", [](auto& fs, auto& r) { return writeAt(fs, r + "a.txt", M::kWrite, -1, "!"); }},
      {"write past end", [](auto& fs, auto& r) { return writeAt(fs, r + "a.txt", M::kWrite, 14, "z"); }},
      {"gap reads as zero", [](auto& fs, auto& r) { return readAll(fs, r + "a.txt"); }},
      {"truncate", [](auto& fs, auto& r) { return writeAt(fs, r + "a.txt", M::kReadWrite, 3, "L", true); }},
      {"after truncate", [](auto& fs, auto& r) { return readAll(fs, r + "a.txt"); }},
      {"write to read-only", [](auto& fs, auto& r) { return writeAt(fs, r + "a.txt", M::kRead, 0, "q"); }},
      {"create empties", [](auto& fs, auto& r) { return writeAt(fs, r + "b.TXT", M::kCreate, 0, "bee"); }},
      {"stat file", [](auto& fs, auto& r) { return statText(fs, r + "b.TXT"); }},
      {"stat missing", [](auto& fs, auto& r) { return statText(fs, r + "none"); }},
      {"stat under a file", [](auto& fs, auto& r) { return statText(fs, r + "a.txt/x"); }},
      {"mkdir", [](auto& fs, auto& r) { return "mkdir " + std::to_string(fs.makeDir(r + "sub")); }},
      {"mkdir again", [](auto& fs, auto& r) { return "mkdir " + std::to_string(fs.makeDir(r + "sub/")); }},
      {"mkdir deep", [](auto& fs, auto& r) { return "mkdir " + std::to_string(fs.makeDir(r + "x/y")); }},
      {"mkdir under file", [](auto& fs, auto& r) { return "mkdir " + std::to_string(fs.makeDir(r + "a.txt/y")); }},
      {"backslash path", [](auto& fs, auto& r) { return readAll(fs, r + "sub\\..\\b.TXT"); }},
      {"stat dir", [](auto& fs, auto& r) { return statText(fs, r + "sub"); }},
      {"open dir", [](auto& fs, auto& r) { return readAll(fs, r + "sub"); }},
      {"create over dir", [](auto& fs, auto& r) { return writeAt(fs, r + "sub", M::kCreate, 0, "x"); }},
      {"create in missing dir", [](auto& fs, auto& r) { return writeAt(fs, r + "x/c", M::kCreate, 0, "x"); }},
      {"hidden file", [](auto& fs, auto& r) { return writeAt(fs, r + ".hid", M::kCreate, 0, "h"); }},
      {"file in sub", [](auto& fs, auto& r) { return writeAt(fs, r + "sub/1.MSG", M::kCreate, 0, "one"); }},
      {"find *.*", [](auto& fs, auto& r) { return listText(fs, r + "*.*", 0); }},
      {"find all kinds", [](auto& fs, auto& r) { return listText(fs, r + "*.*", kAttrAny); }},
      {"find mask any case", [](auto& fs, auto& r) { return listText(fs, r + "?.txt", 0); }},
      {"find in sub", [](auto& fs, auto& r) { return listText(fs, r + "sub/*.msg", 0); }},
      {"find no match", [](auto& fs, auto& r) { return listText(fs, r + "*.jhr", 0); }},
      {"find missing dir", [](auto& fs, auto& r) { return listText(fs, r + "x/*.*", 0); }},
      {"rename replaces", [](auto& fs, auto& r) { return "rename " + std::to_string(fs.rename(r + "b.TXT", r + "a.txt")); }},
      {"replaced bytes", [](auto& fs, auto& r) { return readAll(fs, r + "a.txt") + " " + readAll(fs, r + "b.TXT"); }},
      {"create new over a file", [](auto& fs, auto& r) { return writeAt(fs, r + "a.txt", M::kCreateNew, 0, "n"); }},
      {"create new", [](auto& fs, auto& r) { return writeAt(fs, r + "new.tmp", M::kCreateNew, 0, "new"); }},
      {"appending", [](auto& fs, auto& r) {
         std::unique_ptr<File> f;
         // The third option is append. The file holds "new", and although the seek goes to 1, the
         // "+" lands at 3: the file becomes "new+" and the position 4.
         if (int err = fs.open(r + "new.tmp", {M::kReadWrite, false, true}, &f)) return "open " + std::to_string(err);
         std::size_t put = 0;
         std::string out = "seek " + std::to_string(f->seek(1));
         out += " write " + std::to_string(f->write("+", 1, &put));
         int64_t at = 0;
         out += " tell " + std::to_string(f->tell(&at)) + " " + std::to_string(at);
         return out + " " + readAll(fs, r + "new.tmp");
       }},
      {"no-replace onto a file", [](auto& fs, auto& r) {
         // The refused rename must leave the target alone, so a.txt still reads "bee" from the
         // earlier rename.
         return "rename " + std::to_string(fs.renameNoReplace(r + "new.tmp", r + "a.txt")) + " " + readAll(fs, r + "a.txt");
       }},
      {"no-replace", [](auto& fs, auto& r) {
         return "rename " + std::to_string(fs.renameNoReplace(r + "new.tmp", r + "c.txt")) + " " + readAll(fs, r + "c.txt");
       }},
      {"no-replace missing", [](auto& fs, auto& r) { return "rename " + std::to_string(fs.renameNoReplace(r + "new.tmp", r + "d")); }},
      {"sync dir", [](auto& fs, auto& r) {
         // A directory, a file and a missing name: 0, ENOTDIR and ENOENT.
         return "sync " + std::to_string(fs.syncDir(r + "sub")) + " " + std::to_string(fs.syncDir(r + "c.txt")) + " " +
                std::to_string(fs.syncDir(r + "none"));
       }},
      {"lock", [](auto& fs, auto& r) {
         std::unique_ptr<FileLock> a, b;
         // The first tryLock also makes run.lock, which the stat at the end finds as an empty
         // regular file.
         std::string out = "lock " + std::to_string(fs.tryLock(r + "run.lock", &a));
         out += " again " + std::to_string(fs.tryLock(r + "run.lock", &b));
         // Releases the lock by destroying it; without this the third attempt would fail like the
         // second.
         a.reset();
         out += " after " + std::to_string(fs.tryLock(r + "run.lock", &b));
         return out + " " + statText(fs, r + "run.lock") + " dir " + std::to_string(fs.tryLock(r + "sub", &a));
       }},
      {"rename missing", [](auto& fs, auto& r) { return "rename " + std::to_string(fs.rename(r + "none", r + "n2")); }},
      {"rename onto dir", [](auto& fs, auto& r) { return "rename " + std::to_string(fs.rename(r + "a.txt", r + "sub")); }},
      {"rename dir", [](auto& fs, auto& r) { return "rename " + std::to_string(fs.rename(r + "sub", r + "moved")); }},
      {"moved contents", [](auto& fs, auto& r) { return readAll(fs, r + "moved/1.MSG") + " " + statText(fs, r + "sub"); }},
      {"remove dir", [](auto& fs, auto& r) { return "remove " + std::to_string(fs.remove(r + "moved")); }},
      {"remove file", [](auto& fs, auto& r) { return "remove " + std::to_string(fs.remove(r + "a.txt")); }},
      {"remove again", [](auto& fs, auto& r) { return "remove " + std::to_string(fs.remove(r + "a.txt")); }},
      {"full path folds", [](auto& fs, auto& r) {
         std::string out;
         // Folds by the text to "moved/1.MSG" under the root; a wrong answer is printed in full
         // instead of "same", to make the failure readable.
         int err = fs.fullPath(r + "moved/./../moved/1.MSG", &out);
         return "full " + std::to_string(err) + " " + (out == r + "moved/1.MSG" ? "same" : out);
       }},
      {"full path of a dir", [](auto& fs, auto& r) {
         std::string out;
         // The closing slash must survive, though folding alone would drop it.
         int err = fs.fullPath(r + "moved/", &out);
         return "full " + std::to_string(err) + " " + (out == r + "moved/" ? "same" : out);
       }},
  };
  return steps;
}

TEST(MemFileSystemTest, AnswersAsThePosixFileSystemDoes) {
  TempDir dir;
  PosixFileSystem posix;
  MemFileSystem mem;
  // mem starts with nothing but "/", so the temporary directory's path has to be made there too;
  // without it the steps would fail with ENOENT. Both then use the very same path strings, one in
  // memory and one on disk.
  ASSERT_TRUE(mem.makeDirs(dir.path()));
  for (const Step& step : script()) {
    SCOPED_TRACE(step.name);
    // Each step runs on both file systems before the next one starts, so the two stay in the same
    // state and the first difference names the step that caused it.
    EXPECT_EQ(step.run(mem, dir.path()), step.run(posix, dir.path()));
  }
  // Same bytes left behind.
  EXPECT_EQ(mem.file(dir.file("moved/1.MSG")), dir.read("moved/1.MSG"));
  // A hidden file that no later step touches, compared here straight from the stored bytes rather
  // than through an open.
  EXPECT_EQ(mem.file(dir.file(".hid")), dir.read(".hid"));
}

// What an open answers, and the bytes of the file it opened.
std::string opened(int err, std::unique_ptr<File>& f) {
  // Returns before touching f: in the reuse case below it may still hold the file of an earlier
  // open, whose bytes would be reported as this one's.
  if (err != 0) return "open " + std::to_string(err);
  std::string out(64, '\0');
  std::size_t got = 0;
  const int readErr = f->read(out.data(), out.size(), &got);
  out.resize(got);
  return "read " + std::to_string(readErr) + " [" + out + "]";
}

// Files opened by name in an open directory answer as the opens of the
// directory's path followed by the name, in each kind of file system: a
// name that a path reads differently ("/" or "\\" in it, none at all)
// included. One file object serves one open after another.
TEST(MemFileSystemTest, DirectoryOpensAnswerAsPathOpens) {
  TempDir dir;
  PosixFileSystem posix;
  MemFileSystem mem;
  // makeDirs makes each missing level, the temporary directory's own included; on disk makeDir
  // makes one level per call, so "in" has to come before "in/sub".
  ASSERT_TRUE(mem.makeDirs(dir.file("in/sub")));
  ASSERT_EQ(posix.makeDir(dir.file("in")), 0);
  ASSERT_EQ(posix.makeDir(dir.file("in/sub")), 0);
  for (const auto& [name, bytes] : {std::pair{"in/a.tic", "AAA"}, {"in/B.TIC", "B"}, {"in/sub/c.tic", "C"}}) {
    dir.write(name, bytes);
    // The same files go to the disk and to memory; setFile needs the directories made above and
    // answers false without them.
    ASSERT_TRUE(mem.setFile(dir.file(name), bytes));
  }
  // Wraps the real file system, so until a fault is set it should answer as posix does.
  FaultyFileSystem faulty(posix);
  const std::pair<const char*, FileSystem*> kinds[] = {{"posix", &posix}, {"mem", &mem}, {"faulty", &faulty}};
  // Covers a plain name, one that differs only in case, a missing one, a directory, both
  // separators, and the empty name, which leaves just the directory's path.
  const char* names[] = {"a.tic", "B.TIC", "b.tic", "missing.tic", "sub", "sub/c.tic", "sub\\c.tic", ""};
  const OpenOptions options[] = {{OpenMode::kRead}, {.mode = OpenMode::kRead, .regularOnly = true}};
  for (const auto& [kind, fs] : kinds) {
    // The directory is opened with and without a closing slash; names must be joined to it
    // properly either way.
    for (const std::string& path : {dir.file("in"), dir.file("in/")}) {
      SCOPED_TRACE(std::string(kind) + " " + path);
      std::unique_ptr<Directory> in;
      ASSERT_EQ(fs->openDir(path, &in), 0);
      // Declared outside the loops on purpose, so that each open is handed the object left by the
      // one before, including after a failed open.
      std::unique_ptr<File> reused;
      for (const char* name : names) {
        for (const OpenOptions& o : options) {
          SCOPED_TRACE(name);
          std::unique_ptr<File> byPath;
          // The expected answer comes from the same file system's open by path, so each kind is
          // held to its own behaviour and not to that of another kind.
          const std::string want = opened(fs->open(dir.file("in/") + name, o, &byPath), byPath);
          EXPECT_EQ(opened(in->open(name, o, &reused), reused), want);
        }
      }
    }
    std::unique_ptr<Directory> none;
    // The trace of the loop above has ended here, so the kind is added to the message by hand.
    EXPECT_EQ(fs->openDir(dir.file("nowhere"), &none), ENOENT) << kind;
    EXPECT_EQ(fs->openDir(dir.file("in/a.tic"), &none), ENOTDIR) << kind;
  }
  // The faults of a path reach the opens made through the directory.
  std::unique_ptr<Directory> in;
  ASSERT_EQ(faulty.openDir(dir.file("in/"), &in), 0);
  // Set after the directory was opened, so the fault must be looked up at each open and not once
  // in openDir. The name is given relative to the temporary directory.
  faulty.failOpen("in/a.tic", EACCES);
  std::unique_ptr<File> f;
  EXPECT_EQ(in->open("a.tic", {OpenMode::kRead}, &f), EACCES);
  // Another file in the same directory is not affected.
  EXPECT_EQ(in->open("B.TIC", {OpenMode::kRead}, &f), 0);
  faulty.heal();
  faulty.resetCounts();
  // Counting starts anew after the reset: the first open passes, the second gets EIO, and the
  // count is then 2 because a failed call counts too.
  faulty.failCall(FsOp::kOpen, 2, EIO);
  EXPECT_EQ(in->open("a.tic", {OpenMode::kRead}, &f), 0);
  EXPECT_EQ(in->open("a.tic", {OpenMode::kRead}, &f), EIO);
  EXPECT_EQ(faulty.calls(FsOp::kOpen), 2);
}

TEST(MemFileSystemTest, DenyWriteOpensExcludeWritersButShareReaders) {
  MemFileSystem fs;
  ASSERT_TRUE(fs.setFile("/base.jhr", "JAM"));
  // plain stays open to the end, which shows that a handle without denyWrite does not stand in the
  // way of the later locks.
  std::unique_ptr<File> reader1, reader2, writer, plain;
  // The second option is denyWrite. The two readers bring readLocks to 2, and a writer is refused
  // until both are gone.
  ASSERT_EQ(fs.open("/base.jhr", {OpenMode::kRead, true}, &reader1), 0);
  EXPECT_EQ(fs.open("/base.jhr", {OpenMode::kRead, true}, &reader2), 0);
  EXPECT_EQ(fs.open("/base.jhr", {OpenMode::kReadWrite, true}, &writer), EACCES);
  EXPECT_EQ(fs.open("/base.jhr", {OpenMode::kCreate, true}, &writer), EACCES);
  EXPECT_EQ(fs.file("/base.jhr"), "JAM");  // a denied create empties nothing
  // Without denyWrite the open succeeds even while the readers hold the file.
  EXPECT_EQ(fs.open("/base.jhr", {OpenMode::kReadWrite, false}, &plain), 0);
  reader1->close();
  reader2.reset();  // the destructor releases as close does
  ASSERT_EQ(fs.open("/base.jhr", {OpenMode::kReadWrite, true}, &writer), 0);
  // The writer excludes readers too; the refused open leaves reader1 as it was, a closed file.
  EXPECT_EQ(fs.open("/base.jhr", {OpenMode::kRead, true}, &reader1), EACCES);
  writer->close();
  // This replaces the File closed above, and its destructor calls close() again. That second close
  // must release nothing, or it would take away the lock just gained.
  EXPECT_EQ(fs.open("/base.jhr", {OpenMode::kRead, true}, &reader1), 0);
}

TEST(MemFileSystemTest, AnOpenFileOutlivesItsRemovalAndReplacement) {
  MemFileSystem fs;
  ASSERT_TRUE(fs.setFile("/old", "old bytes"));
  ASSERT_TRUE(fs.setFile("/new", "new"));
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.open("/old", {OpenMode::kRead, false}, &f), 0);
  // "/old" now names the data of "/new"; the old data has no name left and is kept alive by f
  // alone.
  ASSERT_EQ(fs.rename("/new", "/old"), 0);
  std::string buf(20, '\0');
  std::size_t got = 0;
  ASSERT_EQ(f->read(buf.data(), buf.size(), &got), 0);
  // The read asked for 20 bytes and got the 9 there are, so the rest of buf is cut off before
  // comparing.
  EXPECT_EQ(buf.substr(0, got), "old bytes");
  EXPECT_EQ(fs.file("/old"), "new");
  // The rename must also take the old name away, leaving one path.
  EXPECT_EQ(fs.paths(), (std::vector<std::string>{"/old"}));
}

// Every file has an inode number of its own, kept by a rename; a file made
// anew in the place of another is another file.
TEST(MemFileSystemTest, StatTellsFilesApart) {
  MemFileSystem fs;
  fs.setFile("/a", "1");
  // Same bytes as "/a" and, without a clock, the same time, so only the inode number can tell the
  // two apart: 1 and 2.
  fs.setFile("/b", "1");
  FileInfo a, b, moved;
  ASSERT_EQ(fs.stat("/a", &a), 0);
  ASSERT_EQ(fs.stat("/b", &b), 0);
  EXPECT_FALSE(sameFile(a, b));
  ASSERT_EQ(fs.rename("/a", "/c"), 0);
  ASSERT_EQ(fs.stat("/c", &moved), 0);
  // The rename moves the node with its data, so "/c" still has inode 1.
  EXPECT_TRUE(sameFile(a, moved));
  // Replacing the file gives it new data with inode 3, though the path is unchanged.
  fs.setFile("/c", "2");
  ASSERT_EQ(fs.stat("/c", &moved), 0);
  EXPECT_FALSE(sameFile(a, moved));
}

TEST(MemFileSystemTest, TimesComeFromTheClock) {
  struct Fixed final : Clock {
    // A fixed time, so the value found in the listing can be compared exactly.
    LocalTime now() override { return {2002, 12, 21, 10, 30, 0, 0, 6}; }
  } clock;
  // The file system keeps only a pointer to the clock, so the clock is declared first and
  // destroyed last.
  MemFileSystem fs(&clock);
  ASSERT_TRUE(fs.setFile("/a.tic", "x"));
  std::vector<DirEntry> entries;
  // "*.TIC" finds "a.tic" because masks ignore case, and mask 0 is enough for a file that is
  // neither hidden nor a directory.
  ASSERT_EQ(fs.findFiles("/*.TIC", 0, &entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].modified.year, 2002);
  EXPECT_EQ(entries[0].dosTime, dosFileTime(clock.now()));
}

}  // namespace
}  // namespace platform::testing
