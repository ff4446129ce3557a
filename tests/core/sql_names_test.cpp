// The PostgreSQL identifier rule, and a call held to a deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/deadline.h"
#include "core/sql_names.h"

namespace tarvonel {
namespace {

TEST(FoldQuotedIdentifiers, QuotedNamesFoldLiteralsStay) {
  // Only text inside double quotes is lowercased; unquoted words and single-quoted literals,
  // including doubled quotes inside them, keep their case. An unclosed literal stays as written,
  // while an unclosed quoted name is folded to the end of the text.
  const std::pair<const char*, const char*> cases[] = {
      {R"(SELECT "Vendas"."Documento" FROM "Vendas")", R"(SELECT "vendas"."documento" FROM "vendas")"},
      {R"(SELECT Cliente FROM Clientes WHERE Nome = 'Ana "Bé"')", R"(SELECT Cliente FROM Clientes WHERE Nome = 'Ana "Bé"')"},
      {R"(SELECT 'D''Oliveira', "Ação" FROM "T")", R"(SELECT 'D''Oliveira', "ação" FROM "t")"},
      {R"(SELECT "A""B" FROM X)", R"(SELECT "a""b" FROM X)"},
      {R"(SELECT 'sem fim)", R"(SELECT 'sem fim)"},
      {R"(SELECT "Sem Fim)", R"(SELECT "sem fim)"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FoldQuotedIdentifiers(in), out) << in;
  EXPECT_TRUE(FoldsIdentifiers("PostgreSQL"));
  EXPECT_FALSE(FoldsIdentifiers("Microsoft SQL Server"));
}

TEST(FinishWithin, InTimeOrLeftToFinishAlone) {
  bool ran = false;
  // When the work ends before the deadline the result is true, and the late callback must not run.
  EXPECT_TRUE(FinishWithin(std::chrono::seconds(5), [&] { ran = true; }, [] { FAIL() << "late"; }));
  EXPECT_TRUE(ran);

  // The flag lives in a shared_ptr, so the late callback can still set it safely if it runs after
  // this scope ends.
  auto late = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(FinishWithin(
      std::chrono::milliseconds(50), [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); },
      [late] { *late = true; }));
  // The work sleeps 300 ms against a 50 ms deadline, so FinishWithin returns false; this loop then
  // polls in 20 ms steps, up to about 2 s, for the late callback.
  for (int i = 0; i < 100 && !*late; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(*late);  // the abandoned work released what it held
}

}  // namespace
}  // namespace tarvonel
