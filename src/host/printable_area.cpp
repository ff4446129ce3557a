#include "host/printable_area.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>

#include "engine/layout/label_sheet.h"
#include "engine/template/template_loader.h"
#include "core/error.h"
#include "host/host_platform.h"
#include "host/language.h"

namespace tarvonel::host {

namespace {

using engine::AreaKind;
using engine::ReportObject;
using engine::SectionDef;
using engine::Template;

constexpr double kTwipsPerMm = 1440.0 / 25.4;

std::string NameOf(const ReportObject& o) {
  if (!o.name.empty()) return o.name;
  if (!o.column.column.empty()) return o.column.Text();
  if (!o.text.empty()) return "\"" + o.text + "\"";
  return Tr("na linha ", "at line ") + std::to_string(o.pos.line);
}

// An object's box on its page (or label), in twips from the page's corner.
struct Placed {
  const ReportObject* object;
  double left, top, right, bottom;
  bool vertical;  // its place down the page is known
};

// The objects as they stand on a page: across from the left margin; down
// from the top margin for the sections that start a page, and up from the
// bottom margin for the page footer.
std::vector<Placed> PlaceOnPage(const Template& t, const engine::PageSetup& page, double pageHeight) {
  std::vector<Placed> out;
  const engine::AreaDef* top = nullptr;
  for (AreaKind kind : {AreaKind::PageHeader, AreaKind::Details})
    if (top == nullptr) top = t.FindArea(kind);
  const engine::AreaDef* footer = t.FindArea(AreaKind::PageFooter);
  for (const engine::AreaDef& area : t.areas) {
    double offset = 0;  // of the section in its area, for an area stacked from the top
    double height = 0;
    for (const SectionDef& s : area.sections) height += s.height;
    for (const SectionDef& s : area.sections) {
      for (const ReportObject& o : s.objects) {
        Placed p{&o, page.leftMargin + double(o.x), 0, page.leftMargin + double(o.x + std::max(o.width, 0)), 0,
                 false};
        if (&area == top) {
          p.top = page.topMargin + offset + o.y;
          p.bottom = p.top + std::max(o.height, 0);
          p.vertical = !s.suppress;
        } else if (&area == footer) {
          p.top = pageHeight - page.bottomMargin - height + offset + o.y;
          p.bottom = p.top + std::max(o.height, 0);
          p.vertical = !s.suppress;
        }
        out.push_back(p);
      }
      offset += s.height;
    }
  }
  return out;
}

std::string Millimetres(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", mm);
  std::string out = text;
  if (!English()) std::replace(out.begin(), out.end(), '.', ',');
  return out + " mm";
}

}  // namespace

std::optional<OutsideObject> FirstOutside(const Template& t, const engine::PaperMargins& margins) {
  const engine::PageSize paper = engine::PageSizeOf(t.page);
  // The first and last position of each line and column of a sheet: a
  // report is a sheet of one.
  double firstX = 0, lastX = 0, firstY = 0, lastY = 0;
  engine::PageSetup page = t.page;
  double pageHeight = paper.height;
  if (t.labels) {
    const engine::LabelSheetDef& sheet = *t.labels;
    page = engine::LabelPage(t.page, sheet);
    pageHeight = sheet.labelHeight;
    const engine::LabelSlot first = engine::SlotOf(sheet, 1);
    const engine::LabelSlot last = engine::SlotOf(sheet, sheet.PerSheet());
    firstX = first.x;
    firstY = first.y;
    lastX = last.x;
    lastY = last.y;
  }
  std::optional<OutsideObject> worst;
  const auto consider = [&](const ReportObject& o, const char* edge, double distance, double margin) {
    if (distance >= margin - 0.05) return;  // a twentieth of a millimetre is the measure's own
    if (worst && margin - distance <= worst->marginMm - worst->distanceMm) return;
    worst = OutsideObject{NameOf(o), edge, std::max(distance, 0.0), margin};
  };
  for (const Placed& p : PlaceOnPage(t, page, pageHeight)) {
    consider(*p.object, "left", (firstX + p.left) / kTwipsPerMm, margins.left);
    consider(*p.object, "right", (paper.width - lastX - p.right) / kTwipsPerMm, margins.right);
    if (!p.vertical) continue;
    consider(*p.object, "top", (firstY + p.top) / kTwipsPerMm, margins.top);
    consider(*p.object, "bottom", (paper.height - lastY - p.bottom) / kTwipsPerMm, margins.bottom);
  }
  return worst;
}

void WarnOutsidePrintableArea(HostPlatform& host, const std::string& templatePath, size_t firstJob) {
  std::set<std::string> queues;
  const auto& jobs = host.printers().Jobs();
  for (size_t i = firstJob; i < jobs.size(); ++i)
    if (jobs[i].file.empty()) queues.insert(jobs[i].printer);  // a CUPS queue's job
  if (queues.empty()) return;
  engine::Template t;
  try {
    t = engine::LoadTemplate(templatePath);
  } catch (const Error&) {
    return;  // the job printed it; nothing more to tell
  }
  const engine::PageSize paper = engine::PageSizeOf(t.page);
  // CUPS knows its media upright; a landscape page keeps every margin.
  const double shortMm = std::min(paper.width, paper.height) / kTwipsPerMm;
  const double longMm = std::max(paper.width, paper.height) / kTwipsPerMm;
  for (const std::string& queue : queues) {
    engine::PaperMargins margins;
    if (!engine::CupsPaperMargins(queue, shortMm, longMm, margins)) continue;
    if (paper.width > paper.height) {
      const double widest = std::max({margins.left, margins.right, margins.top, margins.bottom});
      margins = {widest, widest, widest, widest};
    }
    const auto outside = FirstOutside(t, margins);
    if (!outside) continue;
    const std::string file = std::filesystem::path(templatePath).filename().string();
    static const std::pair<const char*, const char*> kEdges[] = {
        {"left", "esquerda"}, {"right", "direita"}, {"top", "de cima"}, {"bottom", "de baixo"}};
    std::string borda;
    for (const auto& [en, pt] : kEdges)
      if (outside->edge == en) borda = pt;
    host.Progress().Clear();
    std::cerr << "tarvonel: "
              << Tr("aviso: a impressora " + queue + " não imprime nos " + Millimetres(outside->marginMm) +
                        " junto à borda " + borda + " do papel, e o objeto " + outside->object + " de " + file +
                        " fica a " + Millimetres(outside->distanceMm) + " dessa borda: pode sair cortado",
                    "warning: the printer " + queue + " does not print within " + Millimetres(outside->marginMm) +
                        " of the paper's " + outside->edge + " edge, and the object " + outside->object + " of " +
                        file + " is " + Millimetres(outside->distanceMm) + " from that edge: it may be cut off")
              << "\n";
    return;  // once
  }
}

}  // namespace tarvonel::host
