/*
 * Keeps a tree of files and directories in one sorted map from normal path to node, and answers
 * calls with POSIX error numbers. Calls first bring the path to its normal form, then check the
 * parent levels, then look at the node itself, and that order decides which error wins. A file's
 * bytes, time and locks sit in a Data shared by its node and the files and locks open on it, so a
 * rename or removal touches the map alone. Open files write straight into that Data.
 */
#include "platform/testing/mem_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/wildcard.h"

namespace platform::testing {

namespace {

// An open handle with its own position on shared bytes: handles of one file see each other's
// writes at once. It keeps a reference to the file system for the time of a write, so the file
// system must outlive it.
class MemFile final : public File {
 public:
  // Reads the time from data_, not from data, which is moved from by then; data_ is declared first
  // and so is set first. The locks are taken without a check, since open() has already refused a
  // conflict. Readers are counted because several may hold the file, while a single flag is enough
  // for the one writer.
  MemFile(std::shared_ptr<MemFileSystem::Data> data, MemFileSystem& fs, OpenOptions options)
      : data_(std::move(data)), fs_(fs), options_(options), modifiedAtOpen_(data_->modified) {
    if (options_.denyWrite) {
      if (options_.mode == OpenMode::kRead) {
        ++data_->readLocks;
      } else {
        data_->writeLock = true;
      }
    }
  }
  ~MemFile() override { close(); }

  int read(void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (!open_) return EBADF;
    if (options_.mode == OpenMode::kWrite) return EBADF;
    const std::vector<char>& b = data_->bytes;
    // A position at or past the end is no error: it gives 0 with *got at 0, the usual end of file.
    if (pos_ < b.size()) {
      *got = std::min(n, b.size() - pos_);
      std::memcpy(buf, b.data() + pos_, *got);
      pos_ += *got;
    }
    return 0;
  }
  int write(const void* buf, std::size_t n, std::size_t* put) override {
    *put = 0;
    if (!open_) return EBADF;
    if (options_.mode == OpenMode::kRead) return EBADF;
    std::vector<char>& b = data_->bytes;
    // In append mode an earlier seek does not matter: each write starts at the current end, even
    // if another handle has grown the file.
    if (options_.append) pos_ = b.size();
    // A write past the end fills the gap with zeros: with 12 bytes and pos_ 14, one byte makes the
    // size 15 and bytes 12 and 13 zero.
    if (b.size() < pos_ + n) b.resize(pos_ + n);
    if (n > 0) std::memcpy(b.data() + pos_, buf, n);
    pos_ += n;
    *put = n;
    data_->modified = fs_.now();
    return 0;
  }
  int seek(int64_t pos) override {
    if (!open_) return EBADF;
    if (pos < 0) return EINVAL;
    pos_ = static_cast<std::size_t>(pos);
    return 0;
  }
  int seekEnd() override {
    if (!open_) return EBADF;
    pos_ = data_->bytes.size();
    return 0;
  }
  int tell(int64_t* pos) override {
    if (!open_) return EBADF;
    *pos = static_cast<int64_t>(pos_);
    return 0;
  }
  int size(int64_t* size) override {
    if (!open_) return EBADF;
    *size = static_cast<int64_t>(data_->bytes.size());
    return 0;
  }
  int truncate() override {
    if (!open_) return EBADF;
    if (options_.mode == OpenMode::kRead) return EINVAL;  // as ftruncate on a read-only descriptor
    // Cuts or extends the file to the current position, so callers seek first; the position stays
    // where it is.
    data_->bytes.resize(pos_);
    data_->modified = fs_.now();
    return 0;
  }
  int sync() override { return open_ ? 0 : EBADF; }
  int close() override {
    if (!open_) return EBADF;
    // Cleared before the locks are released, so the destructor's close() after an explicit one
    // returns EBADF and does not release a lock twice.
    open_ = false;
    if (options_.denyWrite) {
      if (options_.mode == OpenMode::kRead) {
        --data_->readLocks;
      } else {
        data_->writeLock = false;
      }
    }
    return 0;
  }
  int modifiedAtOpen(LocalTime* out) override {
    if (!open_) return EBADF;
    *out = modifiedAtOpen_;
    return 0;
  }

