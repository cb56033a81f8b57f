#include "tic/record_file_reader.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/fatal_error.h"
#include "util/worker_threads.h"

namespace tic {

RecordFileReader::RecordFileReader(platform::FileSystem& fs, std::string_view path, std::size_t recordSize)
    : fs_(fs), path_(path), recordSize_(recordSize) {}

RecordFileReader::~RecordFileReader() { close(); }

bool RecordFileReader::open(int* err) {
  close();
  std::unique_ptr<platform::File> file;
  const int e = fs_.open(path_, {platform::OpenMode::kRead}, &file);
  if (err != nullptr) *err = e;
  if (e != 0) return false;
  int64_t size = 0;
  platform::requireIo(file->size(&size), "size of " + path_);
  const auto recordSize = static_cast<int64_t>(recordSize_);
  records_ = static_cast<uint64_t>(size / recordSize);
  tornBytes_ = size % recordSize;
  files_.push_back(std::move(file));
  return true;
}

std::size_t RecordFileReader::share(unsigned mostThreads, uint64_t minRecords) {
  unsigned threads = fs_.servesThreads() ? (mostThreads != 0 ? mostThreads : util::workerThreads()) : 1;
  const auto wanted =
      static_cast<std::size_t>(std::clamp<uint64_t>(records_ / std::max<uint64_t>(minRecords, 1), 1, threads));
  // The handles stay open until every stretch is read: closing one would
  // drop the process's locks on the file.
  while (files_.size() < wanted) {
    std::unique_ptr<platform::File> more;
    if (fs_.open(path_, {platform::OpenMode::kRead}, &more) != 0) break;  // fewer stretches then
    files_.push_back(std::move(more));
  }
  return files_.size();
}

// One stretch of the file: the records from begin to end, and the first
// failure of its read, for the calling thread to raise.
struct RecordFileReader::Stretch {
  uint64_t begin = 0, end = 0;
  int error = 0;
  const char* failed = nullptr;  // "seek " or "read "
};

// Reads the stretch in blocks, each read until it is full or the file ends
// (a short read is no end of the file).
void RecordFileReader::readStretch(Stretch& s, std::size_t index, std::size_t blockRecords,
                                   const BlockReader& readBlock) {
  platform::File& file = *files_[index];
  if (s.begin > 0) {
    if (int e = file.seek(static_cast<int64_t>(s.begin * recordSize_)); e != 0) {
      s.error = e, s.failed = "seek ";
      return;
    }
  }
  std::vector<uint8_t> block(blockRecords * recordSize_ + kBlockSlack);
  for (uint64_t next = s.begin; next < s.end;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(s.end - next, blockRecords)) * recordSize_;
    std::size_t have = 0;
    while (have < want) {
      std::size_t got = 0;
      if (int e = file.read(block.data() + have, want - have, &got); e != 0) {
        s.error = e, s.failed = "read ";
        return;
      }
      if (got == 0) break;
      have += got;
    }
    const std::size_t whole = have / recordSize_;
    if (whole != 0 && !readBlock(index, std::span<uint8_t>(block.data(), whole * recordSize_))) return;
    if (have < want) return;  // cut short meanwhile
    next += whole;
  }
}

void RecordFileReader::read(std::size_t blockRecords, const BlockReader& readBlock) {
  if (files_.empty()) return;
  blockRecords = std::max<std::size_t>(blockRecords, 1);
  std::vector<Stretch> stretches(files_.size());
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    stretches[i].begin = records_ * i / stretches.size();
    stretches[i].end = records_ * (i + 1) / stretches.size();
  }
  {
    std::vector<std::jthread> workers;
    workers.reserve(stretches.size() - 1);
    for (std::size_t i = 1; i < stretches.size(); ++i)
      workers.emplace_back([&, i] { readStretch(stretches[i], i, blockRecords, readBlock); });
    readStretch(stretches[0], 0, blockRecords, readBlock);
  }  // joined
  close();
  for (const Stretch& s : stretches)
    if (s.error != 0) platform::requireIo(s.error, s.failed + path_);
}

void RecordFileReader::close() {
  for (std::unique_ptr<platform::File>& f : files_) f->close();  // read only: nothing to lose
  files_.clear();
}

}  // namespace tic
