/*
 * Builds an ODBC driver connection string from an OdbcLogon: Driver and Server always, Port and
 * Database when given, then either Trusted_Connection or UID and PWD, and finally the extra
 * attributes with a closing ';' ensured.
 */
#include "backends/dataaccess/odbc_session.h"

namespace tarvonel::dataaccess {
namespace {

// Empty values and values with special characters or spaces are wrapped in braces, with each '}'
// doubled. For example, "p}w;" becomes "{p}}w;}" and an empty password becomes "{}".
std::string Braced(std::string_view value) {
  if (value.find_first_of(";{}=[](),?*!@ \t") == std::string_view::npos && !value.empty())
    return std::string(value);
  std::string out = "{";
  for (const char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

}  // namespace

std::string OdbcConnectionString(const OdbcLogon& l) {
  std::string s = "Driver=" + Braced(l.driver) + ";Server=" + Braced(l.host) + ";";
  if (!l.port.empty()) s += "Port=" + Braced(l.port) + ";";
  if (!l.database.empty()) s += "Database=" + Braced(l.database) + ";";
  if (l.integrated)
    s += "Trusted_Connection=Yes;";
  else
    s += "UID=" + Braced(l.user) + ";PWD=" + Braced(l.password) + ";";
  if (!l.attributes.empty()) {
    s += l.attributes;
    if (s.back() != ';') s += ';';
  }
  return s;
}

}  // namespace tarvonel::dataaccess
