// Runs a piece of a test in a child process: with a time limit, so a test of
// something that used to hang fails instead of hanging, and optionally as an
// unprivileged user, so permission tests mean something when the tests run as
// root (as CI does).
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace tarvonel::testing {

// The unprivileged user and group the permission tests switch to.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct ChildResult {
  bool hung = false;  // killed by the time limit
  int code = -1;      // exit code when it ended by itself; -1 when killed
  bool ok() const { return !hung && code == 0; }
  std::string Describe() const {
    return hung ? "did not end within the time limit" : "ended with code " + std::to_string(code);
  }
};

struct Identity {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // supplementary groups
};

// Runs `body` in a child (as `who`, when given; only root can switch) and
// waits for it. The limit only catches a hang, so it is far beyond what a
// loaded machine needs. The child's exit code is `body`'s answer; 100 means it could
// not take on the identity.
inline ChildResult RunInChild(const std::function<int()>& body, const Identity* who = nullptr,
                              unsigned seconds = 120) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    if (who && (::setgroups(who->groups.size(), who->groups.data()) != 0 ||
                ::setresgid(who->gid, who->gid, who->gid) != 0 ||
                ::setresuid(who->uid, who->uid, who->uid) != 0))
      ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ChildResult r;
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  else r.hung = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
  return r;
}

}  // namespace tarvonel::testing
