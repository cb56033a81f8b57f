// One table of what every kind of message base promises through MsgArea
// (creation, opening, writing and reading back, numbering, close results
// and refusals), run against each kind on a real directory and in memory.
// Where the kinds differ, a row says what each does and why; a refusal
// leaves every byte under the node's directory as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/msg_area.h"
#include "msgbase/msg_attributes.h"
#include "msgbase/msg_date.h"
#include "msgbase/stream_providers.h"
#include "msgbase/testing/library_env.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/forwarding_file_system.h"
#include "platform/testing/mem_file_system.h"
#include "platform/testing/temp_dir.h"

namespace msgbase {
namespace {

using platform::testing::FsOp;

enum class Kind { kMsgDir, kSquish, kJam };
enum class Disk { kTemp, kMemory };

// One answer for each kind.
template <typename T>
struct PerKind {
  T msgDir;
  T squish;
  T jam;
  const T& of(Kind k) const { return k == Kind::kMsgDir ? msgDir : k == Kind::kSquish ? squish : jam; }
};

// A file system mounted read-only: nothing is made, changed or removed.
class ReadOnlyFileSystem final : public platform::testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int open(std::string_view path, platform::OpenOptions options,
           std::unique_ptr<platform::File>* out) override {
    if (options.mode != platform::OpenMode::kRead) return EROFS;
    return ForwardingFileSystem::open(path, options, out);
  }
  int remove(std::string_view) override { return EROFS; }
  int rename(std::string_view, std::string_view) override { return EROFS; }
  int renameNoReplace(std::string_view, std::string_view) override { return EROFS; }
  int tryLock(std::string_view, std::unique_ptr<platform::FileLock>*) override { return EROFS; }
  int makeDir(std::string_view) override { return EROFS; }
};

// What a posted message carries; read back field by field.
struct Message {
  std::string from = "Fennick Robot";
  std::string to = "All";
  std::string subject = "File echo statistics";
  std::vector<std::string> lines = {"First line", "Second line"};
};

const platform::FidoAddr kOrigin{2, 5020, 1042, 0};
const MsgDateTime kWritten = testing::dateTime(2026, 3, 14, 12, 34, 56);
const MsgDateTime kArrived = testing::dateTime(2026, 3, 15, 8, 10, 20);

class Contract;

struct Row {
  const char* name;
  void (*steps)(Contract& b);
  // Why the row does not run for a kind (it does not apply, or a known
  // difference to be mended in that kind); none where it runs.
  PerKind<const char*> skip = {nullptr, nullptr, nullptr};
  // Runs in memory only: on disk an empty path names the working directory.
  bool memoryOnly = false;
};

class Contract : public ::testing::TestWithParam<std::tuple<Kind, Disk, const Row*>> {
 protected:
  Contract() {
    if (disk() == Disk::kMemory) {
      mem_.makeDirs("/node");
      root_ = "/node/";
    } else {
      root_ = dir_.path();
    }
    resetStreamProviders();
    installStreamProviders(faulty_, clock_);
  }
  ~Contract() override { resetStreamProviders(); }

 public:
  Kind kind() const { return std::get<0>(GetParam()); }
  Disk disk() const { return std::get<1>(GetParam()); }
  const Row& row() const { return *std::get<2>(GetParam()); }
  template <typename T>
  T per(const PerKind<T>& values) const {
    return values.of(kind());
  }

  // The file system under the library, without faults.
  platform::FileSystem& fs() {
    if (disk() == Disk::kMemory) return mem_;
    return posix_;
  }
  platform::testing::FaultyFileSystem& faulty() { return faulty_; }
  // From now on the library sees the node's disk mounted read-only.
  void mountReadOnly() { installStreamProviders(readOnly_, clock_); }

  std::string base(const std::string& name) const { return root_ + name; }
  // The kind's letter of an area identifier.
  std::string letter() const { return per<std::string>({"F", "S", "J"}); }
  std::string id(const std::string& name) const { return letter() + base(name); }
  // The file of base name with extension ext, as the kinds create it.
  std::string file(const std::string& name, const std::string& ext) const { return base(name) + "." + ext; }

