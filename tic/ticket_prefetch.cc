#include "tic/ticket_prefetch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "util/text_util.h"

namespace tic {

int PrefetchedTicket::read(void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  auto* out = static_cast<char*>(buf);
  const std::size_t fromHead = std::min(n, head_.size() - pos_);
  std::memcpy(out, head_.data() + pos_, fromHead);
  pos_ += fromHead;
  *got = fromHead;
  if (fromHead == n) return 0;
  // The read ahead is used up: what follows, as the ticket answers it.
  if (readError_ != 0) return readError_;
  if (!file_) return 0;  // its end
  std::size_t more = 0;
  const int err = file_->read(out + fromHead, n - fromHead, &more);
  *got += more;
  return err;
}

int PrefetchedTicket::write(const void*, std::size_t, std::size_t* put) {
  *put = 0;
  return EBADF;
}

int PrefetchedTicket::close() {
  if (file_) {
    const int err = file_->close();
    spare_ = std::move(file_);
    return err;
  }
  return closed_ ? closeError_ : 0;
}

int PrefetchedTicket::modifiedAtOpen(platform::LocalTime* out) {
  if (file_) return file_->modifiedAtOpen(out);
  if (stampError_ == 0) *out = modified_;
  return stampError_;
}

void PrefetchedTicket::clear() {
  if (file_) {
    file_->close();  // read only: nothing to lose
    spare_ = std::move(file_);
  }
  openError_ = readError_ = stampError_ = closeError_ = 0;
  head_.clear();
  pos_ = 0;
  closed_ = false;
}

void PrefetchedTicket::fill(platform::Directory& dir, const std::string& name) {
  clear();
  try {
    head_.resize(TicketPrefetch::kReadAhead);
  } catch (const std::bad_alloc&) {
    openError_ = ENOMEM;
    return;
  }
  std::unique_ptr<platform::File> file = std::move(spare_);
  if (openError_ = util::openTextFileIn(dir, name, &file); openError_ != 0) {
    head_.clear();
    spare_ = std::move(file);
    return;
  }
  std::size_t got = 0;
  readError_ = file->read(head_.data(), head_.size(), &got);
  const bool whole = readError_ == 0 && got < head_.size();  // a short read meets the end
  head_.resize(got);
  if (!whole && readError_ == 0) {
    file_ = std::move(file);  // the rest is read when the scan comes to it
    return;
  }
  if (whole) stampError_ = file->modifiedAtOpen(&modified_);
  closeError_ = file->close();
  closed_ = true;
  spare_ = std::move(file);
}

namespace {

// The workers that serve: none for a single ticket, no more than there are
// tickets, and four at most: beyond them the scan's own thread, which logs
// and records, sets the pace.
unsigned workersFor(std::size_t tickets, unsigned workers) {
  if (tickets < 2) return 0;
  return static_cast<unsigned>(std::min<std::size_t>({workers, tickets, 4}));
}

}  // namespace

TicketPrefetch::TicketPrefetch(const std::function<std::unique_ptr<platform::Directory>()>& openDirectory,
                               std::span<const platform::DirEntry> entries, std::span<const char> skip,
                               unsigned workers)
    : entries_(entries), skip_(skip), slots_(workersFor(entries.size(), workers) == 0 ? 1 : kWindow) {
  const unsigned n = workersFor(entries.size(), workers);
  if (n == 0) dir_ = openDirectory();
  for (unsigned w = 0; w < n; ++w) workerDirs_.push_back(openDirectory());
  workers_.reserve(n);
  // A worker that cannot be started throws; the workers destroyed then (as
  // at the end) are asked to stop, which stops them all.
  for (unsigned w = 0; w < n; ++w)
    workers_.emplace_back([this, w](std::stop_token stop) { work(*workerDirs_[w], stop); });
}

TicketPrefetch::~TicketPrefetch() = default;

void TicketPrefetch::stopAll() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  workersCv_.notify_all();
}

void TicketPrefetch::fill(Slot& slot, platform::Directory& dir, uint32_t i) {
  if (i < skip_.size() && skip_[i] != 0) {
    slot.ticket.clear();
  } else {
    slot.ticket.fill(dir, entries_[i].name);
  }
}

void TicketPrefetch::work(platform::Directory& dir, std::stop_token stop) {
  const std::stop_callback onStop(stop, [this] { stopAll(); });
  std::unique_lock lock(m_);
  while (!stop_ && next_ < entries_.size()) {
    const uint32_t i = next_++;
    // The slot of i holds entry i - kWindow until the scan has gone past it.
    if (i >= current_ + kWindow) {
      ++waitingWorkers_;
      while (!stop_ && i >= current_ + kWindow / 2) {
        wakeAt_ = std::min(wakeAt_, i + 1 - kWindow / 2);
        workersCv_.wait(lock);
      }
      --waitingWorkers_;
      if (stop_) return;
    }
    Slot& slot = slots_[i % kWindow];
    lock.unlock();
    fill(slot, dir, i);
    lock.lock();
    slot.ready = i + 1;
    if (scanWaits_) scanCv_.notify_one();
  }
}

PrefetchedTicket& TicketPrefetch::take(std::size_t i) {
  const auto at = static_cast<uint32_t>(i);
  if (workers_.empty()) {
    fill(slots_[0], *dir_, at);
    return slots_[0].ticket;
  }
  // Every entry up to i in turn, those the scan passes over included: the
  // slot of an entry is given up only once its worker is done with it.
  std::unique_lock lock(m_);
  for (; passed_ <= at; ++passed_) {
    current_ = passed_;
    if (waitingWorkers_ > 0 && current_ >= wakeAt_) {
      wakeAt_ = UINT32_MAX;
      workersCv_.notify_all();
    }
    const Slot& s = slots_[passed_ % kWindow];
    while (s.ready != passed_ + 1) {
      scanWaits_ = true;
      scanCv_.wait(lock);
      scanWaits_ = false;
    }
  }
  Slot& slot = slots_[at % kWindow];
  return slot.ticket;
}

}  // namespace tic
