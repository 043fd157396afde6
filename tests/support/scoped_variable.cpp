/*
 * Keeps the variable's earlier value, if there was one, so the destructor can restore it, or unset
 * the variable when there was none.
 */
#include "tests/support/scoped_variable.h"

#include <cstdlib>

namespace rs::test {

ScopedVariable::ScopedVariable(const std::string& name, const std::string& value) : name_(name) {
  if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace rs::test
