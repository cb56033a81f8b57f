// The jamnntpd peer of the interoperability tests (tests only): jamnntpd
// serves JAM bases over NNTP and a small client reads the articles back.
//
// jamnntpd listens on every interface and has no option to bind one, so the
// test process moves into a network namespace of its own, where only its
// loopback exists. The Debian amd64 build steps through the index in
// 16-byte records, so it is served a copy of each base whose index records
// are padded to 16 bytes. A fixture skips its tests when jamnntpd is not
// installed or no namespace can be had (fails them under
// FENNICK_REQUIRE_PEERS).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/msg_area.h"
#include "msgbase/testing/library_env.h"
#include "msgbase/testing/peer_programs.h"

namespace msgbase::testing {

// Each server gets a port of its own: a port just closed may not be bound
// again at once.
inline uint16_t nextPort() {
  static uint16_t port = 5119;
  return port++;
}
inline constexpr int kMaxLines = 20000;

inline void sleepMs(int ms) {
  struct timespec t {
    ms / 1000, static_cast<long>(ms % 1000) * 1000000L
  };
  nanosleep(&t, nullptr);
}

// Moves this process into a new network namespace and brings its loopback
// up; false when the system allows neither a plain nor a user namespace.
inline bool privateLoopback() {
  if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  struct ifreq ifr {};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
  up = up && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  ::close(s);
  return up;
}

// A message as posted: its header texts, the MSGID after "MSGID: ", and
// its text lines.
struct JamPosted {
  std::string from, to, subject, msgid;
  std::vector<std::string> lines;
};

struct Article {
  std::map<std::string, std::string> headers;
  std::vector<std::string> body;
};

// A minimal NNTP client over a loopback socket; every read is bounded in
// time, every loop in count.
class NntpClient {
 public:
  ~NntpClient() { close(); }
  // Says QUIT, so the server's process for this connection ends too.
  void close() {
    if (fd_ < 0) return;
    command("QUIT");
    ::close(fd_);
    fd_ = -1;
  }
  bool connect(uint16_t port) {
    for (int i = 0; i < 100 && fd_ < 0; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      struct sockaddr_in a {};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        struct timeval tv {
          5, 0
        };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        fd_ = fd;
      } else {
        ::close(fd);
        sleepMs(50);
      }
    }
    return fd_ >= 0 && line().starts_with("200");
  }
  std::string command(const std::string& c) {
    std::string out = c + "\r\n";
    if (::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return "";
    return line();
  }
  // The first, the count and the last article number of a group.
  bool group(const std::string& name, int* count, int* first, int* last) {
    return std::sscanf(command("GROUP " + name).c_str(), "211 %d %d %d", count, first, last) == 3;
  }
  bool article(int n, Article* a) {
    if (!command("ARTICLE " + std::to_string(n)).starts_with("220")) return false;
    bool inBody = false;
    for (int i = 0; i < kMaxLines; ++i) {
      std::string l = line();
      if (l == "." || closed_) return l == "." && unstuff(a);
      if (l.starts_with("..")) l.erase(0, 1);
      if (inBody) {
        a->body.push_back(l);
      } else if (l.empty()) {
        inBody = true;
      } else if (std::size_t colon = l.find(": "); colon != std::string::npos) {
        a->headers[l.substr(0, colon)] = l.substr(colon + 2);
      }
    }
    return false;
  }

 private:
  // A format=flowed body has a space put before lines that begin with one.
  static bool unstuff(Article* a) {
    if (a->headers["Content-Type"].find("format=flowed") == std::string::npos) return true;
    for (std::string& l : a->body)
      if (l.starts_with(" ")) l.erase(0, 1);
    return true;
  }
  std::string line() {
    std::string l;
    for (int i = 0; i < 65536; ++i) {
      if (pos_ == buf_.size()) {
        char chunk[4096];
        ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        // The server writes line by line: acknowledge at once, so that
        // the kernel does not hold back its next line (quick mode ends
        // with each read).
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        if (got <= 0) {
          closed_ = true;
          return l;
        }
        buf_.assign(chunk, static_cast<std::size_t>(got));
        pos_ = 0;
      }
      char c = buf_[pos_++];
      if (c == '\n') break;
      l.push_back(c);
    }
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return l;
  }
  int fd_ = -1;
  std::string buf_;
  std::size_t pos_ = 0;
  bool closed_ = false;
};

// A test directory with jamnntpd at hand: serve() starts it on the groups
// given (group name to base path), articles() reads a group through the
// client, and the server is stopped by its pid when the test ends.
class JamNntpPeerTest : public LibraryTest {
 protected:
  static void SetUpTestSuite() {
    server_ = findProgram("jamnntpd");
    if (!server_.empty() && !privateLoopback()) server_.clear();
  }
  void SetUp() override {
    if (server_.empty()) {
      if (peersRequired()) GTEST_FAIL() << "jamnntpd is not installed, or no network namespace";
      GTEST_SKIP() << "jamnntpd is not installed, or no network namespace";
    }
  }
  void TearDown() override { stop(); }

