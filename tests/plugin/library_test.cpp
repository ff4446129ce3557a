/*
 * Loads the built plug-in library named by the TARVONEL_LIBRARY environment variable with dlopen
 * and resolves its C entry points by name, as a host would. It then drives a solucao through them
 * against fake data access, message boxes and module info: version check, create, enter, validate,
 * exit and destroy. The tests confirm that failures come back as plain 0 results instead of
 * exceptions, and that a mangled C++ symbol is not exported.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/regional.h"
#include "platform/platform.h"
#include "support/call_log.h"
#include "support/fake_data_access.h"
#include "support/fake_messages.h"
#include "support/fake_module_info.h"
#include "tarvonel/entry.h"

namespace tarvonel {
namespace {

// The C entry, looked up by name as a host does.
struct Entry {
  // Each field takes the exact type of the declared C function, so the casts of dlsym results
  // below match the header's signatures.
  decltype(&tarvonel_entry_version) version;
  decltype(&tarvonel_solucao_create) create;
  decltype(&tarvonel_solucao_destroy) destroy;
  decltype(&tarvonel_on_app_entrar) entrar;
  decltype(&tarvonel_on_app_sair) sair;
  decltype(&tarvonel_connection_validate) validate;
};

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("TARVONEL_LIBRARY");
    ASSERT_NE(path, nullptr);
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call; RTLD_LOCAL keeps the library's symbols out of the global namespace.
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // EXPECT rather than ASSERT reports every missing name in one run; a null pointer left in
    // entry would crash if that test calls it.
    auto sym = [&](const char* name) {
      void* p = dlsym(handle, name);
      EXPECT_NE(p, nullptr) << name;
      return p;
    };
    entry.version = reinterpret_cast<decltype(entry.version)>(sym("tarvonel_entry_version"));
    entry.create = reinterpret_cast<decltype(entry.create)>(sym("tarvonel_solucao_create"));
    entry.destroy = reinterpret_cast<decltype(entry.destroy)>(sym("tarvonel_solucao_destroy"));
    entry.entrar = reinterpret_cast<decltype(entry.entrar)>(sym("tarvonel_on_app_entrar"));
    entry.sair = reinterpret_cast<decltype(entry.sair)>(sym("tarvonel_on_app_sair"));
    entry.validate = reinterpret_cast<decltype(entry.validate)>(sym("tarvonel_connection_validate"));

    platform.dataAccess = &dataAccess;
    platform.messages = &messages;
    platform.module = &module;
    platform.regional = &regional;
    dataAccess.script.pastas["/common/obrane"] = true;
    // The four values become Data Source, Initial Catalog, User Id and Password, as the connection
    // string checked in the first test shows.
    dataAccess.script.ficheiros["/common/obrane/BELMOR.01"] = {"S", "B", "u", "p"};
  }
  void TearDown() override {
    // handle stays null when an ASSERT in SetUp stopped before or at dlopen, so there is nothing
    // to close.
    if (handle) dlclose(handle);
  }

  void* handle = nullptr;
  Entry entry{};
  testing::CallLog log;
  testing::FakeDataAccess dataAccess{log};
  testing::FakeMessageBoxes messages;
  testing::FakeModuleInfo module;
  Regional regional = Regional::Portuguese();
  Platform platform;
};

TEST_F(LibraryTest, HostDrivesTheSolucaoThroughTheCEntry) {
  ASSERT_EQ(entry.version(), TARVONEL_ENTRY_VERSION);
  tarvonel_solucao* s = entry.create(&platform);
  ASSERT_NE(s, nullptr);
  Variant pai(int32_t{77});
  // -1 is the host's true value; the validate on the same company code also answers -1.
  EXPECT_EQ(entry.entrar(s, &pai, "01", "admin"), -1);
  EXPECT_EQ(entry.validate(s, "01", "admin"), -1);
  EXPECT_TRUE(log.Has("Ligacao2.Abrir(Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=S;"
                      "Initial Catalog=B;User Id=u;Password=p; )"));
  entry.sair(s);
  EXPECT_TRUE(log.Has("Ligacao2.Fechar"));

  // A refusing component: false through the entry, and nothing thrown.
  dataAccess.script.abrirThrows = true;
  // With Abrir throwing, switching to company 02 must come back as 0 through the entry, with the
  // error shown instead of propagated.
  EXPECT_EQ(entry.validate(s, "02", "admin"), 0);
  EXPECT_EQ(messages.shown.size(), 2u);  // the connect's error and the deactivation notice
  entry.destroy(s);
}

TEST_F(LibraryTest, EntryRefusesWithoutAPlatformAndExportsNothingElse) {
  // A null platform yields no solucao, and a null solucao makes entry calls answer 0 without being
  // used.
  EXPECT_EQ(entry.create(nullptr), nullptr);
  EXPECT_EQ(entry.entrar(nullptr, nullptr, "01", ""), 0);
  // Internal symbols stay hidden.
  EXPECT_EQ(dlsym(handle, "_ZN8tarvonel7Solucao10OnAppSairEv"), nullptr);
}

}  // namespace
}  // namespace tarvonel
