// What the library's two fronts check alike: the desktop's, which plays the
// module itself (Bass.cpp), and a page's, which passes the calls on to its audio
// worklet (BassPage.cpp), so the four calls answer the same on both.
#pragma once

#include <limits>

#include "music/Bass.h"
#include "music/ModulePlayer.h"

namespace music {

// A rate the library renders at: BASS_Init's, and BASS_MusicLoad's when not 0.
inline bool IsRenderRate(DWORD rate) {
  return rate >= static_cast<DWORD>(kMinRenderRate) && rate <= static_cast<DWORD>(kMaxRenderRate);
}

// The handle to hand out after `last`; 0, the failure value, once every handle
// has been handed out, since a handle is never handed out twice.
inline HMUSIC NextHandle(HMUSIC last) { return last == std::numeric_limits<HMUSIC>::max() ? 0 : last + 1; }

}  // namespace music
