// The template designer's model: units, snapping, undo and redo over the
// template model, and saving.
#include "ui/designer/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/error.h"
#include "engine/template/template_loader.h"

namespace tarvonel::designer {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const fs::path kLabel = fs::path(TARVONEL_EXAMPLES) / "demo" / "Crpt_Etiq.rpt";

TEST(DesignerUnits, EveryTwipComesBackFromWhatIsShown) {
  for (Unit u : {Unit::Millimetre, Unit::Centimetre, Unit::Inch})
    for (int32_t twips = 0; twips <= 20000; ++twips) {
      const double factor = std::pow(10.0, UnitDecimals(u));
      const double shown = std::round(FromTwips(twips, u) * factor) / factor;
      ASSERT_EQ(ToTwips(shown, u), twips) << UnitSymbol(u) << " " << shown;
    }
  // The label's 100 mm width and 50 mm height, and an inch.
  EXPECT_EQ(ToTwips(100, Unit::Millimetre), 5669);
  EXPECT_EQ(ToTwips(5, Unit::Centimetre), 2835);
  EXPECT_EQ(ToTwips(1, Unit::Inch), 1440);
}

TEST(DesignerUnits, SnapHoldsEdgesBeforeTheGrid) {
  const std::vector<Rect> others = {{1000, 500, 2000, 300}};  // right edge 3000, bottom 800
  struct Case {
    Rect moving;
    bool toGrid;
    int32_t x, y;
    size_t guides;
  } cases[] = {
      {{1030, 2000, 100, 100}, true, 1000, 2040, 1},  // left onto left; y to the 170-grid
      {{2880, 830, 100, 100}, true, 2900, 800, 2},    // right onto 3000, top onto bottom 800
      {{5000, 5000, 100, 100}, false, 5000, 5000, 0}, // far away, no grid: as it is
      {{1070, 2000, 100, 100}, true, 1020, 2040, 0},  // 70 off the edge: past tolerance, grid
  };
  for (const Case& c : cases) {
    const Snapped s = SnapMove(c.moving, others, 170, 50, c.toGrid);
    EXPECT_EQ(s.x, c.x) << c.moving.x;
    EXPECT_EQ(s.y, c.y) << c.moving.y;
    EXPECT_EQ(s.guides.size(), c.guides) << c.moving.x;
  }
}

// Twenty edits of every kind, undone one by one back to the file's own bytes
// and redone to the last edit's, each step's text as it was.
TEST(DesignDocument, UndoAndRedoOfTwentyMixedEditsGiveTheSameBytes) {
  DesignDocument d = DesignDocument::Open(kLabel.string());
  const std::string original = Read(kLabel);
  ASSERT_EQ(d.Text(), original);
  const SectionRef section{0, 0};
  std::vector<std::string> texts = {d.Text()};
  auto step = [&](const std::function<void()>& edit) {
    edit();
    texts.push_back(d.Text());
  };
  for (int i = 0; i < 4; ++i) {
    step([&] { d.Select({{0, 0, i}}); d.MoveSelection(57, -20 * i, "Mover"); });
    step([&] { d.ResizeSelection(100, 15, "Redimensionar"); });
    step([&] {
      d.Change("Negrito", [&](engine::Template& t) {
        auto& o = t.areas[0].sections[0].objects[size_t(i)];
        o.font.bold = !o.font.bold;
        o.align = engine::Align::Right;
      });
    });
    step([&] { d.SetSectionHeight(section, 2609 + 100 * (i + 1)); });
    if (i % 2 == 0) {
      step([&] {
        engine::ReportObject text;
        text.text = "Etiqueta " + std::to_string(i);
        d.Insert(section, text, "Inserir texto");
      });
    } else {
      step([&] {
        d.Select({{0, 0, 1}, {0, 0, 2}});
        d.Paste(section, d.CopySelection(), 170);
      });
      step([&] { d.Select({{0, 0, 0}}); d.DeleteSelection(); });
    }
  }
  ASSERT_EQ(texts.size(), 23u);
  for (size_t i = texts.size() - 1; i > 0; --i) {
    ASSERT_TRUE(d.CanUndo());
    d.Undo();
    ASSERT_EQ(d.Text(), texts[i - 1]) << "after undoing edit " << i;
  }
  EXPECT_FALSE(d.CanUndo());
  EXPECT_FALSE(d.Modified());
  EXPECT_EQ(d.Text(), original);
  for (size_t i = 1; i < texts.size(); ++i) {
    d.Redo();
    ASSERT_EQ(d.Text(), texts[i]) << "after redoing edit " << i;
  }
  EXPECT_FALSE(d.CanRedo());
  // An edit after an undo drops what could be redone.
  d.Undo();
  d.SetSectionHeight(section, 1000);
  EXPECT_FALSE(d.CanRedo());
}

TEST(DesignDocument, AnEditThatChangesNothingIsNoCommand) {
  DesignDocument d = DesignDocument::Open(kLabel.string());
  d.Select({{0, 0, 0}});
  d.MoveSelection(0, 0, "Mover");
  d.SetSectionHeight({0, 0}, d.Section({0, 0})->height);
  EXPECT_FALSE(d.CanUndo());
  // Moved against the section's corner, an object stays there.
  d.MoveSelection(-500, -500, "Mover");
  EXPECT_FALSE(d.CanUndo());
}

TEST(DesignDocument, SaveWritesWhatReadsBackOrNothing) {
  const fs::path dir = fs::temp_directory_path() / ("designer_doc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "etiqueta.rpt";
  fs::copy_file(kLabel, file, fs::copy_options::overwrite_existing);

  DesignDocument d = DesignDocument::Open(file.string());
  // A field on a table the template does not declare: the loader refuses it.
  engine::ReportObject bad;
  bad.kind = engine::objectkind::kField;
  bad.column = {"Vendas", "Total"};
  bad.width = bad.height = 200;
  d.Insert({0, 0}, bad, "Inserir campo");
  try {
    d.Save(file.string());
    FAIL() << "saved a template the loader refuses";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), engine::err::kInvalidTemplate);
    EXPECT_NE(e.Description().find("Vendas"), std::string::npos) << e.Description();
  }
  EXPECT_EQ(Read(file), Read(kLabel));
  EXPECT_TRUE(d.Modified());

