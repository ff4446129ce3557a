/*
 * Maps an errno value to a short reason text, in Portuguese or in English, by a linear scan of one
 * fixed table that both lookups share. Each row pairs the two languages, so a value has both
 * translations or neither, and both functions fall back the same way, with the number written into
 * the text.
 */
#include "core/system_reason.h"

#include <cerrno>
#include <cstring>

namespace tarvonel {

namespace {

// One table row: the errno constant and its two texts, both string literals with static lifetime.
struct Reason {
  int number;
  const char* portugues;
  const char* english;
};

// The values a user meets when writing files, reaching servers or printing.
constexpr Reason kReasons[] = {
    {EPERM, "operação não permitida", "Operation not permitted"},
    {ENOENT, "o ficheiro ou a pasta não existe", "No such file or directory"},
    {EINTR, "chamada interrompida", "Interrupted system call"},
    {EIO, "erro de entrada/saída", "Input/output error"},
    {ENXIO, "o dispositivo ou endereço não existe", "No such device or address"},
    {EBADF, "descritor de ficheiro inválido", "Bad file descriptor"},
    {ENOMEM, "memória insuficiente", "Cannot allocate memory"},
    {EACCES, "permissão negada", "Permission denied"},
    {EBUSY, "o dispositivo ou recurso está ocupado", "Device or resource busy"},
    {EEXIST, "o ficheiro já existe", "File exists"},
    {EXDEV, "ligação entre dispositivos diferentes", "Invalid cross-device link"},
    {ENOTDIR, "não é uma pasta", "Not a directory"},
    {EISDIR, "é uma pasta", "Is a directory"},
    {EINVAL, "argumento inválido", "Invalid argument"},
    {EMFILE, "demasiados ficheiros abertos", "Too many open files"},
    {EFBIG, "o ficheiro é grande demais", "File too large"},
    {ENOSPC, "não há espaço livre no dispositivo", "No space left on device"},
    {EROFS, "sistema de ficheiros só de leitura", "Read-only file system"},
    {EPIPE, "ligação interrompida (pipe)", "Broken pipe"},
    {ENAMETOOLONG, "o nome do ficheiro é comprido demais", "File name too long"},
    {ENOTEMPTY, "a pasta não está vazia", "Directory not empty"},
    {ELOOP, "demasiadas ligações simbólicas", "Too many levels of symbolic links"},
    {EDQUOT, "quota do disco excedida", "Disk quota exceeded"},
    {ETIMEDOUT, "o tempo de ligação esgotou-se", "Connection timed out"},
    {ECONNREFUSED, "ligação recusada", "Connection refused"},
    {ECONNRESET, "a ligação foi reposta pelo outro lado", "Connection reset by peer"},
    {EHOSTUNREACH, "o servidor não está acessível", "No route to host"},
    {ENETUNREACH, "a rede não está acessível", "Network is unreachable"},
    {EADDRINUSE, "o endereço já está em uso", "Address already in use"},
};

}  // namespace

// Returns the text of the first row whose number matches. A value outside the table, such as 0 or
// a negative number, gives the numbered fallback; for example, 9999 yields "erro do sistema 9999".
std::string SystemReason(int errnum) {
  for (const Reason& r : kReasons)
    if (r.number == errnum) return r.portugues;
  return "erro do sistema " + std::to_string(errnum);
}

// Does the same scan as SystemReason but takes the English column. The English and Portuguese
// results for a value therefore come from the same row, or both fall back, here to "system error
// N".
std::string SystemReasonEnglish(int errnum) {
  for (const Reason& r : kReasons)
    if (r.number == errnum) return r.english;
  return "system error " + std::to_string(errnum);
}

}  // namespace tarvonel
