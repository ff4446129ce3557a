/*
 * Gives the component's common folder, with trailing slashes trimmed, and checks whether folders
 * exist.
 */
#include "backends/dataaccess/pastas.h"

#include <sys/stat.h>

namespace tarvonel::dataaccess {

// Trailing slashes are dropped, but a lone "/" is kept.
Pastas::Pastas(std::string pastaComum) : pastaComum_(std::move(pastaComum)) {
  while (pastaComum_.size() > 1 && pastaComum_.back() == '/') pastaComum_.pop_back();
}

// An empty name is false.
bool Ficheiros::ExistePasta(const std::string& pasta) {
  struct stat st {};
  return !pasta.empty() && ::stat(pasta.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tarvonel::dataaccess
