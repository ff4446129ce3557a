/*
 * Builds the system's Error values. The number-only constructor fills in the Portuguese text from
 * StandardDescription, which also becomes what(), and Raise throws the result. CurrentError turns
 * whatever exception is in flight into an Error, so handlers deal with a single type.
 */
#include "core/error.h"

#include <new>
#include <utility>

namespace tarvonel {

// Numbers without an entry, user-defined ones among them, all get the generic application-defined
// text.
std::string StandardDescription(int32_t number) {
  switch (number) {
    case err::kInvalidCall: return "Chamada de procedimento ou argumento inválido";
    case err::kOverflow: return "Capacidade excedida";
    case err::kOutOfMemory: return "Memória insuficiente";
    case err::kSubscriptOutOfRange: return "Índice fora do intervalo";
    case err::kDivisionByZero: return "Divisão por zero";
    case err::kTypeMismatch: return "Tipos incompatíveis";
    case err::kBadFileName: return "Nome ou número de ficheiro incorrecto";
    case err::kFileNotFound: return "Ficheiro não encontrado";
    case err::kInputPastEnd: return "Entrada para além do fim do ficheiro";
    case err::kPathFileAccess: return "Erro de acesso ao caminho/ficheiro";
    case err::kPathNotFound: return "Caminho não encontrado";
    case err::kObjectNotSet: return "Variável de objecto ou variável de bloco With não definida";
    case err::kInvalidUseOfNull: return "Utilização inválida de Null";
    case err::kControlArrayElementMissing: return "O elemento da matriz de controlos não existe";
    case err::kObjectAlreadyLoaded: return "O objecto já está carregado";
    case err::kObjectUnloaded: return "O objecto foi descarregado";
    case err::kInvalidPropertyValue: return "Valor de propriedade inválido";
    case err::kObjectRequired: return "Objecto necessário";
    case err::kCannotCreateObject: return "O componente não consegue criar o objecto";
    case err::kMemberNotSupported: return "O objecto não suporta esta propriedade ou método";
    case err::kAutomation: return "Erro de automatização";
    case err::kInvalidArgument: return "Argumento com nome não encontrado";
    case err::kDialogCancelled: return "Foi seleccionado Cancelar.";
    default: return "Erro definido pela aplicação ou pelo objecto";
  }
}

Error::Error(int32_t number, std::string source)
    : Error(number, StandardDescription(number), std::move(source)) {}

Error::Error(int32_t number, std::string description, std::string source)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

void Raise(int32_t number, std::string source) { throw Error(number, std::move(source)); }

void Raise(int32_t number, std::string description, std::string source) {
  throw Error(number, std::move(description), std::move(source));
}

}  // namespace tarvonel

namespace tarvonel {

Error CurrentError() {
  try {
    // Rethrows the exception being handled so that it can be sorted by type. Outside a catch block
    // there is no such exception, and the rethrow terminates the program.
    throw;
  } catch (const Error& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return Error(err::kOutOfMemory);
  } catch (const std::exception& e) {
    // Any other standard exception keeps its what() text as the description, with an empty source.
    return Error(err::kAutomation, e.what(), "");
  } catch (...) {
    return Error(err::kAutomation);
  }
}

}  // namespace tarvonel