 private:
  std::shared_ptr<MemFileSystem::Data> data_;
  MemFileSystem& fs_;
  OpenOptions options_;
  LocalTime modifiedAtOpen_;
  std::size_t pos_ = 0;
  bool open_ = true;
};

// Holds the lock for as long as it lives. The flag belongs to the Data, not to the path: if the
// lock file is removed and made anew, the new file has a Data of its own and can be locked while
// the old lock is still held.
class MemLock final : public FileLock {
 public:
  explicit MemLock(std::shared_ptr<MemFileSystem::Data> data) : data_(std::move(data)) {
    data_->exclusiveLock = true;
  }
  ~MemLock() override { data_->exclusiveLock = false; }

 private:
  std::shared_ptr<MemFileSystem::Data> data_;
};

bool hasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace

// Backslashes are turned before folding, so that ".." between them folds too. The map's keys are
// in this form, and a path that skips this step would miss its node.
std::string MemFileSystem::normal(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return foldPath(p);
}

// Expects a normal path: "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
std::string MemFileSystem::parentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

const MemFileSystem::Node* MemFileSystem::find(const std::string& path) const {
  // The root has no entry in nodes_, so it gets a fixed node here; that is why paths() does not
  // list it and lookups of "/" still succeed.
  static const Node root{true, nullptr, LocalTime{}};
  if (path == "/") return &root;
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : &it->second;
}

int MemFileSystem::parentError(const std::string& path) const {
  // The first level that is missing or no directory decides, as the kernel
  // walks the path.
  std::string walked;
  std::string parent = parentOf(path);
  // For "/a/b/c" the parent is "/a/b": the loop checks "/a" (i = 1, j = 2), then "/a/b" (i = 3, j
  // = 4), and ends at i = 5.
  std::size_t i = 1;
  while (parent != "/" && i <= parent.size()) {
    std::size_t j = parent.find('/', i);
    if (j == std::string::npos) j = parent.size();
    walked = parent.substr(0, j);
    const Node* n = find(walked);
    if (n == nullptr) return ENOENT;
    if (!n->isDir) return ENOTDIR;
    i = j + 1;
  }
  return 0;
}

// A return of 0 with *node null means that the name is free and its directory exists, so callers
// must test the node before using it.
int MemFileSystem::fileAt(std::string_view path, std::string* p, const Node** node) const {
  if (hasNul(path)) return EINVAL;
  if (path.empty()) return ENOENT;
  *p = normal(path);
  if (int err = parentError(*p)) return err;
  *node = find(*p);
  return *node != nullptr && (*node)->isDir ? EISDIR : 0;
}

std::shared_ptr<MemFileSystem::Data> MemFileSystem::newData() {
  auto data = std::make_shared<Data>();
  data->modified = now();
  // Incremented first, so files count from 1 and 0 is left to directories.
  data->inode = ++lastInode_;
  return data;
}

std::shared_ptr<MemFileSystem::Data> MemFileSystem::newFile(const std::string& p) {
  std::shared_ptr<Data> data = newData();
  // The node's own time stays at the default: a file's time is kept in its Data, where open
  // handles can update it.
  nodes_[p] = Node{false, data, LocalTime{}};
  return data;
}

int MemFileSystem::open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) {
  std::string p;
  const Node* n = nullptr;
  if (int err = fileAt(path, &p, &n)) return err;
  const bool creates = options.mode == OpenMode::kCreate || options.mode == OpenMode::kCreateNew;
  if (n == nullptr && !creates) return ENOENT;
  if (n != nullptr && options.mode == OpenMode::kCreateNew) return EEXIST;
  std::shared_ptr<Data> data = n == nullptr ? newFile(p) : n->data;
  // A writer that asks for denyWrite is refused by any holder, a reader only by a writer. This
  // stands before the clearing below, so a refused kCreate leaves the bytes alone.
  if (options.denyWrite && (data->writeLock || (options.mode != OpenMode::kRead && data->readLocks > 0)))
    return EACCES;
  if (options.mode == OpenMode::kCreate) {
    // Empties the same Data in place, so handles already open on the file see it shrink and its
    // inode stays, unlike setFile(), which puts a new Data there.
    data->bytes.clear();
    data->modified = now();
  }
  *out = std::make_unique<MemFile>(std::move(data), *this, options);
  return 0;
}

int MemFileSystem::remove(std::string_view path) {
  if (hasNul(path)) return EINVAL;
  std::string p = normal(path);
  if (int err = parentError(p)) return err;
  const Node* n = find(p);
  if (n == nullptr) return ENOENT;
  if (n->isDir) return EISDIR;
  // Only the name goes; the Data lives on while a handle or lock still shares it.
  nodes_.erase(p);
  return 0;
}

int MemFileSystem::rename(std::string_view from, std::string_view to) {
  if (hasNul(from) || hasNul(to)) return EINVAL;
  std::string f = normal(from);
  std::string t = normal(to);
  if (int err = parentError(f)) return err;
  const Node* src = find(f);
  if (src == nullptr) return ENOENT;
  if (int err = parentError(t)) return err;
  if (f == t) return 0;
  if (f == "/" || t == "/") return EBUSY;
  const Node* dst = find(t);
  if (src->isDir) {
    // The slash is part of the comparison, so moving "/a" to "/ab" is allowed and only "/a/..." is
    // refused.
    if (t.compare(0, f.size() + 1, f + "/") == 0) return EINVAL;  // into itself
    if (dst != nullptr && !dst->isDir) return ENOTDIR;
    if (dst != nullptr) {
      // Searches from "/t/" rather than just after "/t", because a sibling such as "/t.x" sorts
      // between the directory and its children ('.' comes before '/').
      auto next = nodes_.upper_bound(t + "/");
      if (next != nodes_.end() && next->first.compare(0, t.size() + 1, t + "/") == 0) return ENOTEMPTY;
    }
    std::map<std::string, Node> moved;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (it->first == f || it->first.compare(0, f.size() + 1, f + "/") == 0) {
        // Moving "/sub" to "/moved" turns "/sub/1.MSG" into "/moved" plus "/1.MSG"; for the
        // directory itself the rest is empty.
        moved[t + it->first.substr(f.size())] = std::move(it->second);
        it = nodes_.erase(it);
      } else {
        ++it;
      }
    }
    // merge() leaves keys that are already present as they are, so an empty target directory has
    // to go first or its node would stay in place of the moved one.
    nodes_.erase(t);
    nodes_.merge(moved);
    return 0;
  }
  if (dst != nullptr && dst->isDir) return EISDIR;
  // Copied before the erase, which ends the life of the node src points to. The copy shares the
  // Data, so the inode, locks and open handles carry over.
  Node node = *src;
  nodes_.erase(f);
  nodes_[t] = std::move(node);
  return 0;
}

