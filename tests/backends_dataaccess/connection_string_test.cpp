#include "core/connection_string.h"

#include <gtest/gtest.h>

#include "backends/dataaccess/odbc_session.h"

namespace tarvonel {
namespace {

struct GoodCase {
  const char* text;
  const char* keyword;
  const char* expected;  // nullptr: the keyword is absent
};

TEST(ConnectionStringParseTest, ReadsValuesByTheOleDbRules) {
  const GoodCase cases[] = {
      // The plug-in's own forms, with the final "; ".
      {"Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=SRV\\SQL;Initial Catalog=EMP01;"
       "User Id=sa;Password=x; ",
       "Password", "x"},
      {"Provider=SQLOLEDB;Data Source=S;Initial Catalog=B;Integrated Security=SSPI;",
       "Integrated Security", "SSPI"},
      // Keywords in any letter case, blanks around names and plain values dropped.
      {"  data SOURCE  =  srv01  ;", "Data Source", "srv01"},
      {"Password=;", "Password", ""},
      {"User Id=sa", "USER ID", "sa"},
      // Quoted values keep ';', '=', blanks and the other quote; doubled quotes.
      {"Password=\"a;b=c\";User Id=u", "Password", "a;b=c"},
      {"Password=\" lead and trail \"", "Password", " lead and trail "},
      {"Password=\"say \"\"hi\"\"\";", "Password", "say \"hi\""},
      {"Password='it''s \"x\"';", "Password", "it's \"x\""},
      {"Password=  \"q\"  ;X=1", "Password", "q"},
      // A quote inside an unquoted value is an ordinary character.
      {"Password=ab\"c", "Password", "ab\"c"},
      // "==" is an '=' inside a keyword; the first single '=' ends the keyword.
      {"Pass==word=1", "Pass=word", "1"},
      {"Password=a=b", "Password", "a=b"},
      // The last of repeated keywords wins; empty pairs are skipped.
      {"Data Source=a;;;Data Source=b", "Data Source", "b"},
      // Unknown keywords are kept but never asked for.
      {"Foo=bar;Data Source=s", "Initial Catalog", nullptr},
      {"", "Data Source", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ConnectionString cs;
    std::string reason;
    ASSERT_TRUE(ConnectionString::Parse(c.text, cs, reason)) << reason;
    const auto value = cs.Find(c.keyword);
    if (c.expected == nullptr) {
      EXPECT_FALSE(value.has_value());
    } else {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, c.expected);
    }
  }
}

TEST(ConnectionStringParseTest, RefusesMalformedStringsWithoutQuotingValues) {
  const struct {
    const char* text;
    const char* reasonPart;
  } cases[] = {
      {"Data Source=s;Password=\"segredo1;", "Aspas por fechar num valor (posição 24)"},
      {"Password='segredo1", "Aspas por fechar"},
      {"Password=\"segredo1\"x;", "Texto depois das aspas"},
      // An unquoted ';' in a password: the rest must not show up in the reason.
      {"Data Source=s;Password=ab;segredo1", "Falta '=' depois da palavra-chave (posição 27)"},
      {"Data Source=s;Password=ab;segredo1=\"x", "Aspas por fechar num valor (posição 36)"},
      {"Password=ab;segredo1='x'y;", "Texto depois das aspas que fecham um valor (posição 25)"},
      {"=segredo1", "Falta a palavra-chave antes de '=' (posição 1)"},
      {"Data Source=s; =segredo1", "posição 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ConnectionString cs;
    std::string reason;
    EXPECT_FALSE(ConnectionString::Parse(c.text, cs, reason));
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << "[" << reason << "]";
    EXPECT_EQ(reason.find("segredo1"), std::string::npos) << reason;
  }
  ConnectionString cs;
  std::string reason;
  EXPECT_FALSE(ConnectionString::Parse(std::string("A=b\0c", 5), cs, reason));
}

TEST(ConnectionStringParseTest, QuotedValuesReadBackUnchanged) {
  for (const std::string value :
       {"plain", "", "a;b", "a=b", "say \"hi\"", "it's", "both ' and \" ;", " blank ", "\tx",
        "Seg;re}do'\"x", "ç;ã"}) {
    SCOPED_TRACE(value);
    ConnectionString cs;
    std::string reason;
    ASSERT_TRUE(ConnectionString::Parse(
        "Data Source=s;Password=" + QuoteConnectionValue(value) + ";User Id=u", cs, reason))
        << reason;
    EXPECT_EQ(cs.Find("password").value_or("<absent>"), value);
    EXPECT_EQ(cs.Find("User Id").value_or(""), "u");
  }
}

TEST(ConnectionStringQuoteTest, EveryShortValueReadsBackUnchanged) {
  // Every value of up to four characters from those the rules treat apart:
  // blanks (line breaks too) at the edges, separators and both quotes.
  const std::string alphabet = "a \t\r\n;=\"'";
  std::vector<std::string> values = {""};
  for (size_t start = 0, length = 1; length <= 4; ++length) {
    const size_t end = values.size();
    for (size_t i = start; i < end; ++i)
      for (const char c : alphabet) values.push_back(values[i] + c);
    start = end;
  }
  int wrong = 0;
  for (const std::string& value : values) {
    ConnectionString cs;
    std::string reason;
    const bool parsed = ConnectionString::Parse(
        "Password=" + QuoteConnectionValue(value) + ";User Id=u", cs, reason);
    if (!parsed || cs.Find("Password") != value || cs.Find("User Id") != "u") {
      if (++wrong <= 5)
        ADD_FAILURE() << ::testing::PrintToString(value) << " read back as "
                      << ::testing::PrintToString(cs.Find("Password").value_or("<none>")) << " " << reason;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << values.size();
}

TEST(OdbcConnectionStringTest, BracesValuesThatWouldEndOrOpenAnAttribute) {
  dataaccess::OdbcLogon logon;
  logon.driver = "PostgreSQL Unicode";
  logon.host = "db1";
  logon.port = "5432";
  logon.database = "empresa01";
  logon.user = "u";
  logon.password = "a;b}c";
  EXPECT_EQ(dataaccess::OdbcConnectionString(logon),
            "Driver={PostgreSQL Unicode};Server=db1;Port=5432;Database=empresa01;UID=u;"
            "PWD={a;b}}c};");
  logon.integrated = true;
  logon.port.clear();
  logon.attributes = "TDS_Version=7.4";
  EXPECT_EQ(dataaccess::OdbcConnectionString(logon),
            "Driver={PostgreSQL Unicode};Server=db1;Database=empresa01;Trusted_Connection=Yes;"
            "TDS_Version=7.4;");
}

}  // namespace
}  // namespace tarvonel
