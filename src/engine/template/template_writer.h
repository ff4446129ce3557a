// Writing a template model back as template text, in one canonical layout:
// statements in a fixed order, one a line, blocks indented by two blanks, as
// docs/template-format.md shows them. What the model holds is kept exactly:
// comments with the statement they stand before, numbers as the shortest
// text that reads back as the same double, texts with their escapes,
// expressions as they were written. A statement at its default value is left
// out unless a comment goes with it.
//
// Loading what is written gives an equal model (SameTemplate), and writing
// that model again gives the same text.
#pragma once

#include <string>

#include "engine/template/template.h"

namespace tarvonel::engine {

std::string WriteTemplate(const Template& t);

// Whether two models are the same template: every value and comment, the
// expressions by their text, images by their file name; where statements
// stood in the file does not count. On a difference, `where` (when given)
// names the first one found, such as "areas[2].sections[0].objects[1].font".
bool SameTemplate(const Template& a, const Template& b, std::string* where = nullptr);

}  // namespace tarvonel::engine
