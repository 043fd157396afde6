// A machine under pressure for tests, preloaded (LD_PRELOAD) into a program: while the file
// $SystemRoot/fault_accept exists every accept fails as when the process is out of file
// descriptors (EMFILE), and while $SystemRoot/fault_threads exists no thread can be created
// (EAGAIN). Without the files the calls go through unchanged.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool FaultOn(const char* name) {
  const char* root = std::getenv("SystemRoot");
  return root != nullptr && ::access((std::string(root) + "/" + name).c_str(), F_OK) == 0;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
  static const auto next = Next<int (*)(int, sockaddr*, socklen_t*, int)>("accept4");
  if (FaultOn("fault_accept")) {
    errno = EMFILE;
    return -1;
  }
  return next(fd, address, length, flags);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
  static const auto next =
      Next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  if (FaultOn("fault_threads")) return EAGAIN;
  return next(thread, attributes, routine, argument);
}
