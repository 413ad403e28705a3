// The window system's state behind each object of the class library: an
// application, a form's window, a timer. Each is made by the backend linked in
// (Backend.h), owned by its portable object through these pointers and released
// by the backend's own deleter; to everyone else it is opaque.
#pragma once

#include <memory>

namespace vcl::backend {

struct NativeApplication;
struct NativeWindow;
struct NativeTimer;

struct NativeDeleter {
  void operator()(NativeApplication* application) const;
  void operator()(NativeWindow* window) const;
  void operator()(NativeTimer* timer) const;
};

using ApplicationPtr = std::unique_ptr<NativeApplication, NativeDeleter>;
using WindowPtr = std::unique_ptr<NativeWindow, NativeDeleter>;
using TimerPtr = std::unique_ptr<NativeTimer, NativeDeleter>;

}  // namespace vcl::backend
