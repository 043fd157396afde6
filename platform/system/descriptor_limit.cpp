/*
 * Reads RLIMIT_NOFILE with getrlimit; raise_descriptor_limit first lifts the soft limit to the
 * hard one. A failed setrlimit leaves the old soft limit as the answer, and a failed getrlimit
 * gives 0.
 */
#include "platform/system/descriptor_limit.h"

#include <sys/resource.h>

namespace rs::sys {

std::uint64_t raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised{limit.rlim_max, limit.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur;
}

std::uint64_t descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  return limit.rlim_cur;
}

}  // namespace rs::sys
