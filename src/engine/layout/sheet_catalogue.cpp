/*
 * Builds the catalogue of label sheets: generic grids and vendor parts read from a text table form
 * the built-in list, and glabels XML catalogues found on disk extend it into the full list. Every
 * lookup goes through an Index keyed by a compacted name: lowercase letters and digits, a known
 * vendor prefix, and a part number without leading zeros. Each list and each index is a
 * function-local static built on its first call, and the full one reads the disk only then.
 * FindStockSheet tries the built-in index before the full one. NearStockSheets and ListStockSheets
 * search the full index in catalogue order.
 */
#include "engine/layout/sheet_catalogue.h"

#include <pugixml.hpp>

#include "engine/layout/sheet_catalogue_data.h"
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>

namespace fs = std::filesystem;

namespace tarvonel::engine {

namespace {

// Where Debian's glabels-data puts its catalogues.
constexpr const char* kGlabelsFolders[] = {"/usr/share/libglabels-3.0/templates", "/usr/share/glabels-3.0/templates"};

// Keeps ASCII letters and digits, lowercased, and copies bytes from 0x80 up unchanged so
// multi-byte characters stay whole. Blanks and punctuation are dropped, so "Avery L7160" becomes
// "averyl7160".
std::string Compact(const std::string& s) {
  std::string out;
  for (const char c : s)
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (static_cast<unsigned char>(c) >= 0x80) out += c;
  return out;
}

// "01285" and "1285" are the same part: vendors print both.
std::string WithoutLeadingZeros(std::string part) {
  // Strips a zero only when a digit follows it, so at least one character always remains: "01285"
  // gives "1285", "0000" gives "0", and "0a" is left as it is.
  size_t z = 0;
  while (z + 1 < part.size() && part[z] == '0' && std::isdigit(static_cast<unsigned char>(part[z + 1]))) ++z;
  return part.substr(z);
}

// What users type for one vendor, as the catalogue names it.
const std::vector<std::pair<std::string, std::string>>& VendorAliases() {
  // Each alias is a prefix of the compacted typed name, replaced by the catalogue's vendor:
  // "averyzweckforml7160" becomes "zweckforml7160".
  static const std::vector<std::pair<std::string, std::string>> kAliases = {
      {"averyzweckform", "zweckform"}, {"averydennison", "avery"}};
  return kAliases;
}

// A vendor's sheet is keyed by vendor and part, for example Avery with L7160 gives "averyl7160".
// The generic grids have no vendor, so their key is the compacted name: "a4-3x8" gives "a43x8".
std::string EntryKey(const StockSheet& s) {
  if (s.vendor.empty()) return Compact(s.name);
  return Compact(s.vendor) + WithoutLeadingZeros(Compact(s.part));
}

struct Index {
  // Longest first, but the order among equal lengths does not matter: two different strings of one
  // length cannot both be prefixes of the same key.
  std::vector<std::string> vendors;  // compacted, longest first
  std::unordered_map<std::string, const StockSheet*> byKey;
  std::vector<std::pair<std::string, const StockSheet*>> keys;  // in catalogue order
};

void AddTo(Index& index, const std::vector<StockSheet>& sheets) {
  for (const StockSheet& s : sheets) {
    const std::string key = EntryKey(s);
    // A repeated key keeps the sheet seen first, and it appears only once in `keys`. Built-ins
    // come before glabels sheets in the lists, so they win any clash.
    if (!index.byKey.emplace(key, &s).second) continue;  // the first of a name wins
    index.keys.emplace_back(key, &s);
    if (!s.vendor.empty()) {
      const std::string v = Compact(s.vendor);
      if (std::find(index.vendors.begin(), index.vendors.end(), v) == index.vendors.end()) index.vendors.push_back(v);
    }
  }
  std::sort(index.vendors.begin(), index.vendors.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

// The pointers it holds stay valid because the static vector they point into never changes after
// it is built.
const Index& BuiltInIndex() {
  static const Index index = [] {
    Index i;
    AddTo(i, StockSheets());
    return i;
  }();
  return index;
}

// The first call triggers AllStockSheets and so the read of the glabels folder.
const Index& FullIndex() {
  static const Index index = [] {
    Index i;
    AddTo(i, AllStockSheets());
    return i;
  }();
  return index;
}

// Turns a typed name into key form. It compacts the name and applies the aliases. Then, if the
// name starts with a vendor known to this index and has more after it, it strips the leading zeros
// from that rest. "Zweckform 03475" gives "zweckform3475" when zweckform is a vendor here. Names
// without a vendor prefix stay compacted, so they match the generic keys.
std::string KeyIn(const Index& index, const std::string& name) {
  std::string k = Compact(name);
  for (const auto& [typed, vendor] : VendorAliases())
    if (k.rfind(typed, 0) == 0) k = vendor + k.substr(typed.size());
  for (const std::string& v : index.vendors)
    if (k.size() > v.size() && k.rfind(v, 0) == 0) return v + WithoutLeadingZeros(k.substr(v.size()));
  return k;
}

// Edit distance (insertions, deletions and substitutions of one byte) kept in one row. `diagonal`
// holds the previous row's value at j-1 before it is overwritten. "abc" against "abd" gives 1.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// --- the built-in sheets ----------------------------------------------------

constexpr double kTwipsPerMm = 1440.0 / 25.4;

// Converts millimetres to whole twips: 100 mm is 5669.29, which rounds to 5669. Standard sizes
// leave both custom lengths at 0.
PageSetup Paper(int16_t size, double widthMm = 0, double heightMm = 0) {
  PageSetup p;
  p.paperSize = size;
  p.customWidth = static_cast<int32_t>(std::lround(widthMm * kTwipsPerMm));
  p.customHeight = static_cast<int32_t>(std::lround(heightMm * kTwipsPerMm));
  return p;
}

// A generic grid, by the name templates gave it before vendors' parts.
StockSheet Generic(const char* name, const char* description, PageSetup paper, int32_t columns, int32_t rows,
                   double w, double h, double left, double top, double hPitch, double vPitch, double unit = kTwipsPerMm) {
  // Lengths are given in `unit` (millimetres by default, 1440 for inches). The vendor stays empty,
  // so EntryKey keys the sheet by its name.
  StockSheet s;
  s.part = s.name = name;
  s.description = description;
  s.paper = paper;
  s.columns = columns;
  s.rows = rows;
  s.labelWidth = w * unit;
  s.labelHeight = h * unit;
  s.leftMargin = left * unit;
  s.topMargin = top * unit;
  s.horizontalPitch = hPitch * unit;
  s.verticalPitch = vPitch * unit;
  return s;
}

// Reads blank-separated numbers and stops at the first one that does not parse: "3 8" gives {3,
// 8}.
std::vector<double> Numbers(const std::string& field) {
  std::istringstream in(field);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// The vendors' sheets of the table in sheet_catalogue_data.cpp, one entry a part.
void AddVendorSheets(std::vector<StockSheet>& out) {
  // Each row holds ten '|'-separated fields: vendor, parts separated by blanks, paper ("Letter",
  // otherwise A4), columns and rows, label size, left and top margins, pitches, corner radius,
  // shape ("O" means round) and description. Lengths are in inches on Letter and millimetres
  // otherwise. `at` throws std::out_of_range on a short row, and `stod` throws on a radius that
  // does not parse.
  std::istringstream table(kBuiltInSheets);
  for (std::string line; std::getline(table, line);) {
    if (line.empty()) continue;
    std::vector<std::string> f;
    // When no bar is left, `npos - start` takes the rest of the line; two bars in a row give an
    // empty field.
    for (size_t start = 0;;) {
      const size_t bar = line.find('|', start);
      f.push_back(line.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    const bool letter = f.at(2) == "Letter";
    const double unit = letter ? 1440 : kTwipsPerMm;
    const std::vector<double> grid = Numbers(f.at(3)), size = Numbers(f.at(4)), margins = Numbers(f.at(5)),
                              pitch = Numbers(f.at(6));
    StockSheet s = Generic("", f.at(9).c_str(), Paper(letter ? paper::kLetter : paper::kA4),
                           static_cast<int32_t>(grid.at(0)), static_cast<int32_t>(grid.at(1)), size.at(0),
                           size.at(1), margins.at(0), margins.at(1), pitch.at(0), pitch.at(1), unit);
    s.vendor = f.at(0);
    s.cornerRadius = std::stod(f.at(7)) * unit;
    s.shape = f.at(8) == "O" ? LabelShape::Round : LabelShape::Rectangle;
    std::istringstream parts(f.at(1));
    // Each part listed in the row gets its own entry with the same geometry, named "vendor part".
    for (std::string part; parts >> part;) {
      s.part = part;
      s.name = s.vendor + " " + part;
      out.push_back(s);
    }
  }
}

// --- glabels-data's catalogues ---------------------------------------------

// A length as the catalogues write it: a number and a unit (pt without one).
std::optional<double> Twips(const char* text) {
  // Units are pt (20 twips, also used with no unit), in (1440), mm, cm and pc (240). "2.5in" gives
  // 3600 and "10" gives 200. An unknown unit or a non-finite number gives nothing.
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v)) return std::nullopt;
  const std::string unit(end);
  if (unit.empty() || unit == "pt") return v * 20;
  if (unit == "in") return v * 1440;
  if (unit == "mm") return v * 1440 / 25.4;
  if (unit == "cm") return v * 14400 / 25.4;
  if (unit == "pc") return v * 240;
  return std::nullopt;
}

// The default of -1 makes a required length that is missing fail the later checks for values of
// zero or less.
double Length(const pugi::xml_node& n, const char* attribute, double fallback = -1) {
  return Twips(n.attribute(attribute).value()).value_or(fallback);
}

// Any other paper id counts as custom, and its size is then stored in twips.
int16_t PaperCode(const std::string& id) {
  static const std::map<std::string, int16_t> kCodes = {{"A4", paper::kA4},         {"US-Letter", paper::kLetter},
                                                        {"US-Legal", paper::kLegal}, {"A3", paper::kA3},
                                                        {"A5", paper::kA5}};
  const auto it = kCodes.find(id);
  return it == kCodes.end() ? paper::kCustom : it->second;
}

using PaperSizes = std::map<std::string, std::pair<double, double>>;

// A missing or unreadable file gives an empty map. Templates that name a paper size are then
// rejected, because their width stays at -1.
PaperSizes ReadPaperSizes(const fs::path& file) {
  PaperSizes out;
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) return out;
  for (const pugi::xml_node p : doc.child("Glabels-paper-sizes").children("Paper-size"))
    out[p.attribute("id").value()] = {Length(p, "width"), Length(p, "height")};
  return out;
}

// One <Template> with its label, or nothing when it is not one we can lay out.
std::optional<StockSheet> ReadTemplate(const pugi::xml_node& t, const PaperSizes& papers) {
  StockSheet s;
  s.source = SheetSource::Glabels;
  s.vendor = t.attribute("brand").value();
  s.part = t.attribute("part").value();
  if (s.vendor.empty() || s.part.empty()) return std::nullopt;
  s.name = s.vendor + " " + s.part;
  s.description = t.attribute("_description").value();
  if (s.description.empty()) s.description = t.attribute("description").value();

  // "Other" or no size means the template gives its own paper width and height.
  const std::string size = t.attribute("size").value();
  double paperWidth = -1, paperHeight = -1;
  if (size == "Other" || size.empty()) {
    paperWidth = Length(t, "width");
    paperHeight = Length(t, "height");
  } else if (const auto it = papers.find(size); it != papers.end()) {
    std::tie(paperWidth, paperHeight) = it->second;
  }
  if (paperWidth <= 0 || paperHeight <= 0) return std::nullopt;
  s.paper.paperSize = PaperCode(size);
  if (s.paper.paperSize == paper::kCustom) {
    s.paper.customWidth = static_cast<int32_t>(std::lround(paperWidth));
    s.paper.customHeight = static_cast<int32_t>(std::lround(paperHeight));
  }

  // The sheet must have exactly one Label-* child; a second one or none rejects it.
  pugi::xml_node label;
  for (const pugi::xml_node c : t.children())
    if (std::string(c.name()).rfind("Label-", 0) == 0) {
      if (label) return std::nullopt;  // two kinds of label on one sheet
      label = c;
    }
  if (!label) return std::nullopt;
  const std::string kind = label.name();
  if (kind == "Label-rectangle") {
    s.labelWidth = Length(label, "width");
    s.labelHeight = Length(label, "height");
    s.cornerRadius = std::max(0.0, Length(label, "round", 0));
  } else if (kind == "Label-ellipse") {
    s.labelWidth = Length(label, "width");
    s.labelHeight = Length(label, "height");
    s.shape = LabelShape::Round;
  } else if (kind == "Label-round" || kind == "Label-cd") {
    // A disc; a CD label cut to a width or height is still laid out whole.
    s.labelWidth = s.labelHeight = 2 * Length(label, "radius");
    s.shape = LabelShape::Round;
  } else {
    return std::nullopt;
  }
  if (s.labelWidth <= 0 || s.labelHeight <= 0) return std::nullopt;

  const auto layouts = label.children("Layout");
  // Only sheets with a single Layout are taken.
  if (std::distance(layouts.begin(), layouts.end()) != 1) return std::nullopt;
  const pugi::xml_node layout = *layouts.begin();
  s.columns = layout.attribute("nx").as_int(0);
  s.rows = layout.attribute("ny").as_int(0);
  if (s.columns < 1 || s.rows < 1 || s.columns > 100 || s.rows > 100) return std::nullopt;
  s.leftMargin = Length(layout, "x0", 0);
  s.topMargin = Length(layout, "y0", 0);
  // Pitches default to the label size, so neighbouring labels touch. For a single column or row,
  // the pitch is raised to at least the label size.
  s.horizontalPitch = Length(layout, "dx", s.labelWidth);
  s.verticalPitch = Length(layout, "dy", s.labelHeight);
  if (s.columns == 1) s.horizontalPitch = std::max(s.horizontalPitch, s.labelWidth);
  if (s.rows == 1) s.verticalPitch = std::max(s.verticalPitch, s.labelHeight);

  // What a template's own `labels` block must hold, the same slack allowed.
  constexpr double kSlack = 1;
  if (s.leftMargin < 0 || s.topMargin < 0) return std::nullopt;
  // The checks allow 1 twip of slack. Margins must not be negative, pitches must be at least the
  // label size, and the grid must fit the rounded paper size. For three columns 70 mm wide with dx
  // 70 mm on A4, the right edge is 0 + 2 × 70 + 70 = 210 mm, which fits.
  if (s.horizontalPitch + kSlack < s.labelWidth || s.verticalPitch + kSlack < s.labelHeight) return std::nullopt;
  const double right = s.leftMargin + (s.columns - 1) * s.horizontalPitch + s.labelWidth;
  const double bottom = s.topMargin + (s.rows - 1) * s.verticalPitch + s.labelHeight;
  if (right > std::lround(paperWidth) + kSlack || bottom > std::lround(paperHeight) + kSlack) return std::nullopt;
  return s;
}

}  // namespace

const std::vector<StockSheet>& StockSheets() {
  using namespace paper;
  static const std::vector<StockSheet> kSheets = [] {
    // Paper sizes are in millimetres and lengths in millimetres unless a last argument of 1440
    // makes them inches. On "a4-3x8", 8 × 37 + 0.5 = 296.5 mm fits the 297 mm page.
    std::vector<StockSheet> out = {
        Generic("a4-3x8", "A4, 3 x 8 etiquetas de 70 x 37 mm", Paper(kA4), 3, 8, 70, 37, 0, 0.5, 70, 37),
        Generic("a4-3x7", "A4, 3 x 7 etiquetas de 70 x 42,3 mm", Paper(kA4), 3, 7, 70, 42.3, 0, 0.45, 70, 42.3),
        Generic("a4-2x7", "A4, 2 x 7 etiquetas de 99,1 x 38,1 mm", Paper(kA4), 2, 7, 99.1, 38.1, 4.65, 15.15,
                101.6, 38.1),
        Generic("a4-2x8", "A4, 2 x 8 etiquetas de 99,1 x 33,9 mm", Paper(kA4), 2, 8, 99.1, 33.9, 4.65, 12.9,
                101.6, 33.9),
        Generic("a4-3x8-63x34", "A4, 3 x 8 etiquetas de 63,5 x 33,9 mm", Paper(kA4), 3, 8, 63.5, 33.9, 7.25,
                12.9, 66, 33.9),
        Generic("a4-3x7-63x38", "A4, 3 x 7 etiquetas de 63,5 x 38,1 mm", Paper(kA4), 3, 7, 63.5, 38.1, 7.25,
                15.15, 66, 38.1),
        Generic("a4-2x4", "A4, 2 x 4 etiquetas de 99,1 x 67,7 mm", Paper(kA4), 2, 4, 99.1, 67.7, 4.65, 13.1,
                101.6, 67.7),
        Generic("a4-5x13", "A4, 5 x 13 etiquetas de 38,1 x 21,2 mm", Paper(kA4), 5, 13, 38.1, 21.2, 4.65, 10.7,
                40.6, 21.2),
        Generic("a4-1x1", "A4, uma etiqueta de 210 x 297 mm", Paper(kA4), 1, 1, 210, 297, 0, 0, 210, 297),
        Generic("letter-3x10", "Letter, 3 x 10 etiquetas de 2 5/8 x 1 pol.", Paper(kLetter), 3, 10, 2.625, 1,
                0.1875, 0.5, 2.75, 1, 1440),
        Generic("letter-2x5", "Letter, 2 x 5 etiquetas de 4 x 2 pol.", Paper(kLetter), 2, 5, 4, 2, 0.15625, 0.5,
                4.1875, 2, 1440),
        Generic("roll-100x50", "rolo, uma etiqueta de 100 x 50 mm por página", Paper(kCustom, 100, 50), 1, 1, 100,
                50, 0, 0, 100, 50),
        Generic("roll-100x150", "rolo, uma etiqueta de 100 x 150 mm por página", Paper(kCustom, 100, 150), 1, 1,
                100, 150, 0, 0, 100, 150),
        Generic("roll-62x29", "rolo, uma etiqueta de 62 x 29 mm por página", Paper(kCustom, 62, 29), 1, 1, 62, 29,
                0, 0, 62, 29),
    };
    // The vendor rows come after the generic grids, so a generic name wins a clash of keys.
    AddVendorSheets(out);
    return out;
  }();
  return kSheets;
}

// Goes through the full index, so the glabels vendors are known here, at the cost of reading the
// folder on the first call.
std::string SheetKey(const std::string& name) { return KeyIn(FullIndex(), name); }

std::string GlabelsFolder() {
  // The environment variable wins even when it names no directory. Otherwise the first default
  // folder that exists is used, and if none does the result is empty. The error_code overload
  // keeps this from throwing.
  if (const char* own = std::getenv("TARVONEL_GLABELS_TEMPLATES")) return own;
  std::error_code ec;
  for (const char* folder : kGlabelsFolders)
    if (fs::is_directory(folder, ec)) return folder;
  return {};
}

std::vector<StockSheet> ReadGlabelsFolder(const std::string& folder) {
  std::vector<StockSheet> out;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return out;
  const PaperSizes papers = ReadPaperSizes(fs::path(folder) / "paper-sizes.xml");
  std::vector<fs::path> files;
  // Not recursive. Only names longer than "-templates.xml" that end with it are read.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 14 && name.compare(name.size() - 14, 14, "-templates.xml") == 0) files.push_back(entry.path());
  }
  // The order matters because the first sheet of a key wins in the index.
  std::sort(files.begin(), files.end());  // the same order on every machine

  // A template may be another part's equal ("equiv"): same sheet, own name.
  struct Equal {
    std::string vendor, part, of;
  };
  std::vector<Equal> equals;
  std::map<std::string, size_t> byPart;  // brand and part, compacted
  for (const fs::path& file : files) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) continue;
    for (const pugi::xml_node t : doc.child("Glabels-templates").children("Template")) {
      // Equivalents are resolved only after every file is read, so they may refer to a part in a
      // later file. They must share the brand of the part they copy.
      if (const char* of = t.attribute("equiv").value(); *of) {
        equals.push_back({t.attribute("brand").value(), t.attribute("part").value(), of});
        continue;
      }
      if (std::optional<StockSheet> s = ReadTemplate(t, papers)) {
        byPart.emplace(Compact(s->vendor) + "/" + Compact(s->part), out.size());
        out.push_back(std::move(*s));
      }
    }
  }
  for (const Equal& e : equals) {
    const auto it = byPart.find(Compact(e.vendor) + "/" + Compact(e.of));
    // An equivalent whose target was rejected, is missing or has no part of its own is dropped.
    // Otherwise it copies the target's geometry and description under its own name.
    if (it == byPart.end() || e.part.empty()) continue;
    // The sheet is copied by index before push_back, because push_back may reallocate `out`.
    StockSheet s = out[it->second];
    s.vendor = e.vendor;
    s.part = e.part;
    s.name = e.vendor + " " + e.part;
    out.push_back(std::move(s));
  }
  return out;
}

