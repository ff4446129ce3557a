// The Platform bundle: every outside facility the logic reaches, given to the
// objects that need it when they are created. The host fills it from the
// real backends; tests fill it from doubles. A facility that a piece of logic
// does not use may be left null; asking for a missing one raises error 429.
#pragma once

#include "core/error.h"

namespace tarvonel {

class ClassFactory;
class Clock;
class DataAccess;
class FileSystem;
class FormDesigner;
class Forms;
class Mail;
class MessageBoxes;
class ModuleInfo;
class Printers;
class ProfileStrings;
class Regional;
class ReportFieldDefinitions;
class ScreenMetrics;
class ViewerToolkit;
class WindowManager;

struct Platform {
  ClassFactory* factory = nullptr;    // objects created by class name
  MessageBoxes* messages = nullptr;   // modal message boxes
  DataAccess* dataAccess = nullptr;   // the data-access component
  ModuleInfo* module = nullptr;       // the plug-in's own folder
  const Regional* regional = nullptr; // number and date formats
  Clock* clock = nullptr;             // local date and time
  FileSystem* files = nullptr;        // file search, existence, deletion
  ProfileStrings* profile = nullptr;  // INI profile-string functions
  ScreenMetrics* screen = nullptr;    // screen size for window positions
  Forms* forms = nullptr;             // forms toolkit: windows, controls, events
  FormDesigner* designer = nullptr;   // forms built from a design (dialogs)
  Printers* printers = nullptr;       // installed printers and the default one
  WindowManager* windows = nullptr;   // parenting of windows onto the host's
  Mail* mail = nullptr;               // sending a message with attachments
  ReportFieldDefinitions* fieldDefinitions = nullptr;  // the runtime's field-definition files
  ViewerToolkit* viewers = nullptr;   // report viewer windows
};

// The facility, or error 429 when the bundle lacks it.
template <class T>
T& Need(T* facility) {
  if (facility == nullptr) Raise(err::kCannotCreateObject);
  return *facility;
}

}  // namespace tarvonel
