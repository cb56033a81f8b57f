/*
 * Answers file calls out of a map of nodes laid over the machine's file system. A path is first
 * turned into a key; a node under that key decides the answer, and without one the machine is
 * asked. Opening for writing, removing, renaming, locking and making a directory first check what
 * exists and whether the change may be made, then set a node to file, gone or directory. File
 * nodes share their Content with open handles and locks, so a write through a handle shows at once
 * in stat and listings. The change report is read off the nodes.
 */
#include "platform/shadow_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/wildcard.h"

namespace platform {

// The bytes of a file as the run sees them: the machine's file at source,
// below sourceLimit, where no page has been written; the run's own pages
// of kPageSize bytes where one has. A large base that a post appends to is
// read from the disk, not copied.
struct ShadowFileSystem::Content {
  static constexpr int64_t kPageSize = 64 * 1024;
  FileSystem* machine = nullptr;
  // Stays the machine's path when a rename moves the content to another key, so unwritten bytes
  // are still found.
  std::string source;       // the machine's file the bytes start from; empty: none
  // Only goes down once set. A file cut to 10 bytes and grown to 100 must read zeros from byte 10
  // on, not the source's old bytes.
  int64_t sourceLimit = 0;  // the source's bytes below this still hold
  int64_t length = 0;
  bool changed = false;                  // written, cut or made anew since it was taken
  // A page in here hides the source for its whole range, so it must be complete before it goes in.
  std::map<int64_t, std::string> pages;  // by page number, each kPageSize bytes
  LocalTime modified;
  // Set and cleared by ShadowLock. It sits with the bytes, not the path, so a rename carries the
  // lock along.
  bool locked = false;
  std::unique_ptr<File> reader;  // the source open for reading, once asked

  int64_t size() const { return length; }
  int openReader() {
    if (reader) return 0;
    return machine->open(source, {.mode = OpenMode::kRead}, &reader);
  }
  // The bytes [pos, pos + n) of the page-less file: the source's, zeros
  // past sourceLimit.
  int readSource(int64_t pos, char* buf, std::size_t n) {
    // Zeroing first covers whatever the source does not supply: with sourceLimit 100, a read of 20
    // bytes at 90 takes 10 from the source and leaves 10 zeros.
    std::memset(buf, 0, n);
    if (pos >= sourceLimit) return 0;
    const auto wanted = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(n), sourceLimit - pos));
    if (int err = openReader()) return err;
    // The reader is shared by all handles on this content, so its position is set before each
    // read.
    if (int err = reader->seek(pos)) return err;
    std::size_t got = 0;
    return reader->read(buf, wanted, &got);
  }
  // The page, made from the source when it is not one yet.
  int page(int64_t number, std::string** out) {
    auto it = pages.find(number);
    if (it == pages.end()) {
      std::string bytes(static_cast<std::size_t>(kPageSize), '\0');
      // The bytes are read before the page is entered, so a failed read leaves no blank page that
      // would hide the source.
      if (int err = readSource(number * kPageSize, bytes.data(), bytes.size())) return err;
      it = pages.emplace(number, std::move(bytes)).first;
    }
    *out = &it->second;
    return 0;
  }
  int readAt(int64_t pos, void* buf, std::size_t n, std::size_t* got) {
    *got = 0;
    if (pos >= length) return 0;
    // Clamped to length, so neither the zeros that fill up the last page nor anything else past
    // the end is handed out.
    n = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(n), length - pos));
    auto* out = static_cast<char*>(buf);
    while (*got < n) {
      const int64_t at = pos + static_cast<int64_t>(*got);
      const int64_t number = at / kPageSize;
      const auto offset = static_cast<std::size_t>(at % kPageSize);
      // Stops at the page's end, as the next page may come from elsewhere. 1000 bytes at 65000 are
      // taken as 536 from page 0, then 464 from page 1.
      const std::size_t take = std::min(n - *got, static_cast<std::size_t>(kPageSize) - offset);
      if (auto it = pages.find(number); it != pages.end()) {
        std::memcpy(out + *got, it->second.data() + offset, take);
      } else if (int err = readSource(at, out + *got, take)) {
        return err;
      }
      *got += take;
    }
    return 0;
  }
  int writeAt(int64_t pos, const void* buf, std::size_t n) {
    const auto* in = static_cast<const char*>(buf);
    for (std::size_t done = 0; done < n;) {
      const int64_t at = pos + static_cast<int64_t>(done);
      std::string* bytes = nullptr;
      // A page that is only partly overwritten is filled from the source first, so the bytes
      // around the write survive. Pages skipped between the old end and pos are not made; they lie
      // past sourceLimit and read as zeros.
      if (int err = page(at / kPageSize, &bytes)) return err;
      const auto offset = static_cast<std::size_t>(at % kPageSize);
      const std::size_t take = std::min(n - done, static_cast<std::size_t>(kPageSize) - offset);
      std::memcpy(bytes->data() + offset, in + done, take);
      done += take;
    }
    // A write inside the file leaves the length alone: 3 bytes at 2 in a file of 8 give max(8, 5)
    // = 8.
    length = std::max(length, pos + static_cast<int64_t>(n));
    return 0;
  }
  // Cuts the file at size: what lies past it reads as zeros if the file grows again.
  int cut(int64_t size) {
    // The page the cut falls in is kept, with its tail zeroed. Lowering sourceLimit would not
    // clear bytes already held in a page. A cut at 70000 clears page 1 from offset 4464.
    if (size < length && size % kPageSize != 0) {
      std::string* bytes = nullptr;
      if (int err = page(size / kPageSize, &bytes)) return err;
      std::fill(bytes->begin() + static_cast<std::ptrdiff_t>(size % kPageSize), bytes->end(), '\0');
    }
    // Rounded up to the first page wholly past the cut: 70000 drops pages from 2 on, 65536 from 1
    // on. The page holding the last bytes stays.
    pages.erase(pages.lower_bound((size + kPageSize - 1) / kPageSize), pages.end());
    sourceLimit = std::min(sourceLimit, size);
    length = size;
    return 0;
  }
};