  // An area object of the kind, not opened.
  std::unique_ptr<MsgArea> object() {
    std::unique_ptr<MsgArea> area;
    EXPECT_TRUE(createAreaObject(&area, id("x")));
    return area;
  }
  // The base name opened, or created when missing, through its identifier.
  std::unique_ptr<MsgArea> openById(const std::string& name) {
    std::unique_ptr<MsgArea> area;
    EXPECT_TRUE(openAreaById(&area, id(name))) << (area ? area->lastError() : 0);
    return area;
  }

  // Stores m as a new message and gives its number (0 when it failed).
  int32_t post(MsgArea& area, const Message& m = Message()) {
    if (!area.startMessage()) {
      ADD_FAILURE() << "startMessage: " << area.lastError();
      return 0;
    }
    const int32_t number = area.currentNumber();
    area.setAreaKind(1);
    area.setFromAddress(kOrigin, true);
    area.setFromName(Str255(m.from));
    area.setToName(Str255(m.to));
    area.setSubject(Str255(m.subject));
    area.setDateWritten(kWritten);
    area.setDateArrived(kArrived);
    area.setAttribute(kAttrPrivate, true);
    for (const std::string& line : m.lines) area.body().writeTextLine(line);
    bool written = area.writeMessage();
    EXPECT_TRUE(written) << area.lastError();
    EXPECT_TRUE(area.closeMessage());
    return written ? number : 0;
  }
  // A base of count messages, closed again; the numbers they got.
  std::vector<int32_t> makeBase(const std::string& name, int count) {
    std::unique_ptr<MsgArea> area = openById(name);
    std::vector<int32_t> numbers;
    if (!area) return numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(post(*area));
    EXPECT_TRUE(closeAreaById(&area));
    return numbers;
  }

  // Every directory and file below top (the node's directory by default),
  // with the bytes of each file.
  std::map<std::string, std::string> tree() { return tree(root_); }
  std::map<std::string, std::string> tree(const std::string& top) {
    std::map<std::string, std::string> out;
    collect(top, &out);
    return out;
  }
  std::string bytes(const std::string& path) {
    std::unique_ptr<platform::File> f;
    if (fs().open(path, {}, &f) != 0) return "(unreadable)";
    std::string data;
    char buf[4096];
    std::size_t got = 0;
    while (f->read(buf, sizeof buf, &got) == 0 && got > 0) data.append(buf, got);
    return data;
  }
  void cut(const std::string& path, int64_t size) {
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(0, fs().open(path, {.mode = platform::OpenMode::kReadWrite}, &f));
    ASSERT_EQ(0, f->seek(size));
    ASSERT_EQ(0, f->truncate());
    ASSERT_EQ(0, f->close());
  }

  // A failure is told by a code of the kind's own range.
  void expectKindCode(MsgArea& area) const {
    const int32_t low = per<int32_t>({0x1000, 0x3000, 0x2000});
    EXPECT_GE(area.lastError(), low);
    EXPECT_LE(area.lastError(), low + 0xFFF);
  }

  // openAreaById of base name refuses, makes nothing anew and changes no
  // byte; the object it leaves tells why.
  void expectRefused(const std::string& name) {
    const auto before = tree();
    std::unique_ptr<MsgArea> area;
    EXPECT_FALSE(openAreaById(&area, id(name)));
    ASSERT_NE(nullptr, area);
    expectKindCode(*area);
    EXPECT_FALSE(area->isOpen());
    EXPECT_TRUE(disposeArea(&area));
    faulty_.heal();
    installStreamProviders(faulty_, clock_);
    EXPECT_EQ(before, tree());
  }

 private:
  void collect(const std::string& dir, std::map<std::string, std::string>* out) {
    std::vector<platform::DirEntry> entries;
    fs().findFiles(dir + "*", platform::kAttrAny, &entries);
    for (const platform::DirEntry& e : entries) {
      const std::string path = dir + e.name;
      if ((e.attributes & platform::kAttrDirectory) != 0) {
        (*out)[path + "/"] = "";
        collect(path + "/", out);
      } else {
        (*out)[path] = bytes(path);
      }
    }
  }

