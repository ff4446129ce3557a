// Folder and file services of the component.
#pragma once

#include <string>

#include "platform/data_access.h"

namespace tarvonel::dataaccess {

class Pastas : public DaPastas {
 public:
  explicit Pastas(std::string pastaComum);
  std::string PastaComum() override { return pastaComum_; }

 private:
  std::string pastaComum_;
};

class Ficheiros : public DaFicheiros {
 public:
  // True when `pasta` names an existing folder (a link to one counts).
  bool ExistePasta(const std::string& pasta) override;
};

}  // namespace tarvonel::dataaccess
