// The embedding kit's C calls and the published result record, through the
// built libraries as a host links them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "core/dispatch.h"
#include "support/temp_folder.h"
#include "tarvonel/host.hpp"
#include "tarvonel/result.h"

namespace tarvonel {
namespace {

using testing::TempFolder;

// Member names are matched without regard to case: the member is set as Terceiro and read as
// terceiro. An object stored as a member stays alive after the host destroys its own handles. A
// null string becomes an empty one, and destroying null is allowed.
TEST(KitVariantTest, ValuesAndObjectsReadByName) {
  tarvonel_variant* cab = tarvonel_variant_create_object();
  tarvonel_variant* terceiro = tarvonel_variant_create_string("C0042");
  tarvonel_variant* api = tarvonel_variant_create_object();
  ASSERT_EQ(tarvonel_variant_set_member(cab, "Terceiro", terceiro), 1);
  ASSERT_EQ(tarvonel_variant_set_member(api, "Cab", cab), 1);
  // The object set as a member is shared: releasing the host's values keeps it.
  tarvonel_variant_destroy(terceiro);
  tarvonel_variant_destroy(cab);
  EXPECT_EQ(GetMember(GetMember(*api, "Cab"), "terceiro").AsString(), "C0042");
  tarvonel_variant_destroy(api);

  tarvonel_variant* n = tarvonel_variant_create_int32(2001);
  EXPECT_EQ(n->AsLong(), 2001);
  tarvonel_variant* empty = tarvonel_variant_create_empty();
  EXPECT_TRUE(empty->IsEmpty());
  tarvonel_variant* none = tarvonel_variant_create_string(nullptr);
  EXPECT_EQ(none->AsString(), "");
  for (tarvonel_variant* v : {n, empty, none}) tarvonel_variant_destroy(v);
  tarvonel_variant_destroy(nullptr);
}

// Setting a member on a string returns 0 and leaves a last error naming
// tarvonel_variant_create_object. A null target also returns 0.
TEST(KitVariantTest, AMemberOfANonObjectFailsAndSaysWhy) {
  tarvonel_variant* text = tarvonel_variant_create_string("C0042");
  tarvonel_variant* value = tarvonel_variant_create_int32(1);
  EXPECT_EQ(tarvonel_variant_set_member(text, "Cab", value), 0);
  EXPECT_NE(std::string(tarvonel_last_error()).find("tarvonel_variant_create_object"),
            std::string::npos);
  EXPECT_EQ(tarvonel_variant_set_member(nullptr, "Cab", value), 0);
  tarvonel_variant_destroy(text);
  tarvonel_variant_destroy(value);
}

// HOME and the XDG and PDF folders are pointed into the temporary folder, so building the platform
// writes nowhere else. setenv overwrites any earlier value, and the change lasts for the rest of
// the process. The plug-in path is the given folder plus libtarvonel.so.
TEST(KitPlatformTest, BuildsTheBundleOverTheGivenPluginFolder) {
  TempFolder home;
  ::setenv("HOME", home.Path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("TARVONEL_PDF_PRINTER_DIR", (home / "PDF").c_str(), 1);
  tarvonel_default_platform* platform = tarvonel_default_platform_create((home / "plugin").c_str());
  ASSERT_NE(platform, nullptr) << tarvonel_last_error();
  EXPECT_NE(tarvonel_default_platform_get(platform), nullptr);
  EXPECT_EQ(std::string(tarvonel_default_platform_plugin_path(platform)),
            home / "plugin/libtarvonel.so");
  EXPECT_EQ(tarvonel_default_platform_shown_problem(platform), 0);
  tarvonel_default_platform_destroy(platform);
  // Asking a null platform for its bundle gives null rather than failing.
  EXPECT_EQ(tarvonel_default_platform_get(nullptr), nullptr);
  EXPECT_STREQ(tarvonel_kit_version(), TARVONEL_EXPECTED_VERSION);
}

TEST(KitPlatformTest, OneCallInCxx) {
  TempFolder home;
  ::setenv("HOME", home.Path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("TARVONEL_PDF_PRINTER_DIR", (home / "PDF").c_str(), 1);
  // The C++ wrapper builds the same bundle in one constructor call and frees it when it leaves
  // scope.
  const DefaultPlatform platform(home / "plugin");
  EXPECT_NE(platform.get(), nullptr);
  EXPECT_EQ(platform.pluginPath(), home / "plugin/libtarvonel.so");
  EXPECT_FALSE(platform.shownProblem());

  VariantHandle api = MakeObject();
  VariantHandle cab = MakeObject();
  // The temporary from MakeVariant lives until the end of the statement, and the member keeps its
  // own share of the value.
  EXPECT_EQ(tarvonel_variant_set_member(cab.get(), "Terceiro", MakeVariant("C0042").get()), 1);
  EXPECT_EQ(tarvonel_variant_set_member(api.get(), "Cab", cab.get()), 1);
  EXPECT_EQ(GetMember(GetMember(*api, "Cab"), "Terceiro").AsString(), "C0042");
  EXPECT_EQ(MakeVariant(int32_t{2001})->AsLong(), 2001);
}

TEST(ResultRecordTest, CreatableFromCWithItsInitialValues) {
  tarvonel_result* r = tarvonel_result_create();
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(tarvonel_result_get_mensagem(r), "");
  EXPECT_EQ(tarvonel_result_get_tipo(r), TARVONEL_SUCESSO);
  EXPECT_EQ(tarvonel_result_get_erronum(r), 0);
  tarvonel_result_set_tipo(r, 7);  // outside EnumResult, kept as given
  // Written as -2147483647 - 1 because 2147483648 alone is not an int literal, so negating it
  // would not give an int.
  tarvonel_result_set_erronum(r, -2147483647 - 1);
  tarvonel_result_set_mensagem(r, "Cliente inexistente");
  EXPECT_EQ(tarvonel_result_get_tipo(r), 7);
  EXPECT_EQ(tarvonel_result_get_erronum(r), INT32_MIN);
  EXPECT_STREQ(tarvonel_result_get_mensagem(r), "Cliente inexistente");
  tarvonel_result_destroy(r);
  // The dispatch ids of the three fields are fixed constants and are checked by value.
  EXPECT_EQ(TARVONEL_RESULT_DISPID_MENSAGEM, 0x68030002);
  EXPECT_EQ(TARVONEL_RESULT_DISPID_TIPO, 0x68030001);
  EXPECT_EQ(TARVONEL_RESULT_DISPID_ERRONUM, 0x68030000);
  EXPECT_EQ(TARVONEL_ERRO, 1);
  EXPECT_EQ(TARVONEL_AVISO, 2);
}

}  // namespace
}  // namespace tarvonel