  platform::testing::TempDir dir_;
  platform::PosixFileSystem posix_;
  platform::testing::MemFileSystem mem_;
  platform::testing::FaultyFileSystem faulty_{fs()};
  ReadOnlyFileSystem readOnly_{fs()};
  platform::testing::FakeClock clock_{platform::testing::FakeClock::at(2026, 3, 14, 12, 34, 56)};
  std::string root_;
};

std::vector<std::string> bodyLines(MsgArea& area) {
  std::vector<std::string> lines;
  area.body().seek(0);
  std::string line;
  while (!area.body().atEnd()) {
    area.body().readTextLine(&line, 16384);
    lines.push_back(line);
  }
  return lines;
}

void expectSameTime(const MsgDateTime& want, const MsgDateTime& got) {
  EXPECT_EQ(std::make_tuple(want.year, want.month, want.day, want.hour, want.minute, want.second),
            std::make_tuple(got.year, got.month, got.day, got.hour, got.minute, got.second));
}

// --- The rows ------------------------------------------------------------------------

// The base's directory is made with it, every missing level.
void newBase(Contract& b) {
  std::unique_ptr<MsgArea> area = b.openById("fido/echo");
  ASSERT_NE(nullptr, area);
  EXPECT_TRUE(area->isOpen());
  EXPECT_TRUE(area->areaExists(b.base("fido/echo")));
  EXPECT_EQ(0, area->messageCount());
  // Squish answers its next unique id: still above every number there is.
  EXPECT_EQ(b.per<int32_t>({0, 1, 0}), area->highNumber());
  // *.MSG leaves 1 to the tossers, which keep their high-water mark there.
  const int32_t first = b.post(*area);
  EXPECT_EQ(b.per<int32_t>({2, 1, 1}), first);
  EXPECT_EQ(1, area->messageCount());
  EXPECT_TRUE(area->messageExists(first));
  EXPECT_TRUE(area->closeArea());
  EXPECT_FALSE(area->isOpen());
  EXPECT_TRUE(area->closeArea());  // nothing open: nothing to lose
  EXPECT_TRUE(closeAreaById(&area));
}

void existingBase(Contract& b) {
  const std::vector<int32_t> numbers = b.makeBase("echo", 2);
  ASSERT_EQ(2u, numbers.size());
  std::unique_ptr<MsgArea> area = b.object();
  ASSERT_TRUE(area->openArea(b.base("echo"))) << area->lastError();
  EXPECT_TRUE(area->isOpen());
  EXPECT_EQ(2, area->messageCount());
  for (int32_t n : numbers) EXPECT_TRUE(area->messageExists(n)) << n;
  EXPECT_EQ(numbers[1] + b.per<int32_t>({0, 1, 0}), area->highNumber());
  EXPECT_EQ(numbers[1] + 1, b.post(*area));
  EXPECT_EQ(3, area->messageCount());
  EXPECT_TRUE(closeAreaById(&area));
}

// Reopened by a new object, so that what comes back is what the files hold.
void readBack(Contract& b, const Message& m, const Message& want) {
  std::unique_ptr<MsgArea> area = b.openById("echo");
  ASSERT_NE(nullptr, area);
  const int32_t number = b.post(*area, m);
  ASSERT_NE(0, number);
  ASSERT_TRUE(closeAreaById(&area));

  area = b.openById("echo");
  ASSERT_NE(nullptr, area);
  area->seekNumber(number);
  ASSERT_EQ(number, area->currentNumber());
  ASSERT_TRUE(area->readMessage()) << area->lastError();
  EXPECT_EQ(want.from, area->fromName().str());
  EXPECT_EQ(want.to, area->toName().str());
  EXPECT_EQ(want.subject, area->subject().str());
  MsgDateTime d;
  area->dateWritten(&d);
  expectSameTime(kWritten, d);
  area->dateArrived(&d);
  expectSameTime(kArrived, d);
  EXPECT_TRUE(area->hasAttribute(kAttrPrivate));
  EXPECT_FALSE(area->hasAttribute(kAttrCrash));
  platform::FidoAddr from;
  area->fromAddress(&from);
  EXPECT_EQ(std::make_tuple(kOrigin.zone, kOrigin.net, kOrigin.node, kOrigin.point),
            std::make_tuple(from.zone, from.net, from.node, from.point));
  // The kludges come first, in the kind's order; the text follows them.
  std::vector<std::string> lines = bodyLines(*area);
  ASSERT_GE(lines.size(), want.lines.size() + 1);
  EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.starts_with("\x01MSGID: 2:5020/1042 "); }));
  EXPECT_EQ(want.lines, std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(want.lines.size()),
                                                 lines.end()));
  EXPECT_TRUE(area->closeMessage());
  EXPECT_TRUE(closeAreaById(&area));
}

