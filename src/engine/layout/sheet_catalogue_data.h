// The built-in label stock as a table of text, read by sheet_catalogue.cpp.
#pragma once

namespace tarvonel::engine {

extern const char* const kBuiltInSheets;

}  // namespace tarvonel::engine
