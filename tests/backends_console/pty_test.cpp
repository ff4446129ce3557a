// The console on a real terminal: the driver program runs in a pseudo-
// terminal, where it asks and waits; and with its input not a terminal,
// where it takes the preselection and never waits.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// The driver on a pseudo-terminal: each answer is typed once the text before
// it has appeared. Answers what the terminal showed.
std::string RunOnTerminal(const std::vector<std::pair<std::string, std::string>>& script) {
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return "forkpty failed";
  if (child == 0) {
    ::execl(CONSOLE_PTY_DRIVER, CONSOLE_PTY_DRIVER, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  size_t step = 0, searchFrom = 0;
  // Only a driver that never answers reaches this; a loaded machine is far quicker.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    if (step < script.size()) {
      const size_t at = seen.find(script[step].first, searchFrom);
      if (at != std::string::npos) {
        const std::string keys = script[step].second;
        (void)!::write(master, keys.data(), keys.size());
        searchFrom = at + script[step].first.size();
        ++step;
        continue;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      seen += "\n[timed out]";
      break;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[1024];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the driver ended: the terminal is hung up
    seen.append(buf, static_cast<size_t>(n));
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  return seen;
}

std::string RunWithInput(const std::string& shellInput) {
  std::string out;
  const std::string command = shellInput + " | timeout 120 " CONSOLE_PTY_DRIVER;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(ConsoleOnATerminal, AsksAndWaitsForTheUser) {
  const std::string seen = RunOnTerminal({{"c = Cancela]: ", "3\r"}, {"[Enter] OK ", "\r"}});
  EXPECT_NE(seen.find("  * 2) Beta"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Informação: ESCOLHA=Gama"), std::string::npos) << seen;
  EXPECT_NE(seen.find("INTERACTIVO=1"), std::string::npos) << seen;
  EXPECT_NE(seen.find("FIM"), std::string::npos) << seen;
}

TEST(ConsoleOnATerminal, EscCancels) {
  const std::string seen = RunOnTerminal({{"c = Cancela]: ", "\x1b\r"}, {"[Enter] OK ", "\r"}});
  EXPECT_NE(seen.find("CANCELADO\r\nFIM"), std::string::npos) << seen;
}

TEST(ConsoleOnATerminal, WithoutTerminalThePreselectionAndNoWait) {
  for (const char* input : {"printf '3\\n'", "true", "yes"}) {
    const std::string out = RunWithInput(input);
    EXPECT_NE(out.find("INTERACTIVO=0\nESCOLHA=Beta\nFIM"), std::string::npos) << input << "\n" << out;
    EXPECT_NE(out.find("Impressora: Beta\nBotão: Confirma\n"), std::string::npos) << out;
  }
}

}  // namespace
