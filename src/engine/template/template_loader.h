// Loading a template from its text file. A malformed file raises
// kInvalidTemplate whose description names the file, the line, the column
// and what was expected there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/template/template.h"

namespace tarvonel::engine {

namespace err {
inline constexpr int32_t kInvalidTemplate = 20500;
}

// Raises kInvalidTemplate for a fault at `pos` of template `file`.
[[noreturn]] void RaiseTemplateError(const std::string& file, SourcePos pos, const std::string& message);

// Reads and parses `path`; error 53 when the file cannot be read.
Template LoadTemplate(const std::string& path);
// Parses template text; `fileName` is used in messages only.
Template ParseTemplate(std::string_view text, const std::string& fileName);

}  // namespace tarvonel::engine
