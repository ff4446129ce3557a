// OLE DB connection strings: "Keyword=value;" pairs.
#pragma once

#include <string>
#include <string_view>

namespace tarvonel {

// A value as it must stand in a connection string so that it reads back
// unchanged: plain values as they are; a value holding ';', '=', a quote or
// blanks at either end in double quotes with inner double quotes doubled, or
// in single quotes when it holds double quotes but no single quote.
std::string QuoteConnectionValue(std::string_view value);

}  // namespace tarvonel
