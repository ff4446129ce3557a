// A minimal SMTP server on a loopback port for the mail tests: one session
// at a time, every wait bounded, everything it hears kept.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tarvonel::mail::testing {

// What the sink does once it has the whole message.
enum class AfterData {
  kAccept,  // "250 OK queued"
  kRefuse,  // "554": the message is refused
  kDrop,    // closes the connection without a word
  kSilent,  // says nothing and keeps the connection until the client leaves
};

struct SinkOptions {
  bool offerAuth = true;         // "250 AUTH PLAIN" in the EHLO reply
  std::set<std::string> refuse;  // RCPT addresses answered with 550
  bool greet = true;             // false: accepts, then never says a word
  AfterData afterData = AfterData::kAccept;
};

class SmtpSink {
 public:
  using Options = SinkOptions;

  struct Session {
    std::vector<std::string> commands;  // as received, AUTH arguments included
    std::string authPlain;              // base64 of the PLAIN credentials
    std::string mailFrom;
    std::vector<std::string> rcpt;      // the accepted ones
    std::string data;                   // the message, dots unstuffed
    bool dataDone = false;
  };

  explicit SmtpSink(Options options = {}) : options_(std::move(options)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~SmtpSink() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  int port() const { return port_; }

  std::vector<Session> Sessions() {
    std::lock_guard lock(mutex_);
    return sessions_;
  }

  // The sessions once `count` have ended, or those there are after 5 s.
  std::vector<Session> WaitSessions(size_t count) {
    for (int i = 0; i < 50; ++i) {
      if (Sessions().size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
    }
    return Sessions();
  }

 private:
  static constexpr int kWaitMs = 100;
  static constexpr int kIdleRounds = 100;  // 10 s without a byte ends a session

  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, kWaitMs) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      Session s;
      Talk(fd, s);
      ::close(fd);
      std::lock_guard lock(mutex_);
      sessions_.push_back(std::move(s));
    }
  }

  bool ReadLine(int fd, std::string& line) {
    for (int idle = 0; idle < kIdleRounds && !stop_;) {
      if (const auto eol = buffer_.find("\r\n"); eol != std::string::npos) {
        line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 2);
        return true;
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, kWaitMs) <= 0) {
        ++idle;
        continue;
      }
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
      idle = 0;
    }
    return false;
  }

  // A server that has gone silent: whatever comes is not answered, and the
  // connection stays until the client leaves (or the sink stops).
  void HoldUntilClosed(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, kWaitMs) <= 0) continue;
      char chunk[4096];
      if (::read(fd, chunk, sizeof chunk) <= 0) return;
    }
  }

  static void Reply(int fd, const std::string& text) {
    const std::string line = text + "\r\n";
    (void)!::write(fd, line.data(), line.size());
  }

  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  // The address inside "<...>" of a MAIL or RCPT command.
  static std::string Angle(const std::string& line) {
    const auto a = line.find('<'), b = line.rfind('>');
    return a == std::string::npos || b == std::string::npos ? std::string() : line.substr(a + 1, b - a - 1);
  }

  void Talk(int fd, Session& s) {
    buffer_.clear();
    std::string line;
    if (!options_.greet) {
      HoldUntilClosed(fd);
      return;
    }
    Reply(fd, "220 sink.test ESMTP");
    while (ReadLine(fd, line)) {
      s.commands.push_back(line);
      const std::string verb = Upper(line.substr(0, line.find(' ')));
      if (verb == "EHLO") {
        Reply(fd, options_.offerAuth ? "250-sink.test\r\n250 AUTH PLAIN" : "250 sink.test");
      } else if (verb == "HELO") {
        Reply(fd, "250 sink.test");
      } else if (verb == "AUTH") {
        const auto parts = line.substr(5);
        if (const auto sp = parts.find(' '); sp != std::string::npos) {
          s.authPlain = parts.substr(sp + 1);
        } else {
          Reply(fd, "334 ");
          if (!ReadLine(fd, s.authPlain)) return;
        }
        Reply(fd, "235 2.7.0 Authentication successful");
      } else if (verb == "MAIL") {
        s.mailFrom = Angle(line);
        Reply(fd, "250 OK");
      } else if (verb == "RCPT") {
        const std::string to = Angle(line);
        if (options_.refuse.count(to)) {
          Reply(fd, "550 5.1.1 Mailbox unavailable");
        } else {
          s.rcpt.push_back(to);
          Reply(fd, "250 OK");
        }
      } else if (verb == "DATA") {
        Reply(fd, "354 End data with <CR><LF>.<CR><LF>");
        while (ReadLine(fd, line)) {
          if (line == ".") {
            s.dataDone = true;
            break;
          }
          s.data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
        }
        if (!s.dataDone) return;
        switch (options_.afterData) {
          case AfterData::kAccept: Reply(fd, "250 OK queued"); break;
          case AfterData::kRefuse: Reply(fd, "554 5.6.0 Message refused"); break;
          case AfterData::kDrop: return;
          case AfterData::kSilent:
            HoldUntilClosed(fd);
            return;
        }
      } else if (verb == "QUIT") {
        Reply(fd, "221 Bye");
        return;
      } else if (verb == "RSET" || verb == "NOOP") {
        Reply(fd, "250 OK");
      } else {
        Reply(fd, "502 Command not implemented");
      }
    }
  }

  Options options_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::string buffer_;
  std::mutex mutex_;
  std::vector<Session> sessions_;
};

}  // namespace tarvonel::mail::testing