void fieldsReadBack(Contract& b) { readBack(b, Message(), Message()); }

// Each kind keeps its own field widths: 35 characters for the names in
// the *.MSG and Squish headers, the whole name in a JAM subfield.
void longNames(Contract& b) {
  Message m;
  m.from = std::string(50, 'f');
  m.to = std::string(50, 't');
  m.subject = std::string(100, 's');
  Message want = m;
  want.from.resize(b.per<std::size_t>({35, 35, 50}));
  want.to.resize(b.per<std::size_t>({35, 35, 50}));
  want.subject.resize(b.per<std::size_t>({71, 71, 100}));
  readBack(b, m, want);
}

void consecutiveNumbers(Contract& b) {
  std::unique_ptr<MsgArea> area = b.openById("echo");
  ASSERT_NE(nullptr, area);
  std::vector<int32_t> numbers;
  for (int i = 0; i < 3; ++i) numbers.push_back(b.post(*area));
  EXPECT_EQ(numbers[0] + 1, numbers[1]);
  EXPECT_EQ(numbers[1] + 1, numbers[2]);
  EXPECT_EQ(3, area->messageCount());
  EXPECT_EQ(numbers[2] + b.per<int32_t>({0, 1, 0}), area->highNumber());
  for (int32_t n : numbers) EXPECT_TRUE(area->messageExists(n)) << n;
  EXPECT_FALSE(area->messageExists(numbers[2] + 1));
  EXPECT_TRUE(closeAreaById(&area));
}

void deletedMessage(Contract& b) {
  const std::vector<int32_t> numbers = b.makeBase("echo", 3);
  ASSERT_EQ(3u, numbers.size());
  const int32_t last = numbers[2];
  std::unique_ptr<MsgArea> area = b.openById("echo");
  ASSERT_NE(nullptr, area);
  area->seekNumber(last);
  ASSERT_EQ(last, area->currentNumber());
  ASSERT_TRUE(area->deleteMessage()) << area->lastError();
  EXPECT_FALSE(area->messageExists(last));
  EXPECT_TRUE(area->messageExists(numbers[0]));
  EXPECT_EQ(2, area->messageCount());
  // While the base stays open no number is handed out twice.
  EXPECT_EQ(last + 1, b.post(*area));
  area->seekNumber(last + 1);
  ASSERT_TRUE(area->deleteMessage());
  EXPECT_EQ(2, area->messageCount());
  EXPECT_TRUE(closeAreaById(&area));

  // Squish keeps its next unique id and JAM its index records; a *.MSG
  // directory keeps nothing but its files, so the next open numbers on from
  // the highest file there is.
  area = b.openById("echo");
  ASSERT_NE(nullptr, area);
  EXPECT_EQ(2, area->messageCount());
  EXPECT_EQ(b.per<int32_t>({last, last + 2, last + 2}), b.post(*area));
  EXPECT_TRUE(closeAreaById(&area));
}