namespace {

// An open handle: its own position over bytes shared with the node and other handles. The shared
// pointer keeps the bytes alive when the path is removed or renamed while the handle is open.
class ShadowFile final : public File {
 public:
  ShadowFile(std::shared_ptr<ShadowFileSystem::Content> content, Clock& clock, bool append)
      : content_(std::move(content)), clock_(clock), append_(append) {}

  int read(void* buf, std::size_t n, std::size_t* got) override {
    if (!open_) return EBADF;
    int err = content_->readAt(pos_, buf, n, got);
    // Advances by what was copied, also when a later page failed, since readAt counts the bytes in
    // got as it goes.
    pos_ += static_cast<int64_t>(*got);
    return err;
  }
  int write(const void* buf, std::size_t n, std::size_t* put) override {
    *put = 0;
    if (!open_) return EBADF;
    // The end is looked up at each write, because another handle on the same content may have
    // moved it.
    if (append_) pos_ = content_->size();
    if (int err = content_->writeAt(pos_, buf, n)) return err;
    pos_ += static_cast<int64_t>(n);
    *put = n;
    touch();
    return 0;
  }
  int seek(int64_t pos) override {
    if (pos < 0) return EINVAL;
    // A position past the end is accepted: reads there give 0 bytes, and a write leaves a gap of
    // zeros.
    pos_ = pos;
    return 0;
  }
  int seekEnd() override {
    pos_ = content_->size();
    return 0;
  }
  int tell(int64_t* pos) override {
    *pos = pos_;
    return 0;
  }
  int size(int64_t* size) override {
    *size = content_->size();
    return 0;
  }
  // Cuts at the current position, so callers seek first. A position past the end makes the file
  // grow.
  int truncate() override {
    if (int err = content_->cut(pos_)) return err;
    touch();
    return 0;
  }
  int sync() override { return 0; }
  int close() override {
    if (!open_) return EBADF;
    open_ = false;
    return 0;
  }
  int modifiedAtOpen(LocalTime* out) override {
    // A file taken for writing but still untouched keeps the machine's own time, asked from the
    // reader, which is opened here if no read has done so yet.
    if (!content_->changed && !content_->source.empty()) {
      if (int err = content_->openReader()) return err;
      return content_->reader->modifiedAtOpen(out);
    }
    *out = content_->modified;
    return 0;
  }