const std::vector<StockSheet>& AllStockSheets() {
  static const std::vector<StockSheet> all = [] {
    // The built-ins come first, so they win over glabels sheets with the same key.
    std::vector<StockSheet> out = StockSheets();
    for (StockSheet& s : ReadGlabelsFolder(GlabelsFolder())) out.push_back(std::move(s));
    return out;
  }();
  return all;
}

const StockSheet* FindStockSheet(const std::string& name) {
  const Index& builtIn = BuiltInIndex();
  // Each index has its own KeyIn because the two know different vendors. A name found among the
  // built-ins never triggers the read of the disk. When nothing matches, the result is nullptr.
  if (const auto it = builtIn.byKey.find(KeyIn(builtIn, name)); it != builtIn.byKey.end()) return it->second;
  const Index& full = FullIndex();
  const auto it = full.byKey.find(KeyIn(full, name));
  return it == full.byKey.end() ? nullptr : it->second;
}

std::vector<std::string> NearStockSheets(const std::string& name, size_t count) {
  const Index& full = FullIndex();
  const std::string key = KeyIn(full, name);
  std::vector<std::pair<size_t, const StockSheet*>> scored;
  for (const auto& [k, s] : full.keys) {
    // A name typed in part ("L716") is near the names that hold it.
    const size_t d = k.find(key) != std::string::npos && !key.empty() ? k.size() - key.size() : Distance(key, k);
    if (d <= std::max<size_t>(2, key.size() / 3)) scored.emplace_back(d, s);
  }
  // Stable, so sheets with equal scores keep their catalogue order. A count of 0 returns nothing.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (const auto& [d, s] : scored) {
    if (out.size() == count) break;
    out.push_back(s->name);
  }
  return out;
}

std::vector<const StockSheet*> ListStockSheets(const std::string& filter) {
  const std::string wanted = Compact(filter);
  const Index& full = FullIndex();
  std::vector<const StockSheet*> out;
  // An empty filter lists every key once, in catalogue order. Otherwise a sheet matches when its
  // key holds the filter's key form, or when its compacted name or description holds the compacted
  // filter.
  for (const auto& [k, s] : full.keys)
    if (wanted.empty() || k.find(KeyIn(full, filter)) != std::string::npos ||
        Compact(s->name).find(wanted) != std::string::npos || Compact(s->description).find(wanted) != std::string::npos)
      out.push_back(s);
  return out;
}

}  // namespace tarvonel::engine
