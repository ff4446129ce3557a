// CUPS for the host: the calls live in the module tarvonel-cups.so. Without
// the module there are no queues (the built-in printer still prints), and a
// job for a queue raises error 429 naming the module.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <strings.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/print/cups_queues.h"
#include "core/modules.h"

namespace tarvonel::engine {

namespace {

// The ServerName of a client.conf, or "".
std::string ServerNameIn(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    // Keywords are not case sensitive.
    if (start == std::string::npos || strncasecmp(line.c_str() + start, "ServerName", 10) != 0) continue;
    const size_t value = line.find_first_not_of(" \t", start + 10);
    if (value == std::string::npos || value == start + 10) continue;
    const size_t end = line.find_last_not_of(" \t\r");
    return line.substr(value, end - value + 1);
  }
  return {};
}

// Where libcups asks for the queues, in its own order of look-up.
std::string CupsServer() {
  if (const char* s = std::getenv("CUPS_SERVER"); s && *s) return s;
  if (const char* home = std::getenv("HOME"); home && *home)
    if (std::string s = ServerNameIn(std::string(home) + "/.cups/client.conf"); !s.empty()) return s;
  if (std::string s = ServerNameIn("/etc/cups/client.conf"); !s.empty()) return s;
  if (access("/run/cups/cups.sock", F_OK) == 0) return "/run/cups/cups.sock";
  return "localhost";
}

// True when a connection to `address` is refused (or its socket file is
// missing). A loopback port answers at once; one that does not answer within
// a second counts as not refused.
bool Refused(int family, const sockaddr* address, socklen_t length) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool refused = false;
  if (connect(fd, address, length) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) {
      refused = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof(error);
      refused = poll(&p, 1, 1000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                error == ECONNREFUSED;
    }
  }
  close(fd);
  return refused;
}

// True only when no scheduler can be there for certain: a local socket that
// is missing or refuses, or a loopback port that refuses. Then there are no
// queues, and libcups with the 25 libraries it brings is not loaded for
// nothing. Anything else (a remote server, a slow answer) loads the module.
bool NoScheduler() {
  const std::string server = CupsServer();
  if (server[0] == '/') {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (server.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, server.c_str(), server.size() + 1);
    return Refused(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  }
  std::string host = server, port = "631";
  if (const char* p = std::getenv("IPP_PORT"); p && *p) port = p;
  if (const size_t colon = server.rfind(':'); colon != std::string::npos && server.find(']') == std::string::npos &&
                                              server.find(':') == colon) {
    host = server.substr(0, colon);
    port = server.substr(colon + 1);
  }
  if (host != "localhost" && host != "127.0.0.1" && host != "::1" && host != "[::1]") return false;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host == "[::1]" ? "::1" : host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool refused = found != nullptr;
  for (addrinfo* a = found; a && refused; a = a->ai_next) refused = Refused(a->ai_family, a->ai_addr, a->ai_addrlen);
  freeaddrinfo(found);
  return refused;
}

}  // namespace

std::vector<CupsQueue> CupsQueues() {
  if (NoScheduler()) return {};
  try {
    return LoadModule<CupsModule>("cups").queues();
  } catch (const ModuleError&) {
    return {};
  }
}

int SubmitCupsJob(const std::string& queue, const std::string& path, const std::string& title,
                  const std::vector<std::pair<std::string, std::string>>& options, std::string& reason) {
  return LoadModule<CupsModule>("cups").submit(queue, path, title, options, reason);
}

bool CupsPaperMargins(const std::string& queue, double widthMm, double heightMm, PaperMargins& out) {
  if (NoScheduler()) return false;
  try {
    return LoadModule<CupsModule>("cups").margins(queue, widthMm, heightMm, out);
  } catch (const ModuleError&) {
    return false;
  }
}

}  // namespace tarvonel::engine
