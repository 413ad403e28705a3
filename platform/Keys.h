// The keys a window system tells the class library about: the two that press a
// picture or a box's button from the keyboard, and every other one. Portable data,
// as Bitmap.h is: a backend hands them to the class library, the recording
// backend's tests hand them to the recording backend.
#pragma once

namespace vcl {

enum class Key { Enter, Space, Other };

}  // namespace vcl