int MemFileSystem::renameNoReplace(std::string_view from, std::string_view to) {
  if (hasNul(from) || hasNul(to)) return EINVAL;
  std::string f = normal(from);
  std::string t = normal(to);
  if (int err = parentError(f)) return err;
  if (find(f) == nullptr) return ENOENT;
  if (int err = parentError(t)) return err;
  if (find(t) != nullptr) return EEXIST;
  return rename(from, to);
}

int MemFileSystem::syncDir(std::string_view path) {
  if (hasNul(path)) return EINVAL;
  std::string p = normal(path.empty() ? "." : path);
  if (int err = parentError(p)) return err;
  const Node* n = find(p);
  if (n == nullptr) return ENOENT;
  return n->isDir ? 0 : ENOTDIR;
}

int MemFileSystem::tryLock(std::string_view path, std::unique_ptr<FileLock>* out) {
  std::string p;
  const Node* n = nullptr;
  if (int err = fileAt(path, &p, &n)) return err;
  // As with a lock file opened for creation, a missing file is made here and stays after the lock
  // is released.
  std::shared_ptr<Data> data = n == nullptr ? newFile(p) : n->data;
  if (data->exclusiveLock) return EWOULDBLOCK;
  *out = std::make_unique<MemLock>(std::move(data));
  return 0;
}

int MemFileSystem::probeLock(std::string_view path) {
  std::string p;
  const Node* n = nullptr;
  if (int err = fileAt(path, &p, &n)) return err;
  if (n == nullptr) return ENOENT;
  return n->data->exclusiveLock ? EWOULDBLOCK : 0;
}

int MemFileSystem::probeShareLock(std::string_view path) {
  std::string p;
  const Node* n = nullptr;
  if (int err = fileAt(path, &p, &n)) return err;
  if (n == nullptr) return ENOENT;
  return n->data->writeLock || n->data->readLocks > 0 ? EACCES : 0;
}

int MemFileSystem::makeDir(std::string_view path) {
  if (hasNul(path)) return EINVAL;
  std::string p = normal(path);
  if (find(p) != nullptr) return EEXIST;
  if (int err = parentError(p)) return err;
  nodes_[p] = Node{true, nullptr, now()};
  return 0;
}

