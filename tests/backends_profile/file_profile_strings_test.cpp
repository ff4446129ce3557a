#include "backends/profile/file_profile_strings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarvonel::profile {
namespace {

namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tarvonel-profile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    path_ = (dir_ / "BELMOR.001").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteBytes(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string Get(const std::optional<std::string>& section, const std::optional<std::string>& key,
                  const std::string& def = "", int32_t size = 255) {
    std::string buffer;
    const int32_t n = profile_.GetPrivateProfileString(section, key, def, buffer, size, path_);
    return buffer.substr(0, n);  // ASCII in these cases
  }
  int32_t Set(const std::string& section, const std::string& key, const std::string& value) {
    return profile_.WritePrivateProfileString(section, key, value, path_);
  }

  fs::path dir_;
  std::string path_;
  FileProfileStrings profile_;
};

TEST_F(ProfileFileTest, LigacaoIsStoredAsWindows1252AndReadBack) {
  ASSERT_NE(Set("Ligação", "Servidor", "São João"), 0);
  EXPECT_EQ(Bytes(), "[Liga\xE7\xE3o]\r\nServidor=S\xE3o Jo\xE3o\r\n");
  std::string buffer;
  const int32_t n = profile_.GetPrivateProfileString("LIGAÇÃO", "servidor", "", buffer, 255, path_);
  EXPECT_EQ(n, 8);  // characters, not bytes
  EXPECT_EQ(buffer, std::string("São João") + '\0');
}

TEST_F(ProfileFileTest, NewFileIsReadableByItsOwnerOnly) {
  ASSERT_NE(Set("Ligação", "Password", "segredo"), 0);
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tarvonel::profile
