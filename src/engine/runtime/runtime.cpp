/*
 * Entry points of the report runtime. MakeApplication checks the required services and makes an
 * application, which turns a template file or an in-memory template into a ReportImpl sharing
 * those services. RegisterReportRuntime makes both class names build such an application.
 * OpenTemplate and LayOut reach the concrete types behind interface references with dynamic_cast,
 * raising type mismatch for objects of any other runtime. Subreport objects open their own report
 * here on first use.
 */
#include "engine/runtime/runtime.h"

#include "engine/runtime/report_objects.h"
#include "engine/template/template_loader.h"
#include "core/class_registry.h"
#include "core/error.h"

namespace tarvonel::engine {
namespace runtime_objects {

std::shared_ptr<ReportImpl> ObjectImpl::Subreport() {
  if (!sub_) {
    // The subreport shares its template's lifetime with the main one.
    std::shared_ptr<const Template> t(root_, o_.subreport.get());
    // Made on the first call only; later calls return this same report.
    sub_ = std::make_shared<ReportImpl>(t, services_);
  }
  return sub_;
}

std::shared_ptr<CrReport> ObjectImpl::OpenSubreport() {
  // Only subreport objects open; any other kind raises member not supported.
  if (o_.kind != objectkind::kSubreport) Raise(tarvonel::err::kMemberNotSupported, kSource);
  return Subreport();
}

// ---- application ----------------------------------------------------------

class ApplicationImpl : public CrApplication {
 public:
  ApplicationImpl(std::shared_ptr<RuntimeServices> services, std::string generation)
      : services_(std::move(services)), generation_(std::move(generation)) {}
  std::shared_ptr<CrReport> OpenReport(const std::string& path) override {
    // The template is loaded completely before the report is made. Anything LoadTemplate raises
    // reaches the caller, and no report is created.
    auto t = std::make_shared<const Template>(LoadTemplate(path));
    return std::make_shared<ReportImpl>(t, services_);
  }
  std::shared_ptr<CrReport> Open(std::shared_ptr<const Template> t) {
    return std::make_shared<ReportImpl>(std::move(t), services_);
  }

 private:
  std::shared_ptr<RuntimeServices> services_;
  std::string generation_;
};

}  // namespace runtime_objects

using runtime_objects::ApplicationImpl;
using runtime_objects::ReportImpl;
using runtime_objects::kSource;

std::shared_ptr<CrApplication> MakeApplication(std::shared_ptr<RuntimeServices> services,
                                               std::string generation) {
  // Dialogs, mail, factory, metrics and progress may be absent; these four must be set.
  if (!services || !services->connector || !services->printers || !services->regional || !services->clock)
    Raise(tarvonel::err::kCannotCreateObject, kSource);
  return std::make_shared<ApplicationImpl>(std::move(services), std::move(generation));
}

void RegisterReportRuntime(ClassRegistry& registry, std::shared_ptr<RuntimeServices> services) {
  // Each factory captures the shared services and its own class name. Every creation therefore
  // repeats MakeApplication's checks and records which name made it.
  for (const char* name : {kCrystalApplication10, kCrystalApplication85})
    registry.Register(name, [services, name] { return MakeApplication(services, name); });
}

std::shared_ptr<CrReport> OpenTemplate(CrApplication& application, std::shared_ptr<const Template> t) {
  auto* impl = dynamic_cast<ApplicationImpl*>(&application);
  if (!impl || !t) Raise(tarvonel::err::kTypeMismatch, kSource);
  return impl->Open(std::move(t));
}

Document LayOut(CrReport& report, const LayoutProgress& progress) {
  auto* impl = dynamic_cast<ReportImpl*>(&report);
  if (!impl) Raise(tarvonel::err::kTypeMismatch, kSource);
  return impl->Build(progress);
}

}  // namespace tarvonel::engine