void abandonedMessage(Contract& b) {
  const std::vector<int32_t> numbers = b.makeBase("echo", 1);
  ASSERT_EQ(1u, numbers.size());
  const auto before = b.tree();
  std::unique_ptr<MsgArea> area = b.openById("echo");
  ASSERT_NE(nullptr, area);
  ASSERT_TRUE(area->startMessage());
  const int32_t started = area->currentNumber();
  EXPECT_GT(started, numbers[0]);
  area->setFromName(Str255("Nobody"));
  area->body().writeTextLine("never stored");
  EXPECT_TRUE(area->closeMessage());
  EXPECT_FALSE(area->messageExists(started));
  EXPECT_EQ(1, area->messageCount());
  EXPECT_TRUE(closeAreaById(&area));
  EXPECT_EQ(before, b.tree());
}

void closeMessageResults(Contract& b) {
  std::unique_ptr<MsgArea> area = b.openById("echo");
  ASSERT_NE(nullptr, area);
  EXPECT_FALSE(area->closeMessage());  // none started
  ASSERT_TRUE(area->startMessage());
  area->body().writeTextLine("text");
  ASSERT_TRUE(area->writeMessage());
  EXPECT_TRUE(area->closeMessage());
  EXPECT_FALSE(area->closeMessage());
  EXPECT_TRUE(closeAreaById(&area));
}

// A close that fails may have lost what was written: it is answered false
// where the kind holds the file, *.MSG the message's own file, Squish and
// JAM the base's files.
void failedClose(Contract& b) {
  std::unique_ptr<MsgArea> area = b.openById("echo");
  ASSERT_NE(nullptr, area);
  ASSERT_TRUE(area->startMessage());
  area->body().writeTextLine("text");
  ASSERT_TRUE(area->writeMessage());
  b.faulty().failCall(FsOp::kClose, 1, EIO, true);
  EXPECT_EQ(b.per<bool>({false, true, true}), area->closeMessage());
  EXPECT_EQ(b.per<bool>({true, false, false}), area->closeArea());
  b.expectKindCode(*area);
  EXPECT_FALSE(area->isOpen());
  b.faulty().heal();
  EXPECT_TRUE(disposeArea(&area));
}

void writeWithoutStart(Contract& b) {
  b.makeBase("echo", 1);
  const auto before = b.tree();
  std::unique_ptr<MsgArea> area = b.openById("echo");
  ASSERT_NE(nullptr, area);
  EXPECT_FALSE(area->writeMessage());
  b.expectKindCode(*area);
  EXPECT_EQ(1, area->messageCount());
  EXPECT_TRUE(closeAreaById(&area));
  EXPECT_EQ(before, b.tree());
}

void startOnAClosedArea(Contract& b) {
  std::unique_ptr<MsgArea> area = b.object();
  EXPECT_FALSE(area->startMessage());
  b.expectKindCode(*area);
  EXPECT_TRUE(b.tree().empty());
}

// Whatever createArea answers over a base that is there, the base is never
// made anew: its messages stay, and an area that opens holds them.
void createOverExisting(Contract& b) {
  b.makeBase("echo", 2);
  const auto before = b.tree();
  std::unique_ptr<MsgArea> area = b.object();
  if (area->createArea(b.base("echo"))) {
    EXPECT_TRUE(area->isOpen());
    EXPECT_EQ(2, area->messageCount());
  } else {
    b.expectKindCode(*area);
    EXPECT_FALSE(area->isOpen());
  }
  EXPECT_TRUE(disposeArea(&area));
  EXPECT_EQ(before, b.tree());
}

void missingBase(Contract& b) {
  std::unique_ptr<MsgArea> area = b.object();
  EXPECT_FALSE(area->areaExists(b.base("echo")));
  EXPECT_FALSE(area->openArea(b.base("echo")));
  b.expectKindCode(*area);
  EXPECT_FALSE(area->isOpen());
  EXPECT_TRUE(b.tree().empty());
}

