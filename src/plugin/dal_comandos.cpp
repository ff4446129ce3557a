/*
 * Keeps the published connection in a thread-local shared pointer, so each thread reads back only
 * what it stored itself.
 */
#include "plugin/dal_comandos.h"

namespace tarvonel::DalComandos {
namespace {
thread_local std::shared_ptr<DaLigacao> tLigacao;
}

void DefinirLigacao(const std::shared_ptr<DaLigacao>& ligacao) { tLigacao = ligacao; }

std::shared_ptr<DaLigacao> ObterLigacao() { return tLigacao; }

}  // namespace tarvonel::DalComandos
