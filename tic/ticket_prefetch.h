// Reading a scan's tickets ahead of it. Worker threads open, read and close
// the tickets of the listing while the scan logs and records the ones
// before them; the scan takes each ticket in the listing's order and sees
// every step's answer (open, read, stamp, close) as if it had made the
// calls itself at that point. Only a window of tickets is held at a time,
// each with at most one read block, so memory does not grow with the
// inbound. With no workers the scan's own thread reads each ticket when it
// takes it, through the same code.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace tic {

// One ticket as the prefetch read it, read through as a File: the bytes
// read ahead, then the rest from the ticket itself when more remained (it is
// then still open). modifiedAtOpen and close answer what they answered for
// the worker, or ask the ticket when it is still open. Only read,
// modifiedAtOpen and close serve; the rest answer EBADF.
class PrefetchedTicket final : public platform::File {
 public:
  // The open's answer: 0, or the error that kept the ticket closed (no other
  // call serves then).
  int openError() const { return openError_; }

  int read(void* buf, std::size_t n, std::size_t* got) override;
  int write(const void*, std::size_t, std::size_t* put) override;
  int seek(int64_t) override { return EBADF; }
  int seekEnd() override { return EBADF; }
  int tell(int64_t*) override { return EBADF; }
  int size(int64_t*) override { return EBADF; }
  int truncate() override { return EBADF; }
  int sync() override { return EBADF; }
  int close() override;
  int modifiedAtOpen(platform::LocalTime* out) override;

 private:
  friend class TicketPrefetch;
  // Opens name in dir and reads up to one block; at the end of the ticket
  // also asks its stamp and closes it. Makes no call that can throw.
  void fill(platform::Directory& dir, const std::string& name);
  void clear();

  int openError_ = 0;
  std::string head_;  // the bytes read ahead; its storage serves every ticket of the slot
  std::size_t pos_ = 0;
  int readError_ = 0;                     // the read after head_ failed so
  std::unique_ptr<platform::File> file_;  // the ticket, while more of it remains to be read
  bool closed_ = false;                   // the worker closed it: the answers below stand
  int stampError_ = 0;
  platform::LocalTime modified_;
  int closeError_ = 0;
  std::unique_ptr<platform::File> spare_;  // a closed file object, reused for the next open
};

class TicketPrefetch {
 public:
  // The bytes a ticket is read ahead by: the line reader's block, which
  // holds a whole ticket of any usual size.
  static constexpr std::size_t kReadAhead = 16384;

  // Reads the entries' tickets through directories that openDirectory
  // makes (called here, on the calling thread): one for each worker, or one
  // for the calling thread when there are none. skip marks entries not to read (their take is
  // never asked); it may be empty. workers 0: no thread, each take reads its
  // ticket; no more than four serve. The entries and skip must outlive the
  // prefetch.
  TicketPrefetch(const std::function<std::unique_ptr<platform::Directory>()>& openDirectory,
                 std::span<const platform::DirEntry> entries, std::span<const char> skip, unsigned workers);
  ~TicketPrefetch();  // stops and joins the workers; tickets read ahead are closed
  TicketPrefetch(const TicketPrefetch&) = delete;
  TicketPrefetch& operator=(const TicketPrefetch&) = delete;

  // The ticket of entry i, once read; i grows from one call to the next. The
  // tickets before i are given up, and the one answered is valid until the
  // next take.
  PrefetchedTicket& take(std::size_t i);

 private:
  static constexpr uint32_t kWindow = 64;  // tickets read ahead at most
  struct Slot {
    PrefetchedTicket ticket;
    uint32_t ready = 0;  // 1 + the entry whose ticket it holds, 0 for none (under m_)
  };
  // A worker's loop; a stop asked of its thread stops every worker.
  void work(platform::Directory& dir, std::stop_token stop);
  void stopAll();
  void fill(Slot& slot, platform::Directory& dir, uint32_t i);

  std::span<const platform::DirEntry> entries_;
  std::span<const char> skip_;
  std::unique_ptr<platform::Directory> dir_;  // the calling thread's, without workers
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<platform::Directory>> workerDirs_;
  // The state the workers and the scan share, under m_. A worker that has
  // run a window ahead waits until the scan has come half a window nearer,
  // so that they are woken in groups, not for every ticket.
  std::mutex m_;
  std::condition_variable workersCv_, scanCv_;
  uint32_t next_ = 0;             // the next entry a worker claims
  uint32_t current_ = 0;          // the entry the scan works on
  uint32_t passed_ = 0;           // the entries below it are done with (the scan's own)
  uint32_t wakeAt_ = UINT32_MAX;  // the current_ from which a waiting worker may go on
  unsigned waitingWorkers_ = 0;
  bool scanWaits_ = false;
  bool stop_ = false;
  std::vector<std::jthread> workers_;  // last: stopped and joined before the rest goes
};

}  // namespace tic
