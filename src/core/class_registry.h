// Objects created "by class name" (the report runtime's application, the
// save-file dialog, the spreadsheet application): a registry of creators.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/object.h"

namespace tarvonel {

class ClassFactory {
 public:
  virtual ~ClassFactory() = default;
  // A new object of the class. Raises error 429 when the class is unknown or
  // its creator fails.
  virtual ObjectPtr CreateObject(const std::string& className) = 0;
  // The running instance of the class (as attaching to a running application
  // does). Raises error 429 when there is none.
  virtual ObjectPtr GetObject(const std::string& className) = 0;
};

// A factory filled with creators by the host (real backends) or by tests.
// Class names are matched without regard to letter case.
class ClassRegistry : public ClassFactory {
 public:
  using Creator = std::function<ObjectPtr()>;
  // Answers the running instance, or nullptr when none.
  using Finder = std::function<ObjectPtr()>;

  void Register(const std::string& className, Creator create, Finder running = nullptr);

  ObjectPtr CreateObject(const std::string& className) override;
  ObjectPtr GetObject(const std::string& className) override;

 private:
  struct Entry {
    Creator create;
    Finder running;
  };
  std::map<std::string, Entry> entries_;  // upper-cased class name
};

}  // namespace tarvonel
