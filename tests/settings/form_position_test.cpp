/*
 * Tests cInifile's SaveFormPosition and LoadFormPosition against a real INI file in a temporary
 * folder, read through a file-backed profile, on a fake screen. Windows are property bags whose
 * Move calls are logged, so each case checks either the file text or the single Move. After every
 * call the cursor's key and default from SetUp must be back as they were, including when an error
 * is trapped and Success is false.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "backends/profile/file_profile_strings.h"
#include "core/dispatch.h"
#include "core/regional.h"
#include "settings/ini_file.h"
#include "support/call_log.h"
#include "support/fake_screen.h"

namespace tarvonel {
namespace {

namespace fs = std::filesystem;

// Screen of 800 x 600 pixels at 15 twips: 12000 x 9000 twips, margin 60.
class FormPositionTest : public ::testing::Test {
 protected:
  // Each test gets its own folder. The key and default set here are the cursor values that every
  // call must restore.
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tarvonel-form-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    ini_.Path((dir_ / "forms.ini").string());
    ini_.Section("frmPrincipal");
    ini_.Key("caller's key");
    ini_.Default("caller's default");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteFile(const std::string& text) { std::ofstream(dir_ / "forms.ini") << text; }
  std::string File() const {
    // The file is read in binary so that CRLF line ends are compared byte for byte.
    std::ifstream in(dir_ / "forms.ini", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // A window whose Move and WindowState writes are recorded.
  std::shared_ptr<PropertyBag> Window(Variant left, Variant top, Variant width, Variant height,
                                      int32_t state = 0) {
    auto window = std::make_shared<PropertyBag>();
    window->Set("Left", left).Set("Top", top).Set("Width", width).Set("Height", height);
    window->Set("WindowState", Variant(state));
    // The four Move arguments arrive in Left, Top, Width, Height order. Each is stored and logged
    // as a long, and the span is consumed from the front.
    window->OnCall("Move", [this, w = window.get()](std::span<Variant> a) {
      std::string call = "Move";
      for (const char* name : {"Left", "Top", "Width", "Height"}) {
        w->Put(name, a.front());
        call += " " + std::to_string(a.front().AsLong());
        a = a.subspan(1);
      }
      log_.Add(call);
      return Variant();
    });
    return window;
  }
  void ExpectCursorKept() {
    EXPECT_EQ(ini_.Key(), "caller's key");
    EXPECT_EQ(ini_.Default(), "caller's default");
  }

  fs::path dir_;
  Regional regional_ = Regional::Portuguese();
  profile::FileProfileStrings profile_;
  testing::FakeScreenMetrics screen_;
  testing::CallLog log_;
  cInifile ini_{Platform{.regional = &regional_, .profile = &profile_, .screen = &screen_}};
};

TEST_F(FormPositionTest, SaveWritesByWindowState) {
  const std::string before = "[frmPrincipal]\r\nMaximised=0\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\n";
  const struct {
    const char* name;
    int32_t state;
    std::string after;
  } cases[] = {
      {"normal", 0,
       "[frmPrincipal]\r\nMaximised=0\r\nLeft=1500,5\r\nTop=300\r\nWidth=4000\r\nHeight=3000\r\n"},
      {"maximised keeps the normal place", 2,
       "[frmPrincipal]\r\nMaximised=1\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\n"},
      {"minimised writes nothing", 1, before},
  };
  // Normal state writes Maximised=0 and the four values, with Left written with the regional comma
  // as "1500,5". Maximised only sets Maximised=1 and keeps the stored place, and minimised leaves
  // the file untouched.
  for (const auto& c : cases) {
    WriteFile(before);
    ini_.SaveFormPosition(Variant(Window(1500.5, int32_t{300}, int32_t{4000}, int32_t{3000}, c.state)));
    EXPECT_EQ(File(), c.after) << c.name;
    ExpectCursorKept();
  }

  // With no file, the section and its five keys are created with CRLF line ends.
  fs::remove(dir_ / "forms.ini");
  ini_.SaveFormPosition(Variant(Window(int32_t{1}, int32_t{2}, int32_t{3}, int32_t{4})));
  EXPECT_EQ(File(), "[frmPrincipal]\r\nMaximised=0\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\n");
  EXPECT_TRUE(ini_.Success());
}

// The window's own place is -300,0 at 5000 x 4000. A left edge off screen is moved to the 60
// margin, and fractions round half to even: 1000,5 gives 1000 and 1001,5 gives 1002. Right edge:
// 12000 - 60 - 3000 = 8940. Width limit: 12000 - 120 = 11880, so a minimum of 11881 cannot fit and
// the window is not moved.
TEST_F(FormPositionTest, LoadKeepsTheWindowInsideTheScreen) {
  const struct {
    const char* name;
    std::string stored;
    int32_t minWidth, minHeight;
    std::string move;  // empty: the window is not moved
  } cases[] = {
      {"stored place", "Left=1000\nTop=2000\nWidth=3000\nHeight=4000\n", 0, 0,
       "Move 1000 2000 3000 4000"},
      {"nothing stored: own size, off the corner", "", 0, 0, "Move 60 60 5000 4000"},
      {"unreadable values keep the window's own", "Left=abc\nTop=\nWidth=1e99\n", 0, 0,
       "Move 60 60 5000 4000"},
      {"fractions round half to even", "Left=1000,5\nTop=1001,5\n", 0, 0,
       "Move 1000 1002 5000 4000"},
      {"minimum size", "Left=100\nTop=100\nWidth=10\nHeight=20\n", 2000, 1000,
       "Move 100 100 2000 1000"},
      {"off the right and bottom edges: shifted back", "Left=11000\nTop=8000\nWidth=3000\nHeight=2000\n",
       0, 0, "Move 8940 6940 3000 2000"},
      {"larger than the screen: cut between the margins",
       "Left=500\nTop=500\nWidth=20000\nHeight=9500\n", 0, 0, "Move 60 60 11880 8880"},
      {"screen narrower than the minimum: not moved", "Left=100\nTop=100\n", 11881, 0, ""},
      {"screen lower than the minimum: not moved", "Left=100\nTop=100\n", 0, 8881, ""},
  };
  for (const auto& c : cases) {
    WriteFile("[frmPrincipal]\n" + c.stored);
    log_.Clear();
    ini_.LoadFormPosition(Variant(Window(int32_t{-300}, int32_t{0}, int32_t{5000}, int32_t{4000})),
                          Variant(c.minWidth), Variant(c.minHeight));
    EXPECT_EQ(log_.Calls(), c.move.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.move})
        << c.name;
    ExpectCursorKept();
  }
}

// The Move must happen while WindowState is still 0; the maximised state is set only afterwards.
TEST_F(FormPositionTest, LoadMaximisesAfterTheMove) {
  WriteFile("[frmPrincipal]\nMaximised=1\nLeft=100\nTop=100\nWidth=3000\nHeight=2000\n");
  auto checking = std::make_shared<PropertyBag>();
  for (const char* name : {"Left", "Top", "Width", "Height", "WindowState"})
    checking->Set(name, Variant(int32_t{0}));
  checking->OnCall("Move", [&, w = checking.get()](std::span<Variant>) {
    log_.Add("Move, state " + std::to_string(w->Get("WindowState").AsLong()));
    return Variant();
  });
  ini_.LoadFormPosition(Variant(checking), Variant(int32_t{0}), Variant(int32_t{0}));
  EXPECT_EQ(log_.Calls(), std::vector<std::string>{"Move, state 0"});
  EXPECT_EQ(checking->Get("WindowState").AsLong(), 2);
}

// Errors are trapped: Success false, the cursor as it was, what was done stays.
TEST_F(FormPositionTest, FailuresAreTrappedAndRestoreTheCursor) {
  // 2147483000 + 2000 exceeds the 32-bit maximum of 2147483647, which drives the overflow case.
  WriteFile("[frmPrincipal]\nLeft=2147483000\nWidth=2000\n");
  auto noTop = std::make_shared<PropertyBag>();
  noTop->Set("Left", Variant(int32_t{0}));
  const struct {
    const char* name;
    Variant window, minWidth, minHeight;
  } cases[] = {
      {"no window", Variant(), Variant(int32_t{0}), Variant(int32_t{0})},
      {"window without Top", Variant(noTop), Variant(int32_t{0}), Variant(int32_t{0})},
      {"minimum that is not a number",
       Variant(Window(int32_t{0}, int32_t{0}, int32_t{10}, int32_t{10})), Variant("abc"),
       Variant(int32_t{0})},
      {"32-bit overflow of left + width",
       Variant(Window(int32_t{0}, int32_t{0}, int32_t{10}, int32_t{10})), Variant(int32_t{0}),
       Variant(int32_t{0})},
  };
  for (const auto& c : cases) {
    // Success is set true first, so a false result must come from the call under test.
    ini_.Value("make Success true");
    ASSERT_TRUE(ini_.Success());
    ini_.Key("caller's key");
    log_.Clear();
    ini_.LoadFormPosition(c.window, c.minWidth, c.minHeight);
    EXPECT_FALSE(ini_.Success()) << c.name;
    // Every failure stops before the window is moved.
    EXPECT_TRUE(log_.Calls().empty()) << c.name;
    ExpectCursorKept();
  }

  // Save also fails on a missing window or on a window without Top.
  for (const Variant& window : {Variant(), Variant(noTop)}) {
    ini_.Value("make Success true");
    ini_.Key("caller's key");
    ini_.SaveFormPosition(window);
    EXPECT_FALSE(ini_.Success());
    ExpectCursorKept();
  }
}

}  // namespace
}  // namespace tarvonel