 private:
  // Each successful write or truncate must come through here: changes() leaves out a machine file
  // whose changed flag is unset, and stat would go on giving the machine's time.
  void touch() {
    content_->changed = true;
    content_->modified = clock_.now();
  }
  std::shared_ptr<ShadowFileSystem::Content> content_;
  Clock& clock_;
  bool append_;
  bool open_ = true;
  int64_t pos_ = 0;
};

// Holds the lock for as long as the object lives. tryLock tests the flag before making one, so
// there is one holder at a time; owning the content lets the flag be cleared even after the path
// is removed.
class ShadowLock final : public FileLock {
 public:
  explicit ShadowLock(std::shared_ptr<ShadowFileSystem::Content> content) : content_(std::move(content)) {
    content_->locked = true;
  }
  ~ShadowLock() override { content_->locked = false; }

 private:
  std::shared_ptr<ShadowFileSystem::Content> content_;
};

// "/node/x" gives "/node". A name directly below the root has its slash at 0 and gives "/" rather
// than an empty string.
std::string parentKey(const std::string& key) {
  std::size_t cut = key.find_last_of('/');
  return cut == 0 || cut == std::string::npos ? "/" : key.substr(0, cut);
}

// stat() with a missing path answered as one that does not exist.
int look(FileSystem& fs, std::string_view path, FileInfo* info) {
  int err = fs.stat(path, info);
  return err == ENOENT ? 0 : err;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole key is the leaf.
std::string leafOf(const std::string& key) { return key.substr(key.find_last_of('/') + 1); }

}  // namespace

ShadowFileSystem::ShadowFileSystem(FileSystem& machine, Clock& clock, Permissions permissions)
    : machine_(machine), clock_(clock), permissions_(permissions) {}

int ShadowFileSystem::mayWrite(std::string_view path) {
  return permissions_ == Permissions::kIgnore ? 0 : machine_.writeAccess(path);
}

ShadowFileSystem::~ShadowFileSystem() = default;

// Nodes are looked up by this key alone, so spellings that fold to the same full path share one
// node.
int ShadowFileSystem::keyOf(std::string_view path, std::string* key) {
  if (path.empty()) return ENOENT;
  std::string full;
  if (int err = machine_.fullPath(path, &full)) return err;
  *key = foldPath(full);
  return 0;
}

// The pointer stays good while other nodes are added: std::map does not move its elements, and
// nodes_ is never erased from. A removed path keeps its node as kGone.
ShadowFileSystem::Node* ShadowFileSystem::find(const std::string& key) {
  auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : &it->second;
}

int ShadowFileSystem::refuse(std::string_view what, std::string_view path, const std::string& key, int err) {
  // Callers pass the result of the access check straight in, so the usual case, 0, must leave no
  // record.
  if (err == 0) return 0;
  // A missing directory is no permission: nothing is made in it, held or not.
  const bool held = held_.count(key) != 0 && err != ENOENT && err != ENOTDIR;
  refusals_.push_back(Refusal{std::string(what), std::string(path), err, held});
  return held ? 0 : err;
}

// A path that yields no key is passed over. Keys are compared, so a later call may spell the path
// differently.
void ShadowFileSystem::holdEvenIfRefused(std::string_view path) {
  std::string key;
  if (keyOf(path, &key) == 0) held_.insert(key);
}

int ShadowFileSystem::parentAccess(const std::string& key) {
  const std::string parent = parentKey(key);
  // The run's own nodes come first: a directory it made is unknown to the machine, and a file it
  // took can hold no entries. A kDir node is writable without asking.
  if (const Node* n = find(parent)) {
    if (n->state == Node::State::kDir) return 0;
    return n->state == Node::State::kGone ? ENOENT : ENOTDIR;
  }
  FileInfo info;
  if (int err = look(machine_, parent, &info)) return err;
  if (!info.exists) return ENOENT;
  if (!info.isDirectory) return ENOTDIR;
  return mayWrite(parent);
}

std::shared_ptr<ShadowFileSystem::Content> ShadowFileSystem::newContent() {
  auto content = std::make_shared<Content>();
  content->machine = &machine_;
  content->modified = clock_.now();
  return content;
}

ShadowFileSystem::Node& ShadowFileSystem::put(const std::string& key, std::string_view spelt,
                                              Node::State state) {
  // Only the first put for a key asks the machine. onMachine, machineSize and spelt thus keep
  // telling of the time before the run, even when the path is later removed and made again.
  auto [it, added] = nodes_.try_emplace(key);
  Node& node = it->second;
  if (added) {
    node.spelt = spelt;
    FileInfo info;
    if (look(machine_, key, &info) == 0 && info.exists) {
      node.onMachine = true;
      node.machineSize = info.isRegular ? info.size : 0;
    }
  }
  node.state = state;
  // Drops the node's share of the bytes; open handles and locks keep theirs.
  if (state != Node::State::kFile) node.content.reset();
  return node;
}

int ShadowFileSystem::machineFile(std::string_view path, const std::string& key, bool regularOnly,
                                  Node** node) {
  FileInfo info;
  if (int err = look(machine_, key, &info)) return err;
  if (!info.exists) return ENOENT;
  if (info.isDirectory) return EISDIR;
  if (regularOnly && !info.isRegular) return EPERM;
  // The node is made only after the checks above, so a path that fails them leaves no trace.
  // Nothing is read yet: the size is fixed here from stat, and the bytes come on demand.
  Node& n = put(key, path, Node::State::kFile);
  n.content = newContent();
  n.content->source = key;
  n.content->sourceLimit = info.size;
  n.content->length = info.size;
  *node = &n;
  return 0;
}

int ShadowFileSystem::open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) {
  std::string key;
  if (int err = keyOf(path, &key)) return err;
  const bool creates = options.mode == OpenMode::kCreate || options.mode == OpenMode::kCreateNew;
  const bool writes = options.mode != OpenMode::kRead;
  Node* node = find(key);
  // Reading a path without a node makes none, so files merely read do not turn up in takenFiles().
  if (node == nullptr && !writes) {
    return machine_.open(path, {.mode = OpenMode::kRead, .regularOnly = options.regularOnly}, out);
  }
  if (node != nullptr && node->state == Node::State::kDir) return EISDIR;
  // A removed path counts as missing and goes on to the create branch below. The machine must not
  // be asked, as it still has the file.
  if (node != nullptr && node->state == Node::State::kGone)
    node = nullptr;
  else if (node == nullptr) {
    FileInfo info;
    if (int err = look(machine_, key, &info)) return err;
    if (info.exists) {
      if (options.mode == OpenMode::kCreateNew) return EEXIST;
      // Replacing an existing file's bytes needs write access to the file itself; making a new
      // one, further down, needs access to its directory.
      if (int err = refuse("write", path, key, mayWrite(key))) return err;
      if (int err = machineFile(path, key, options.regularOnly, &node)) return err;
    }
  } else if (options.mode == OpenMode::kCreateNew) {
    return EEXIST;
  }
  if (node == nullptr) {
    if (!creates) return ENOENT;
    if (int err = refuse("create", path, key, parentAccess(key))) return err;
    node = &put(key, path, Node::State::kFile);
    node->content = newContent();
    // Set even if nothing is ever written: where the machine had a file that the run removed, an
    // empty new file must still count as written.
    node->content->changed = true;
  } else if (options.mode == OpenMode::kCreate) {
    Content& c = *node->content;
    // A cut to 0 falls on a page boundary and loads no page, so it cannot fail here.
    c.cut(0);
    c.changed = true;
    c.modified = clock_.now();
  }
  *out = std::make_unique<ShadowFile>(node->content, clock_, options.append);
  return 0;
}

