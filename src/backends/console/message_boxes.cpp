/*
 * Shows a message box as console lines and reads its button as a typed key. The title comes first,
 * then the text behind the icon's word, then one prompt chosen by the style's button bits. Yes/No
 * asks again until it gets a known answer. OK/Cancel asks once. Any other button set waits for one
 * line and answers OK.
 */
#include "backends/console/message_boxes.h"

#include "core/text.h"

namespace tarvonel::console {

namespace {
// The low three bits of the style choose the buttons and the 0x70 bits choose the icon, so the two
// are masked apart.
constexpr int32_t kButtonsMask = 7;
constexpr int32_t kIconMask = 0x70;
}  // namespace

std::string ConsoleMessageBoxes::IconWord(int32_t style) {
  switch (style & kIconMask) {
    case msgbox::kCritical: return "Erro";
    case msgbox::kQuestion: return "Pergunta";
    case msgbox::kExclamation: return "Aviso";
    case msgbox::kInformation: return "Informação";
    default: return {};
  }
}

int32_t ConsoleMessageBoxes::Show(const std::string& text, int32_t style, const std::string& title) {
  const std::string icon = IconWord(style);
  console_.Line("== " + EffectiveTitle(title) + " ==");
  console_.Line(icon.empty() ? text : icon + ": " + text);

  const int32_t buttons = style & kButtonsMask;
  if (buttons == msgbox::kYesNo) {
    for (;;) {
      const Reply r = console_.Ask("[s] Sim  [n] Não: ");
      // When input ends with no terminal, Yes is taken as the first button and noted. An end or
      // cancel at a terminal answers No, and unknown text asks again.
      if (r.kind == Reply::End && !console_.Interactive()) {
        console_.Took("[s] Sim  [n] Não: ", "Sim");
        return msgbox::kYes;
      }
      if (r.kind != Reply::Text) return msgbox::kNo;
      const std::string t = text::LCase(text::Trim(r.text));
      if (t == "s" || t == "sim") return msgbox::kYes;
      if (t == "n" || t == "não" || t == "nao") return msgbox::kNo;
    }
  }
  if (buttons == msgbox::kOkCancel) {
    const Reply r = console_.Ask("[Enter] OK  [c] Cancelar: ");
    if (r.kind == Reply::End && !console_.Interactive()) {
      console_.Took("[Enter] OK  [c] Cancelar: ", "OK");
      return msgbox::kOk;
    }
    if (r.kind != Reply::Text || IsCancelKey(r.text)) return msgbox::kCancel;
    return msgbox::kOk;
  }
  console_.Ask("[Enter] OK ");
  return msgbox::kOk;
}

}  // namespace tarvonel::console
