/*
 * Keeps the process-wide backend in a function-local static. CurrentBackend makes a headless one
 * when none is installed, and InstallBackend swaps ownership and hands the previous one back.
 */
#include "platform/kit/backend.h"

#include "platform/kit/headless_backend.h"

namespace kit {

namespace {

std::unique_ptr<Backend>& Installed() {
  static std::unique_ptr<Backend> backend;
  return backend;
}

}  // namespace

Backend& CurrentBackend() {
  auto& backend = Installed();
  if (backend == nullptr) backend = std::make_unique<HeadlessBackend>();
  return *backend;
}

std::unique_ptr<Backend> InstallBackend(std::unique_ptr<Backend> backend) {
  std::unique_ptr<Backend> previous = std::move(Installed());
  Installed() = std::move(backend);
  return previous;
}

HeadlessBackend& InstallHeadlessBackend() {
  auto backend = std::make_unique<HeadlessBackend>();
  HeadlessBackend& installed = *backend;
  // The previous backend is destroyed here; the reference lasts while this one stays installed.
  InstallBackend(std::move(backend));
  return installed;
}

}  // namespace kit