int ShadowFileSystem::remove(std::string_view path) {
  std::string key;
  if (int err = keyOf(path, &key)) return err;
  if (Node* node = find(key)) {
    if (node->state == Node::State::kGone) return ENOENT;
    if (node->state == Node::State::kDir) return EISDIR;
  } else {
    FileInfo info;
    if (int err = look(machine_, key, &info)) return err;
    if (!info.exists) return ENOENT;
    if (info.isDirectory) return EISDIR;
  }
  // Removing is a matter of the directory's permission, not the file's, so parentAccess is asked
  // and not mayWrite(key).
  if (int err = refuse("remove", path, key, parentAccess(key))) return err;
  // The kGone node stays behind to hide the machine's file, which is still there.
  put(key, path, Node::State::kGone);
  return 0;
}

int ShadowFileSystem::renameTo(std::string_view from, std::string_view to, bool replace) {
  std::string fromKey, toKey;
  if (int err = keyOf(from, &fromKey)) return err;
  if (int err = keyOf(to, &toKey)) return err;
  Node* source = find(fromKey);
  if (source != nullptr && source->state != Node::State::kFile)
    return source->state == Node::State::kGone ? ENOENT : EISDIR;
  if (source == nullptr) {
    // A file known only to the machine is given a node first, so that there is content to move to
    // the new key.
    if (int err = machineFile(from, fromKey, false, &source)) return err;
  }
  FileInfo target;
  // Asks this object's own stat, so a target the run made counts as existing and one it removed
  // does not.
  if (int err = look(*this, to, &target)) return err;
  if (target.exists && target.isDirectory) return EISDIR;
  if (target.exists && !replace) return EEXIST;
  if (int err = refuse("rename", from, fromKey, parentAccess(fromKey))) return err;
  if (int err = refuse("rename", to, toKey, parentAccess(toKey))) return err;
  if (fromKey == toKey) return 0;
  // The content is taken out before the old key is put to kGone, because that put resets the
  // node's pointer. Marking it changed makes the target show in changes() even when no byte was
  // written.
  std::shared_ptr<Content> content = source->content;
  content->changed = true;
  put(fromKey, from, Node::State::kGone);
  put(toKey, to, Node::State::kFile).content = std::move(content);
  return 0;
}