  d.Undo();
  d.Select({{0, 0, 0}});
  d.MoveSelection(170, 0, "Mover");
  d.Save(file.string());
  EXPECT_FALSE(d.Modified());
  const engine::Template back = engine::LoadTemplate(file.string());
  EXPECT_EQ(back.areas[0].sections[0].objects[0].x, 170);
  // Comments are kept when the writer writes the changed model.
  EXPECT_NE(Read(file).find("# Etiqueta de cliente"), std::string::npos);
  fs::remove_all(dir);
}

TEST(DesignDocument, ALabelSheetChosenSavesAndReadsBack) {
  const fs::path dir = fs::temp_directory_path() / ("designer_sheet_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "folha.rpt";
  DesignDocument d = DesignDocument::Open(kLabel.string());
  // The single label's 100 x 50 mm page becomes a cell of an A4 sheet.
  d.Change("Folha", [](engine::Template& t) { SetLabelSheet(t, "a4-2x7", 3, 2); });
  d.Save(file.string());
  engine::Template back = engine::LoadTemplate(file.string());
  ASSERT_TRUE(back.labels);
  EXPECT_EQ(back.labels->stock, "a4-2x7");
  EXPECT_EQ(back.labels->PerSheet(), 14);
  EXPECT_EQ(back.labels->firstPosition, 3);
  EXPECT_EQ(back.labels->copies, 2);
  EXPECT_EQ(back.page.paperSize, engine::paper::kA4);
  EXPECT_EQ(back.page.leftMargin, 170);  // inside the label, as it was
  // Back to a report; an unknown sheet changes nothing.
  d.Change("Folha", [](engine::Template& t) { SetLabelSheet(t, "", 1, 1); });
  d.Save(file.string());
  EXPECT_FALSE(engine::LoadTemplate(file.string()).labels);
  const std::string before = d.Text();
  EXPECT_THROW(d.Change("Folha", [](engine::Template& t) { SetLabelSheet(t, "a4-9x99", 1, 1); }), Error);
  EXPECT_EQ(d.Text(), before);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvonel::designer
