// A file system that reads through to the machine's and keeps every change
// to itself, for a run that must change nothing (--check). Files opened for
// writing, made, removed, renamed or locked are held in memory; a changed
// file keeps the pages the run wrote and reads the rest from the machine's
// file. What no change touched is read from the machine's as it is.
//
// The machine's file system is only asked to open for reading (never with
// denyWrite, which would take a lock), stat, list, expand a path, follow
// links, writeAccess, probeLock and probeShareLock: nothing that changes a
// file, a directory, a mode, a lock or a time stamp reaches it. A change the
// machine would refuse the user (no write permission, a read-only mount, a
// missing directory) is refused here with the error the real call would
// meet (from writeAccess), so that the run reports what the real run would;
// every refusal is kept (refusals()). Not thread-safe (servesThreads() is
// false).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace platform {

class ShadowFileSystem final : public FileSystem {
 public:
  // Whether a change is refused where the machine would refuse the user
  // (kAsMachine), or held all the same (kIgnore: for a look at files the
  // user may read but not write).
  enum class Permissions { kAsMachine, kIgnore };
  // machine and clock (the stamp of changed files) outlive this.
  ShadowFileSystem(FileSystem& machine, Clock& clock, Permissions permissions = Permissions::kAsMachine);
  ~ShadowFileSystem() override;

  int open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) override;
  int remove(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int renameNoReplace(std::string_view from, std::string_view to) override;
  int syncDir(std::string_view path) override;
  int tryLock(std::string_view path, std::unique_ptr<FileLock>* out) override;
  int probeLock(std::string_view path) override;
  // The machine's answer: a share lock is another program's, never the run's.
  int probeShareLock(std::string_view path) override;
  int writeAccess(std::string_view path) override;
  int makeDir(std::string_view path) override;
  int fullPath(std::string_view path, std::string* out) override;
  // The machine's links, for a path the run has not changed; a path the
  // run made or replaced is no link.
  int followLinks(std::string_view path, std::string* out) override;
  // Modes are not kept: nothing changes, on the machine or here.
  int copyMode(std::string_view from, std::string_view to) override {
    (void)from;
    (void)to;
    return 0;
  }
  int stat(std::string_view path, FileInfo* out) override;
  int findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override;

  // What the run would have done to the machine's files, one entry per
  // path (as the run first spelt it), in path order. A file made and
  // removed again within the run, and a file opened for writing but left
  // as it was, are no change.
  struct Change {
    enum class Kind { kCreated, kWritten, kRemoved, kMadeDir };
    Kind kind = Kind::kWritten;
    std::string path;
    int64_t sizeBefore = 0;  // kWritten, kRemoved: the machine's file
    int64_t sizeAfter = 0;   // kCreated, kWritten
  };
  std::vector<Change> changes() const;

  // The machine's files the run opened for writing or changed (as first
  // spelt), whether or not their bytes changed: those a real run would
  // have opened for writing. In path order.
  std::vector<std::string> takenFiles() const;

  // A change refused because the machine would refuse it.
  struct Refusal {
    std::string what;  // "write", "create", "remove", "rename", "make directory"
    std::string path;
    int error = 0;
    bool held = false;  // made all the same (holdEvenIfRefused)
  };
  // A change of path that the machine would refuse the user is kept in
  // refusals() but made all the same, so that the run goes on: for files
  // whose refusal would end a real run at once (the stores), where a check
  // is to go on and find what else is wrong. A missing directory is still
  // refused.
  void holdEvenIfRefused(std::string_view path);
  const std::vector<Refusal>& refusals() const { return refusals_; }

  struct Content;  // a file's bytes as the run sees them

 private:
  struct Node {
    enum class State { kFile, kGone, kDir };
    State state = State::kFile;
    std::string spelt;                 // the path as first given
    std::shared_ptr<Content> content;  // kFile
    bool onMachine = false;            // the machine had something at the path before
    int64_t machineSize = 0;
  };
  // The absolute, folded path that names path's node; fullPath's error.
  int keyOf(std::string_view path, std::string* key);
  Node* find(const std::string& key);
  // 0 when a file may be made or removed in the directory holding key.
  int parentAccess(const std::string& key);
  // The node at key seeded from the machine's file (content not loaded),
  // or the error a path that is no regular file or is missing gives.
  int machineFile(std::string_view path, const std::string& key, bool regularOnly, Node** node);
  Node& put(const std::string& key, std::string_view spelt, Node::State state);
  std::shared_ptr<Content> newContent();
  // The machine's writeAccess, or 0 under Permissions::kIgnore.
  int mayWrite(std::string_view path);
  // Records a refusal err (0: none) of the change; answers the error to
  // give, 0 when the change is held all the same.
  int refuse(std::string_view what, std::string_view path, const std::string& key, int err);
  int renameTo(std::string_view from, std::string_view to, bool replace);

  FileSystem& machine_;
  Clock& clock_;
  Permissions permissions_;
  std::map<std::string, Node> nodes_;
  std::vector<Refusal> refusals_;
  std::set<std::string> held_;  // keys of holdEvenIfRefused
};

}  // namespace platform
