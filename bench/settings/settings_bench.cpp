// One Value read and one Value write on a settings file of realistic size
// (20 sections of 20 keys), beside a raw open-read-close of the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backends/profile/file_profile_strings.h"
#include "core/regional.h"
#include "settings/ini_file.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvonel;

struct SettingsFile {
  SettingsFile() {
    std::string templ = (fs::temp_directory_path() / "tarvonel-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir = templ;
    path = (dir / "BELMOR.001").string();
    std::ofstream out(path, std::ios::binary);
    for (int s = 0; s < 20; ++s) {
      out << "[Secção " << s << "]\r\n";
      for (int k = 0; k < 20; ++k) out << "Chave" << k << "=valor da chave " << k << " ção\r\n";
      out << "\r\n";
    }
  }
  ~SettingsFile() { fs::remove_all(dir); }
  fs::path dir;
  std::string path;
};

// No flush to the disk: shows what the fsync costs in a write.
class NoSync : public profile::FileCalls {
 public:
  int Fsync(int) override { return 0; }
};

void BM_RawOpenReadClose(benchmark::State& state) {
  SettingsFile file;
  char buffer[65536];
  for (auto _ : state) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) benchmark::DoNotOptimize(buffer);
    ::close(fd);
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(file.path));
}

// Section 10 of 20: the reader stops after the section it wants.
void BM_ReadValue(benchmark::State& state) {
  SettingsFile file;
  Regional regional = Regional::Portuguese();
  profile::FileProfileStrings profile;
  cInifile ini(Platform{.regional = &regional, .profile = &profile});
  ini.Path(file.path);
  ini.Section(state.range(0) ? "SECÇÃO 19" : "Secção 10");
  ini.Key("Chave19");
  for (auto _ : state) benchmark::DoNotOptimize(ini.Value());
}

void BM_WriteValue(benchmark::State& state) {
  SettingsFile file;
  Regional regional = Regional::Portuguese();
  NoSync noSync;
  profile::FileProfileStrings profile(state.range(0) ? nullptr : &noSync);
  cInifile ini(Platform{.regional = &regional, .profile = &profile});
  ini.Path(file.path);
  ini.Section("Secção 10");
  ini.Key("Chave10");
  int64_t i = 0;
  for (auto _ : state) ini.Value(std::to_string(++i));  // a new value each time
  if (!ini.Success()) state.SkipWithError("write failed");
}

BENCHMARK(BM_RawOpenReadClose);
BENCHMARK(BM_ReadValue)->ArgName("last_section")->Arg(0)->Arg(1);
BENCHMARK(BM_WriteValue)->ArgName("fsync")->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