int MemFileSystem::fullPath(std::string_view path, std::string* out) {
  if (hasNul(path)) return EINVAL;
  std::string r = normal(path);
  // Folding drops a closing slash, so it is put back when the caller wrote one; "/" is left out to
  // avoid "//". Whether the path exists is not checked.
  if (r != "/" && !path.empty() && (path.back() == '/' || path.back() == '\\')) r += "/";
  *out = r;
  return 0;
}

int MemFileSystem::stat(std::string_view path, FileInfo* out) {
  *out = FileInfo{};
  if (hasNul(path)) return EINVAL;
  if (path.empty()) return ENOENT;
  std::string p = normal(path);
  if (int err = parentError(p)) return err;
  const Node* n = find(p);
  if (n == nullptr) return ENOENT;
  out->exists = true;
  out->isDirectory = n->isDir;
  out->isRegular = !n->isDir;
  out->size = n->isDir ? 0 : static_cast<int64_t>(n->data->bytes.size());
  out->modified = n->isDir ? n->modified : n->data->modified;
  out->device = 1;
  out->inode = n->isDir ? 0 : n->data->inode;
  return 0;
}

int MemFileSystem::findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) {
  out->clear();
  if (hasNul(pattern)) return EINVAL;
  std::string dir, mask;
  std::string pat(pattern);
  std::replace(pat.begin(), pat.end(), '\\', '/');
  splitPattern(pat, &dir, &mask);
  std::string d = normal(dir.empty() ? "." : dir);
  if (int err = parentError(d)) return err;
  const Node* dn = find(d);
  if (dn == nullptr) return ENOENT;
  if (!dn->isDir) return ENOTDIR;
  const std::string prefix = d == "/" ? "/" : d + "/";
  // Keys that share the prefix stand together in the sorted map, so the scan starts at the first
  // and stops at the first that differs.
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    std::string name = it->first.substr(prefix.size());
    // Skips rather than stops: "/d/sub/x" stands between "/d/sub" and "/d/z", which still has to
    // be listed.
    if (name.find('/') != std::string::npos) continue;  // deeper level
    if (!wildcardMatch(mask, name)) continue;
    const Node& n = it->second;
    DirEntry entry;
    entry.name = name;
    entry.attributes = n.isDir ? kAttrDirectory : kAttrArchive;
    if (name[0] == '.') entry.attributes |= kAttrHidden;
    uint32_t special = entry.attributes & (kAttrHidden | kAttrSystem | kAttrDirectory);
    // Hidden, system and directory entries need their bits in attrMask, all of them if they have
    // several; a plain file passes with any mask. With mask 0, ".hid" is left out.
    if ((special & ~attrMask) != 0) continue;
    entry.size = n.isDir ? 0 : static_cast<int64_t>(n.data->bytes.size());
    entry.modified = n.isDir ? n.modified : n.data->modified;
    entry.dosTime = dosFileTime(entry.modified);
    out->push_back(std::move(entry));
  }
  return 0;
}

// For "/node/echo" it makes "/node" (j = 5), then "/node/echo" (j = 10). If a level turns out to
// be a file, the answer is false and the levels made before it stay.
bool MemFileSystem::makeDirs(std::string_view path) {
  std::string p = normal(path);
  std::size_t i = 1;
  while (i <= p.size() && p != "/") {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string level = p.substr(0, j);
    const Node* n = find(level);
    if (n == nullptr) {
      nodes_[level] = Node{true, nullptr, now()};
    } else if (!n->isDir) {
      return false;
    }
    i = j + 1;
  }
  return true;
}

bool MemFileSystem::setFile(std::string_view path, std::string_view bytes) {
  std::string p = normal(path);
  if (parentError(p) != 0) return false;
  const Node* n = find(p);
  if (n != nullptr && n->isDir) return false;
  // A new Data even when the file exists: handles open on the old one keep its bytes and locks,
  // and stat() sees another inode.
  std::shared_ptr<Data> data = newData();
  data->bytes.assign(bytes.begin(), bytes.end());
  nodes_[p] = Node{false, std::move(data), LocalTime{}};
  return true;
}

std::optional<std::string> MemFileSystem::file(std::string_view path) const {
  const Node* n = find(normal(path));
  if (n == nullptr || n->isDir) return std::nullopt;
  return std::string(n->data->bytes.begin(), n->data->bytes.end());
}

std::vector<std::string> MemFileSystem::paths() const {
  std::vector<std::string> out;
  for (const auto& [path, node] : nodes_) out.push_back(path);
  return out;
}

}  // namespace platform::testing