// Squish: the data file cut inside its base header; JAM: the header file
// likewise; *.MSG: the base's path is a file where the directory should be.
void cutHeader(Contract& b) {
  if (b.kind() == Kind::kMsgDir) {
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(0, b.fs().open(b.base("echo"), {.mode = platform::OpenMode::kCreate}, &f));
    std::size_t put = 0;
    ASSERT_EQ(0, f->write("not a directory", 15, &put));
    ASSERT_EQ(0, f->close());
  } else {
    b.makeBase("echo", 2);
    b.cut(b.file("echo", b.per<std::string>({"", "sqd", "jhr"})), 100);
  }
  b.expectRefused("echo");
}

// The base's last message cut short (the end of the Squish data file, of
// the JAM text file): no message goes in and no byte changes. JAM refuses
// the open; Squish opens and refuses the write, where it checks the frame
// that the new one would be linked to.
void cutLastMessage(Contract& b) {
  b.makeBase("echo", 2);
  const std::string f = b.file("echo", b.per<std::string>({"", "sqd", "jdt"}));
  b.cut(f, static_cast<int64_t>(b.bytes(f).size()) - 5);
  const auto before = b.tree();
  std::unique_ptr<MsgArea> area;
  EXPECT_EQ(b.per<bool>({false, true, false}), openAreaById(&area, b.id("echo")));
  ASSERT_NE(nullptr, area);
  if (area->isOpen()) {
    ASSERT_TRUE(area->startMessage());
    area->body().writeTextLine("text");
    EXPECT_FALSE(area->writeMessage());
    area->closeMessage();
  }
  b.expectKindCode(*area);
  EXPECT_TRUE(disposeArea(&area));
  EXPECT_EQ(before, b.tree());
}

// Each file of the base in turn is missing; the others are left as they are.
void missingFile(Contract& b) {
  const std::vector<std::string> files =
      b.per<std::vector<std::string>>({{}, {"sqd", "sqi"}, {"jhr", "jdx", "jdt"}});
  for (const std::string& ext : files) {
    SCOPED_TRACE(ext);
    const std::string name = "echo-" + ext;
    b.makeBase(name, 2);
    ASSERT_EQ(0, b.fs().remove(b.file(name, ext)));
    b.expectRefused(name);
  }
}

void unreadableBase(Contract& b) {
  b.makeBase("echo", 1);
  b.faulty().failCall(FsOp::kOpen, 1, EACCES, true);
  b.faulty().failCall(FsOp::kFindFiles, 1, EACCES, true);
  b.expectRefused("echo");
}

// A directory whose mode forbids writing, where the tests do not run as
// root; otherwise (and in memory) a file system mounted read-only.
void readOnlyNewBase(Contract& b) {
  struct Writable {
    std::string dir;
    ~Writable() {
      if (!dir.empty()) ::chmod(dir.c_str(), 0755);
    }
  } restore;
  if (b.disk() == Disk::kTemp && ::geteuid() != 0) {
    ASSERT_EQ(0, ::chmod(b.base("").c_str(), 0555));
    restore.dir = b.base("");
  } else {
    b.mountReadOnly();
  }
  b.expectRefused("echo");
}

// *.MSG holds no file while the base is open: a read-only mount opens,
// and the message is refused when it is started. Squish and JAM hold their
// files for writing from the open on, and refuse there.
void readOnlyExistingBase(Contract& b) {
  b.makeBase("echo", 1);
  const auto before = b.tree();
  b.mountReadOnly();
  std::unique_ptr<MsgArea> area;
  EXPECT_EQ(b.per<bool>({true, false, false}), openAreaById(&area, b.id("echo")));
  ASSERT_NE(nullptr, area);
  if (area->isOpen()) {
    EXPECT_FALSE(area->startMessage());
  }
  b.expectKindCode(*area);
  EXPECT_TRUE(disposeArea(&area));
  EXPECT_EQ(before, b.tree());
}

// An empty path names no base: nothing is made anywhere.
void emptyPath(Contract& b) {
  const auto before = b.tree("/");
  std::unique_ptr<MsgArea> area;
  EXPECT_FALSE(openAreaById(&area, b.letter()));
  if (area) {
    b.expectKindCode(*area);
    EXPECT_FALSE(area->isOpen());
  }
  disposeArea(&area);
  EXPECT_EQ(before, b.tree("/"));
}

