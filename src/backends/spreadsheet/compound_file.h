// A compound file (the OLE2 structured storage of classic Office files)
// holding one stream in its root storage.
#pragma once

#include <string>
#include <string_view>

namespace tarvonel::spreadsheet {

// The whole file: header, the stream in 512-byte sectors, the directory and
// the allocation tables (with extra table sectors for large streams). A
// stream shorter than 4096 bytes is padded to that size, so that it lives in
// regular sectors and no mini stream is needed.
std::string BuildCompoundFile(std::string_view streamName, std::string_view stream);

}  // namespace tarvonel::spreadsheet
