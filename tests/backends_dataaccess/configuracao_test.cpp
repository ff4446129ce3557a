/*
 * Checks how Configuracao reads the server, database, user and password from the Ligação section
 * of a profile file through FileProfileStrings. Carregar reads a given file, and Recarregar reads
 * it again. When OpcaoLeitura is false, Recarregar fills empty values from the defaults file
 * passed to the constructor. Each test gets its own temporary folder holding the company file
 * BELMOR.01 and the defaults file ligacao.ini.
 */
#include "backends/dataaccess/configuracao.h"

#include <gtest/gtest.h>

#include "backends/profile/file_profile_strings.h"
#include "support/temp_folder.h"

namespace tarvonel::dataaccess {
namespace {

using testing::TempFolder;

// The empresa field holds what BaseDados() returns, so the file's Empresa key is compared here.
struct Values {
  std::string servidor, empresa, user, password;
};

Values Read(DaConfiguracao& c) {
  return {c.Servidor(), c.BaseDados(), c.Utilizador(), c.Password()};
}

// Together with PrintTo below, this lets EXPECT_EQ compare whole Values and print both sides as
// server|database|user|password when they differ.
bool operator==(const Values& a, const Values& b) {
  return a.servidor == b.servidor && a.empresa == b.empresa && a.user == b.user &&
         a.password == b.password;
}

void PrintTo(const Values& v, std::ostream* os) {
  *os << v.servidor << "|" << v.empresa << "|" << v.user << "|" << v.password;
}

// Members are initialised in declaration order, so folder_ must come before the two paths, and
// profile_ and predefinicoes_ before cfg_, which is built from them.
class ConfiguracaoTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  std::string ficheiro_ = folder_ / "BELMOR.01";
  std::string predefinicoes_ = folder_ / "ligacao.ini";
  profile::FileProfileStrings profile_;
  Configuracao cfg_{profile_, predefinicoes_};
};

TEST_F(ConfiguracaoTest, CarregarReadsTheWindows1252Section) {
  // As another program writes it: Windows-1252 bytes, CR LF, blanks, a comment.
  TempFolder::Write(ficheiro_,
                    "; empresa 01\r\n[Liga\xE7\xE3o]\r\n Servidor = SRV\\SQL2019 \r\n"
                    "Empresa=Gon\xE7\x61lves\r\nUser=sa\r\nPassword=p;w=\"1\"\r\n"
                    "[Etiquetas]\r\nImpressora=Zebra\r\n");
  // The bytes E7 and E3 make the section name Ligação in Windows-1252. The blanks around the
  // server value and the CR are dropped. The password keeps its ';', '=' and quotes as written,
  // and the [Etiquetas] section is ignored.
  cfg_.Carregar(ficheiro_);
  EXPECT_EQ(Read(cfg_), (Values{"SRV\\SQL2019", "Gonçalves", "sa", "p;w=\"1\""}));
}

TEST_F(ConfiguracaoTest, MissingFileOrKeysGiveEmptyValues) {
  // A file that does not exist gives four empty values rather than an error.
  cfg_.Carregar(folder_ / "BELMOR.99");
  EXPECT_EQ(Read(cfg_), Values{});
  TempFolder::Write(ficheiro_, "[Ligação]\nServidor=S\n");  // UTF-8 section name: not the one
  cfg_.Carregar(ficheiro_);
  EXPECT_EQ(Read(cfg_), Values{});
}

TEST_F(ConfiguracaoTest, RecarregarFollowsOpcaoLeitura) {
  profile_.WritePrivateProfileString("Ligação", "Servidor", "SRV1", ficheiro_);
  profile_.WritePrivateProfileString("Ligação", "User", "", ficheiro_);
  profile_.WritePrivateProfileString("Ligação", "Password", "sem-utilizador", ficheiro_);
  profile_.WritePrivateProfileString("Ligação", "Servidor", "DEFSRV", predefinicoes_);
  profile_.WritePrivateProfileString("Ligação", "Empresa", "DEFEMP", predefinicoes_);
  profile_.WritePrivateProfileString("Ligação", "User", "defuser", predefinicoes_);
  profile_.WritePrivateProfileString("Ligação", "Password", "defpw", predefinicoes_);
  cfg_.Carregar(ficheiro_);
  // Carregar alone never looks at the defaults, so Empresa stays empty and the file's empty User
  // and its password are returned as they are.
  EXPECT_EQ(Read(cfg_), (Values{"SRV1", "", "", "sem-utilizador"}));

  // OpcaoLeitura true (the default): the file again, edits included.
  profile_.WritePrivateProfileString("Ligação", "Empresa", "EMP01", ficheiro_);
  cfg_.Recarregar();
  EXPECT_EQ(Read(cfg_), (Values{"SRV1", "EMP01", "", "sem-utilizador"}));

  // False: empty values from the defaults; the user brings its own password.
  profile_.WritePrivateProfileString("Ligação", "Empresa", std::nullopt, ficheiro_);
  cfg_.OpcaoLeitura(false);
  cfg_.Recarregar();
  // SRV1 is kept, and only the empty Empresa and User come from the defaults. Because the user now
  // comes from the defaults, so does the password, and defpw replaces the file's sem-utilizador.
  EXPECT_EQ(Read(cfg_), (Values{"SRV1", "DEFEMP", "defuser", "defpw"}));

  // A user of the file keeps the file's password, even an empty one.
  profile_.WritePrivateProfileString("Ligação", "User", "sa", ficheiro_);
  profile_.WritePrivateProfileString("Ligação", "Password", "", ficheiro_);
  cfg_.Recarregar();
  EXPECT_EQ(Read(cfg_), (Values{"SRV1", "DEFEMP", "sa", ""}));
}

TEST_F(ConfiguracaoTest, WithoutADefaultsFileRecarregarOnlyReadsAgain) {
  // An empty defaults path means that turning OpcaoLeitura off leaves the empty values empty.
  Configuracao cfg(profile_, "");
  profile_.WritePrivateProfileString("Ligação", "Servidor", "SRV1", ficheiro_);
  cfg.Carregar(ficheiro_);
  cfg.OpcaoLeitura(false);
  cfg.Recarregar();
  EXPECT_EQ(Read(cfg), (Values{"SRV1", "", "", ""}));
}

TEST_F(ConfiguracaoTest, LongValuesAreNotCut) {
  // 3000 characters is longer than a small fixed read buffer would hold, so a value cut at such a
  // limit would fail this comparison.
  const std::string longPassword(3000, 'k');
  profile_.WritePrivateProfileString("Ligação", "Password", longPassword, ficheiro_);
  cfg_.Carregar(ficheiro_);
  EXPECT_EQ(cfg_.Password(), longPassword);
}

}  // namespace
}  // namespace tarvonel::dataaccess