int ShadowFileSystem::rename(std::string_view from, std::string_view to) { return renameTo(from, to, true); }

int ShadowFileSystem::renameNoReplace(std::string_view from, std::string_view to) {
  return renameTo(from, to, false);
}

// There is nothing to flush; the call only checks that the directory exists as the run sees it. An
// empty path means the current directory.
int ShadowFileSystem::syncDir(std::string_view path) {
  FileInfo info;
  if (int err = stat(path.empty() ? "." : path, &info)) return err;
  return info.exists && info.isDirectory ? 0 : ENOENT;
}

int ShadowFileSystem::tryLock(std::string_view path, std::unique_ptr<FileLock>* out) {
  std::string key;
  if (int err = keyOf(path, &key)) return err;
  Node* node = find(key);
  if (node != nullptr && node->state == Node::State::kDir) return EPERM;
  if (node == nullptr) {
    // ENOENT is let through: node stays null, and the lock file is made in memory below. Other
    // errors end the call.
    if (int err = machineFile(path, key, true, &node); err != 0 && err != ENOENT) return err;
  }
  if (node == nullptr || node->state == Node::State::kGone) {
    if (int err = refuse("create", path, key, parentAccess(key))) return err;
    node = &put(key, path, Node::State::kFile);
    node->content = newContent();
  }
  if (node->content->locked) return EWOULDBLOCK;
  *out = std::make_unique<ShadowLock>(node->content);
  return 0;
}

int ShadowFileSystem::probeLock(std::string_view path) {
  std::string key;
  if (int err = keyOf(path, &key)) return err;
  const Node* node = find(key);
  // Without a node the run cannot hold this lock itself, so the machine's answer counts.
  if (node == nullptr) return machine_.probeLock(path);
  if (node->state != Node::State::kFile) return node->state == Node::State::kGone ? ENOENT : EPERM;
  return node->content->locked ? EWOULDBLOCK : 0;
}

int ShadowFileSystem::probeShareLock(std::string_view path) { return machine_.probeShareLock(path); }

int ShadowFileSystem::writeAccess(std::string_view path) {
  std::string key;
  if (int err = keyOf(path, &key)) return err;
  const Node* node = find(key);
  if (node == nullptr) return machine_.writeAccess(path);
  if (node->state == Node::State::kGone) return ENOENT;
  // What the run made here it may write; what it took from the machine, as
  // the machine says.
  return node->onMachine ? machine_.writeAccess(key) : 0;
}

int ShadowFileSystem::makeDir(std::string_view path) {
  std::string key;
  if (int err = keyOf(path, &key)) return err;
  FileInfo info;
  if (int err = look(*this, key, &info)) return err;
  if (info.exists) return EEXIST;
  if (int err = refuse("make directory", path, key, parentAccess(key))) return err;
  put(key, path, Node::State::kDir);
  return 0;
}

int ShadowFileSystem::fullPath(std::string_view path, std::string* out) { return machine_.fullPath(path, out); }

int ShadowFileSystem::followLinks(std::string_view path, std::string* out) {
  std::string key;
  if (keyOf(path, &key) == 0 && find(key) != nullptr) {
    out->assign(path);
    return 0;
  }
  return machine_.followLinks(path, out);
}

