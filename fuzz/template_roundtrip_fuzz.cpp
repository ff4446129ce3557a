// Templates written back: any text that loads is written, the text loads
// again to the same model (comments, values, expressions), and writing that
// model gives the same text. Inputs are those of template_layout: a control
// byte (bit 0: the first line is added) and the template text.
#include <cstdint>
#include <string>

#include "core/error.h"
#include "engine/template/template_loader.h"
#include "engine/template/template_writer.h"
#include "fuzz_input.h"

using namespace tarvonel;
using namespace tarvonel::engine;
using namespace tarvonel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t control = in.Byte();
  std::string text = in.Rest();
  if (control & 1) text = "tarvonel-template 1\n" + text;

  Template t;
  try {
    t = ParseTemplate(text, "fuzz.rpt");
  } catch (const Error&) {
    return 0;  // a malformed template is refused: nothing to write
  }
  const std::string written = WriteTemplate(t);
  Template again;
  try {
    again = ParseTemplate(written, "fuzz.rpt");
  } catch (const Error& e) {
    Broken("what is written loads", e.Description() + "\n" + written);
  }
  std::string where;
  Check(SameTemplate(t, again, &where), "what is written reads back as the same model", where + "\n" + written);
  Check(WriteTemplate(again) == written, "what is written is written the same again", written);
  return 0;
}