// A path ending in a separator: the directory itself for *.MSG; for the
// kinds named by a file stem it names none, and no hidden file is made.
void directoryPath(Contract& b) {
  if (b.kind() == Kind::kMsgDir) {
    std::unique_ptr<MsgArea> area = b.openById("echo/");
    ASSERT_NE(nullptr, area);
    EXPECT_NE(0, b.post(*area));
    EXPECT_TRUE(closeAreaById(&area));
    area = b.openById("echo");
    ASSERT_NE(nullptr, area);
    EXPECT_EQ(1, area->messageCount());
    EXPECT_TRUE(closeAreaById(&area));
    return;
  }
  ASSERT_EQ(0, b.fs().makeDir(b.base("echo")));
  b.expectRefused("echo/");
}

const Row kRows[] = {
    {"NewBaseFirstNumberAndClose", newBase},
    {"ExistingBaseOpensWithItsMessages", existingBase},
    {"FieldsAndBodyReadBack", fieldsReadBack},
    {"LongFieldsKeepTheKindsWidths", longNames},
    {"ConsecutiveWritesTakeConsecutiveNumbers", consecutiveNumbers},
    {"DeletedMessageGoneAndItsNumberNotReused", deletedMessage},
    {"StartedMessageNeverWrittenLeavesNothing", abandonedMessage},
    {"CloseMessageAnswersWhetherOneWasOpen", closeMessageResults},
    {"FailedCloseIsReported", failedClose},
    {"WriteWithoutStartIsRefused", writeWithoutStart},
    {"StartOnAClosedAreaIsRefusedWithACode", startOnAClosedArea},
    {"CreateOverAnExistingBaseKeepsIt", createOverExisting},
    {"MissingBaseDoesNotOpen", missingBase},
    {"CutLastMessageTakesNoMessage",
     cutLastMessage,
     {"a *.MSG base has no file that holds several messages", nullptr, nullptr}},
    {"CutHeaderIsRefused", cutHeader},
    {"MissingFileIsRefused", missingFile, {"a *.MSG base has no files of its own", nullptr, nullptr}},
    {"UnreadableBaseIsRefused", unreadableBase},
    {"ReadOnlyDirectoryMakesNoBase", readOnlyNewBase},
    {"ReadOnlyMountTakesNoMessage", readOnlyExistingBase},
    {"EmptyPathIsRefused", emptyPath, {}, true},
    {"DirectoryPathNamesNoStem", directoryPath},
};

TEST_P(Contract, Holds) {
  if (const char* reason = per(row().skip)) GTEST_SKIP() << reason;
  if (row().memoryOnly && disk() != Disk::kMemory) GTEST_SKIP() << "in memory only";
  row().steps(*this);
}

std::vector<const Row*> rows() {
  std::vector<const Row*> out;
  for (const Row& r : kRows) out.push_back(&r);
  return out;
}

// How the parameters read in test listings.
void PrintTo(Kind kind, std::ostream* os) { *os << PerKind<const char*>{"*.MSG", "Squish", "JAM"}.of(kind); }
void PrintTo(Disk disk, std::ostream* os) { *os << (disk == Disk::kTemp ? "disk" : "memory"); }
void PrintTo(const Row* row, std::ostream* os) { *os << row->name; }

std::string caseName(const ::testing::TestParamInfo<Contract::ParamType>& param) {
  const auto& [kind, disk, row] = param.param;
  const PerKind<std::string> kinds = {"Msg", "Squish", "Jam"};
  return kinds.of(kind) + (disk == Disk::kTemp ? "_Disk_" : "_Memory_") + row->name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Contract,
                         ::testing::Combine(::testing::Values(Kind::kMsgDir, Kind::kSquish, Kind::kJam),
                                            ::testing::Values(Disk::kTemp, Disk::kMemory),
                                            ::testing::ValuesIn(rows())),
                         caseName);

}  // namespace
}  // namespace msgbase