  // A copy of the base (name without extension) for the server, with its
  // index records padded to 16 bytes.
  std::string servedCopy(const std::string& name) {
    std::string copy = "served-" + name;
    for (const char* ext : {"jhr", "jdt", "jlr"}) dir_.write(copy + "." + ext, dir_.read(name + "." + ext));
    dir_.write(copy + ".jdx", padJamIndex(dir_.read(name + ".jdx")));
    return path(copy);
  }

  // Serves the groups; with xlatFile (Debian's stock table is
  // /etc/jamnntpd.xlat) the server converts character sets by that table,
  // else by one that reads every message as it is.
  void serve(const std::map<std::string, std::string>& groups, const std::string& xlatFile = "") {
    std::string list;
    for (const auto& [group, base] : groups) list += group + " A 2:5020/1 " + base + "\n";
    dir_.write("groups", list);
    dir_.write("allow", "127.0.0.1 AX A\n");
    dir_.write("users", "");
    dir_.write("xlat",
               "chsdir /usr/share/jamnntpd/xlat\ndefaultpost iso-8859-1\npost iso-8859-1 IBMPC iso_437.chs\n");
    const std::string xlat = xlatFile.empty() ? path("xlat") : xlatFile;
    uint16_t port = nextPort();
    std::vector<std::string> args = {
        server_,       "-p",        std::to_string(port), "-g", path("groups"), "-a",
        path("allow"), "-u",        path("users"),        "-x", xlat,           "-l",
        path("log"),   "-noecholog"};
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ASSERT_TRUE(client_.connect(port)) << dir_.read("log");
  }

  void stop() {
    client_.close();
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) sleepMs(20);
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
  }

  std::vector<Article> articles(const std::string& group) {
    std::vector<Article> out;
    int count = 0, first = 0, last = 0;
    EXPECT_TRUE(client_.group(group, &count, &first, &last)) << group;
    for (int n = first; n <= last && n - first < 1000; ++n) {
      Article a;
      EXPECT_TRUE(client_.article(n, &a)) << group << " " << n << "\n" << dir_.read("log");
      out.push_back(a);
    }
    EXPECT_EQ(static_cast<int>(out.size()), count);
    return out;
  }

  // Posts one echomail message from 2:5020/1.5 into the JAM base at base:
  // the kludges given, then the lines.
  JamPosted post(const std::string& base, const JamPosted& p, const std::vector<std::string>& kludges = {}) {
    JamPosted out = p;
    std::unique_ptr<MsgArea> area;
    EXPECT_TRUE(openAreaById(&area, "J" + base));
    if (!area) return out;
    EXPECT_TRUE(area->startMessage());
    area->setKindBits(kKindEchomail, true);
    area->setFromAddress(platform::FidoAddr{2, 5020, 1, 5}, true);
    area->setFromName(Str255(p.from));
    area->setToName(Str255(p.to));
    area->setSubject(Str255(p.subject));
    area->setAttribute(kAttrLocal, true);
    for (const std::string& k : kludges) area->body().writeLine(Str255(k));
    for (const std::string& l : p.lines) area->body().writeLine(Str255(l));
    Str255 msgid;
    EXPECT_TRUE(area->body().findKludge(Str255("\x01MSGID:"), &msgid));
    out.msgid = msgid.str().substr(8);
    EXPECT_TRUE(area->writeMessage());
    area->closeMessage();
    EXPECT_TRUE(closeAreaById(&area));
    return out;
  }

  static inline std::string server_;
  pid_t pid_ = 0;
  NntpClient client_;
};

}  // namespace msgbase::testing
