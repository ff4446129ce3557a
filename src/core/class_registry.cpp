/*
 * Keeps creator and finder callbacks under upper-cased class names, so lookups ignore letter case
 * and registering a name again replaces both callbacks. CreateObject and GetObject raise
 * kCannotCreateObject in three cases: the name is unknown, the needed callback is missing, or the
 * callback returns null.
 */
#include "core/class_registry.h"

#include "core/error.h"
#include "core/text.h"

namespace tarvonel {

void ClassRegistry::Register(const std::string& className, Creator create, Finder running) {
  entries_[text::UCase(className)] = Entry{std::move(create), std::move(running)};
}

ObjectPtr ClassRegistry::CreateObject(const std::string& className) {
  const auto it = entries_.find(text::UCase(className));
  if (it == entries_.end() || !it->second.create) Raise(err::kCannotCreateObject);
  ObjectPtr object;
  try {
    object = it->second.create();
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    Raise(err::kCannotCreateObject, StandardDescription(err::kCannotCreateObject) + ": " + e.what(),
          className);
  }
  if (!object) Raise(err::kCannotCreateObject);
  return object;
}

ObjectPtr ClassRegistry::GetObject(const std::string& className) {
  const auto it = entries_.find(text::UCase(className));
  if (it == entries_.end() || !it->second.running) Raise(err::kCannotCreateObject);
  ObjectPtr object = it->second.running();
  if (!object) Raise(err::kCannotCreateObject);
  return object;
}

}  // namespace tarvonel
