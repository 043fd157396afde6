// An environment variable of the test process, which the programs it starts inherit, set for a
// scope.
#pragma once

#include <optional>
#include <string>

namespace rs::test {

// Sets the variable while it lives; its previous value, or none, afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const std::string& name, const std::string& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace rs::test
