// DalComandos: the company connection published for the rest of the plug-in.
// It holds the last connection that opened successfully; nothing clears it.
// The slot is per thread, so instances on different threads share nothing.
#pragma once

#include <memory>

#include "platform/data_access.h"

namespace tarvonel::DalComandos {

void DefinirLigacao(const std::shared_ptr<DaLigacao>& ligacao);
// The stored connection, or nullptr when none was ever stored on this thread.
std::shared_ptr<DaLigacao> ObterLigacao();

}  // namespace tarvonel::DalComandos
