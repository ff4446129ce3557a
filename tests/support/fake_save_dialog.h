// A recording save-file dialog, registered on a ClassRegistry under its
// class name. Logs to a CallLog: "Create(MSComDlg.CommonDialog)",
// "Dialog.<Member>=<value>", "Dialog.ShowSave()", "Dialog.filename" (reads)
// and "Dialog.Release" when the last reference goes. Each ShowSave takes the
// next scripted answer: a file name, or cancel.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "core/class_registry.h"
#include "core/error.h"
#include "platform/save_dialog.h"
#include "support/call_log.h"
#include "support/fake_report_runtime.h"  // FakeFailures

namespace tarvonel::testing {

class FakeCommonDialog : public CommonDialog {
 public:
  FakeCommonDialog(CallLog& log, std::optional<std::string> answer)
      : log_(log), answer_(std::move(answer)) {}
  ~FakeCommonDialog() override { log_.Add("Dialog.Release"); }

  bool CancelError() override { return cancelError; }
  void CancelError(bool v) override {
    log_.Add(std::string("Dialog.CancelError=") + (v ? "True" : "False"));
    failures.Check("CancelError");
    cancelError = v;
  }
  int32_t Flags() override { return flags; }
  void Flags(int32_t v) override {
    log_.Add("Dialog.Flags=" + std::to_string(v));
    failures.Check("Flags");
    flags = v;
  }
  std::string Filter() override { return filter; }
  void Filter(const std::string& v) override {
    log_.Add("Dialog.Filter=" + v);
    filter = v;
  }
  int16_t FilterIndex() override { return filterIndex; }
  void FilterIndex(int16_t v) override {
    log_.Add("Dialog.FilterIndex=" + std::to_string(v));
    filterIndex = v;
  }
  std::string filename() override {
    log_.Add("Dialog.filename");
    return name;
  }
  void filename(const std::string& v) override {
    log_.Add("Dialog.filename=" + v);
    name = v;
  }
  void ShowSave() override {
    log_.Add("Dialog.ShowSave()");
    failures.Check("ShowSave");
    if (answer_) {
      name = *answer_;
      return;
    }
    name.clear();
    if (cancelError) Raise(err::kDialogCancelled, "CommonDialog");
  }

  bool cancelError = false;
  int32_t flags = 0;
  std::string filter;
  int16_t filterIndex = 0;
  std::string name;
  FakeFailures failures;

 private:
  CallLog& log_;
  std::optional<std::string> answer_;
};

class FakeSaveDialogs {
 public:
  explicit FakeSaveDialogs(CallLog& log) : log_(log) {}

  void Register(ClassRegistry& registry) {
    registry.Register(kCommonDialogClass, [this]() -> ObjectPtr {
      log_.Add(std::string("Create(") + kCommonDialogClass + ")");
      if (refuseCreate) Raise(err::kCannotCreateObject, "FakeSaveDialogs");
      std::optional<std::string> answer;  // no answer left: the user cancels
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
      auto dialog = std::make_shared<FakeCommonDialog>(log_, answer);
      dialog->failures = dialogFailures;
      last = dialog;
      ++created;
      return dialog;
    });
  }
  // The user will choose `path` in the next dialog.
  void Choose(std::string path) { answers.emplace_back(std::move(path)); }
  // The user will cancel the next dialog.
  void Cancel() { answers.emplace_back(std::nullopt); }

  std::deque<std::optional<std::string>> answers;
  bool refuseCreate = false;
  FakeFailures dialogFailures;  // given to each new dialog
  std::weak_ptr<FakeCommonDialog> last;
  int created = 0;

 private:
  CallLog& log_;
};

}  // namespace tarvonel::testing
