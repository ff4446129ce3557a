/*
 * Tests how the data-access settings are put together. XDG base directories are read from the
 * environment, and options come from a machine and a user dataaccess.ini over built-in values,
 * with the user's keys winning key by key. Further tests cover the component's common folder and
 * folder check, and a company settings file that assigns an ODBC driver to its own server.
 * ScopedEnv changes environment variables for a single test and restores them when it goes out of
 * scope, so each test sees only the values it sets.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "backends/dataaccess/component.h"
#include "backends/dataaccess/options.h"
#include "backends/dataaccess/pastas.h"
#include "backends/profile/file_profile_strings.h"
#include "support/temp_folder.h"

namespace tarvonel::dataaccess {
namespace {

using testing::TempFolder;

// Sets environment variables for one test and puts them back after it.
class ScopedEnv {
 public:
  // Saves the value from before the change, or nullopt when the variable was unset, and then
  // applies the new value; a null value unsets the variable.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    // Restores in reverse order, so a variable set twice ends with the value it had before the
    // first Set, not the one the second Set saved.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(XdgDirsTest, FollowsTheBaseDirectoryRules) {
  ScopedEnv env;
  // An unset XDG_DATA_HOME, a relative XDG_CONFIG_HOME and an unset XDG_CONFIG_DIRS all fall back
  // to defaults built from HOME and /etc/xdg.
  env.Set("HOME", "/home/ana");
  env.Set("XDG_DATA_HOME", nullptr);
  env.Set("XDG_CONFIG_HOME", "relative/is/ignored");
  env.Set("XDG_CONFIG_DIRS", nullptr);
  XdgDirs d = XdgDirs::FromEnvironment();
  EXPECT_EQ(d.dataHome, "/home/ana/.local/share");
  EXPECT_EQ(d.configHome, "/home/ana/.config");
  EXPECT_EQ(d.configDirs, std::vector<std::string>{"/etc/xdg"});

  env.Set("XDG_DATA_HOME", "/data");
  env.Set("XDG_CONFIG_HOME", "/cfg");
  // The empty entry and the relative entry are dropped, leaving /a and /b in their original order.
  env.Set("XDG_CONFIG_DIRS", "/a::rel:/b");
  d = XdgDirs::FromEnvironment();
  EXPECT_EQ(d.dataHome, "/data");
  EXPECT_EQ(d.configHome, "/cfg");
  EXPECT_EQ(d.configDirs, (std::vector<std::string>{"/a", "/b"}));
  // pastaComum is dataHome plus /tarvonel, so /data gives /data/tarvonel.
  EXPECT_EQ(DataAccessOptions::Defaults(d).pastaComum, "/data/tarvonel");
}

TEST(DataAccessOptionsTest, UserSettingsOverrideMachineSettings) {
  TempFolder folder;
  const XdgDirs dirs{folder / "data", folder / "user", {folder / "machine"}};
  std::filesystem::create_directories(folder / "machine/tarvonel");
  std::filesystem::create_directories(folder / "user/tarvonel");
  profile::FileProfileStrings profile;

  // Built-in values without any settings file.
  DataAccessOptions o = LoadDataAccessOptions(profile, dirs);
  EXPECT_EQ(o.pastaComum, folder / "data/tarvonel");
  // Provider names are looked up without regard to case, and an unknown provider yields an empty
  // driver.
  EXPECT_EQ(o.Controlador("sqloledb"), "FreeTDS");
  EXPECT_EQ(o.Controlador("ACME"), "");
  EXPECT_EQ(o.predefinicoes, "");
  EXPECT_EQ(o.tempoLigacao, 5);

  const std::string user = folder / "user/tarvonel/dataaccess.ini";
  const std::string machine = folder / "machine/tarvonel/dataaccess.ini";
  profile.WritePrivateProfileString("Pastas", "PastaComum", "/srv/tarvonel", user);
  profile.WritePrivateProfileString("Controladores", "SQLOLEDB", "PostgreSQL Tarvonel", user);
  // The machine file sets the same keys as the user file, and the user's values must win. Keys
  // that only the machine file sets, such as Acme, TempoLigacao and Atributos, still apply.
  profile.WritePrivateProfileString("Pastas", "PastaComum", "/ignorada", machine);
  profile.WritePrivateProfileString("Controladores", "SQLOLEDB", "Ignorado", machine);
  profile.WritePrivateProfileString("Controladores", "Acme", "/opt/acme/odbc.so", machine);
  profile.WritePrivateProfileString("Ligacao", "TempoLigacao", "2", machine);
  profile.WritePrivateProfileString("Atributos", "SQLOLEDB", "TDS_Version=7.4", machine);
  profile.WritePrivateProfileString("Ligacao", "TempoConsulta", "-1", machine);  // invalid: kept
  // A ligacao.ini in the machine tarvonel folder becomes predefinicoes when no setting names one.
  // Only its presence matters; its content is a bare section header.
  TempFolder::Write(folder / "machine/tarvonel/ligacao.ini", "[Ligação]\r\n");

  o = LoadDataAccessOptions(profile, dirs);
  EXPECT_EQ(o.pastaComum, "/srv/tarvonel");
  EXPECT_EQ(o.Controlador("SQLOLEDB"), "PostgreSQL Tarvonel");
  EXPECT_EQ(o.Controlador("acme"), "/opt/acme/odbc.so");
  // A provider that neither file names keeps its built-in driver.
  EXPECT_EQ(o.Controlador("MSOLEDBSQL"), "FreeTDS");
  EXPECT_EQ(o.Atributos("sqloledb"), "TDS_Version=7.4");
  EXPECT_EQ(o.tempoLigacao, 2);
  // The -1 from the machine file is rejected, so the built-in 30 stays.
  EXPECT_EQ(o.tempoConsulta, 30);
  EXPECT_EQ(o.predefinicoes, folder / "machine/tarvonel/ligacao.ini");

  profile.WritePrivateProfileString("Ligacao", "Predefinicoes", "/etc/empresa.ini", user);
  // An explicit Predefinicoes key in the user file replaces the ligacao.ini found in the machine
  // folder.
  EXPECT_EQ(LoadDataAccessOptions(profile, dirs).predefinicoes, "/etc/empresa.ini");
}

TEST(PastasTest, CommonFolderAndFolderExistence) {
  TempFolder folder;
  profile::FileProfileStrings profile;
  DataAccessOptions o;
  // PastaComum drops the trailing slashes given here.
  o.pastaComum = folder.Path() + "//";
  DataAccessComponent component(profile, o);
  EXPECT_EQ(component.NovasPastas()->PastaComum(), folder.Path());

  std::filesystem::create_directory(folder / "obrane");
  TempFolder::Write(folder / "ficheiro", "x");
  std::filesystem::create_directory_symlink(folder / "obrane", folder / "ligada");
  auto ficheiros = component.NovosFicheiros();
  EXPECT_TRUE(ficheiros->ExistePasta(folder / "obrane"));
  EXPECT_TRUE(ficheiros->ExistePasta(folder / "obrane/"));
  // ExistePasta follows a symbolic link to a folder and accepts a trailing slash. It answers false
  // for a regular file, a missing path and an empty string.
  EXPECT_TRUE(ficheiros->ExistePasta(folder / "ligada"));
  EXPECT_FALSE(ficheiros->ExistePasta(folder / "ficheiro"));
  EXPECT_FALSE(ficheiros->ExistePasta(folder / "falta"));
  EXPECT_FALSE(ficheiros->ExistePasta(""));
}

// A company's settings file names its own ODBC driver: reading it through
// the component makes that the driver of its server for every connection,
// one made before the reading included (the plug-in's order), and for no
// other server.
TEST(CompanyDriverTest, ReadingTheSettingsFileGivesItsServerTheCompanysDriver) {
  TempFolder folder;
  profile::FileProfileStrings profile;
  DataAccessOptions o;
  o.pastaComum = folder.Path();
  // With no built-in drivers, a connection can get a driver only from the company settings file.
  o.controladores.clear();  // no provider has a driver of its own
  DataAccessComponent component(profile, o);
  const std::string settings = folder / "BELMOR.02";
  TempFolder::Write(settings, "[Liga\xe7\xe3o]\r\nServidor=pg.exemplo.pt,5432\r\nEmpresa=emp02\r\nUser=u\r\n"
                              "Password=p\r\nControlador=Controlador Da Empresa\r\n");
  const std::string logon = "Provider=SQLOLEDB;Data Source=pg.exemplo.pt,5432;Initial Catalog=emp02;User Id=u;"
                            "Password=p;Connect Timeout=1";
  auto before = component.NovaLigacao();
  // Before the settings file is read, SQLOLEDB has no driver, so Abrir fails and gives that
  // reason.
  EXPECT_FALSE(before->Abrir(logon));
  EXPECT_NE(before->Motivo().find("Não há controlador ODBC"), std::string::npos) << before->Motivo();

  component.NovaConfiguracao()->Carregar(settings);
  // The server named in the file is matched without regard to case, and only that server gets the
  // company's driver.
  EXPECT_EQ(component.Options().Controlador("SQLOLEDB", "PG.EXEMPLO.PT,5432"), "Controlador Da Empresa");
  EXPECT_EQ(component.Options().Controlador("SQLOLEDB", "outro,5432"), "");
  // The driver is asked for by its name now (unixODBC has none of that name here).
  EXPECT_FALSE(before->Abrir(logon));
  // The connection created before Carregar now names the company's driver in its failure, so the
  // driver is chosen when Abrir runs, not when the connection is made.
  EXPECT_NE(before->Motivo().find("Controlador Da Empresa"), std::string::npos) << before->Motivo();
}

}  // namespace
}  // namespace tarvonel::dataaccess
