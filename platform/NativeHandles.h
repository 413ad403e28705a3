// The window system's state behind each object of the class library: an
// application, a form's window, a timer. Each is made by the backend linked in
// (Backend.h) and owned by its portable object through these pointers, which
// carry the backend's own Destroy for it; only a backend can name that function
// (Backend.h declares it), and to everyone else the state is opaque.
#pragma once

#include <memory>

namespace vcl::backend {

struct NativeApplication;
struct NativeWindow;
struct NativeTimer;

template <class Native>
using NativePtr = std::unique_ptr<Native, void (*)(Native*)>;

using ApplicationPtr = NativePtr<NativeApplication>;
using WindowPtr = NativePtr<NativeWindow>;
using TimerPtr = NativePtr<NativeTimer>;

}  // namespace vcl::backend