int ShadowFileSystem::stat(std::string_view path, FileInfo* out) {
  std::string key;
  *out = FileInfo{};
  if (int err = keyOf(path, &key)) return err;
  const Node* node = find(key);
  if (node == nullptr) return machine_.stat(path, out);
  switch (node->state) {
    case Node::State::kGone: return ENOENT;
    case Node::State::kDir:
      out->exists = true;
      out->isDirectory = true;
      out->modified = clock_.now();
      break;
    case Node::State::kFile:
      out->exists = true;
      out->isRegular = true;
      out->size = node->content->size();
      // Opening for writing alone must not alter the time reported, so an unchanged file still
      // shows the machine's.
      if (!node->content->changed && !node->content->source.empty()) {
        FileInfo machine;
        if (machine_.stat(node->content->source, &machine) == 0) out->modified = machine.modified;
      } else {
        out->modified = node->content->modified;
      }
      break;
  }
  return 0;
}

int ShadowFileSystem::findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) {
  out->clear();
  std::string dir, mask;
  splitPattern(pattern, &dir, &mask);
  std::string dirKey;
  if (int err = keyOf(dir.empty() ? "." : dir, &dirKey)) return err;
  const Node* dirNode = find(dirKey);
  // A path that the run removed, or that is a file to it, cannot be listed, whatever the machine
  // has there.
  if (dirNode != nullptr && dirNode->state != Node::State::kDir) return ENOENT;
  std::vector<DirEntry> listed;
  // A kDir node is a directory the run made, so its entries are found among the nodes alone.
  if (dirNode == nullptr) {
    if (int err = machine_.findFiles(pattern, attrMask, &listed)) return err;
  }
  // The root already ends in a slash; adding another would match no key.
  const std::string prefix = dirKey == "/" ? "/" : dirKey + "/";
  auto shadowed = [this, &prefix](const std::string& name) { return find(prefix + name); };
  // Any name with a node is dropped here, gone or not. The loop below puts back those that still
  // exist, with the run's size and time, so no name is listed twice.
  for (DirEntry& entry : listed) {
    const Node* node = shadowed(entry.name);
    if (node == nullptr) out->push_back(std::move(entry));
  }
  // The map is sorted, so the keys that share the prefix lie side by side and the walk ends at the
  // first one without it.
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix); ++it) {
    const std::string& key = it->first;
    // Passes over the directory's own key, which equals the prefix for the root, and anything
    // deeper: for "/node/", "/node/echo/1.msg" is no direct entry.
    if (key.size() == prefix.size() || key.find('/', prefix.size()) != std::string::npos) continue;
    const Node& node = it->second;
    const std::string name = leafOf(key);
    if (node.state == Node::State::kGone || !wildcardMatch(mask, name)) continue;
    DirEntry entry;
    entry.name = name;
    if (node.state == Node::State::kDir) {
      if ((attrMask & kAttrDirectory) == 0) continue;
      entry.attributes = kAttrDirectory;
    } else {
      entry.attributes = kAttrArchive;
      entry.size = node.content->size();
    }
    // A leading dot makes an entry hidden, and it is listed only when the mask asks for hidden
    // ones.
    if (name.starts_with(".")) {
      if ((attrMask & kAttrHidden) == 0) continue;
      entry.attributes |= kAttrHidden;
    }
    FileInfo info;
    if (stat(key, &info) == 0) entry.modified = info.modified;
    out->push_back(std::move(entry));
  }
  return 0;
}

std::vector<std::string> ShadowFileSystem::takenFiles() const {
  std::vector<std::string> taken;
  for (const auto& [key, node] : nodes_)
    if (node.onMachine && node.state == Node::State::kFile) taken.push_back(node.spelt);
  return taken;
}

std::vector<ShadowFileSystem::Change> ShadowFileSystem::changes() const {
  std::vector<Change> list;
  for (const auto& [key, node] : nodes_) {
    Change change;
    change.path = node.spelt;
    change.sizeBefore = node.machineSize;
    switch (node.state) {
      case Node::State::kGone:
        // Gone here and never on the machine: made and removed within the run, like a temporary
        // file renamed into place.
        if (!node.onMachine) continue;
        change.kind = Change::Kind::kRemoved;
        break;
      case Node::State::kDir:
        if (node.onMachine) continue;
        change.kind = Change::Kind::kMadeDir;
        break;
      case Node::State::kFile:
        if (node.onMachine && !node.content->changed) continue;
        // Goes by what the machine had before, not by how the file was made: a new file renamed
        // over an existing one is kWritten.
        change.kind = node.onMachine ? Change::Kind::kWritten : Change::Kind::kCreated;
        change.sizeAfter = node.content->size();
        break;
    }
    list.push_back(change);
  }
  return list;
}

}  // namespace platform
