// The scene's tick as the rules read, one step per line over growable lists: slow
// on purpose (every flake, every tick) and nothing clever, so that it can be trusted
// as the oracle for the engine the program uses.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Bitmap.h"

namespace scene_model {

struct LiteralSnowScene {
  std::vector<std::int32_t> FlakeXList;
  std::vector<std::int32_t> FlakeYList;
  float SwayPhase = 0.0f;
  std::vector<std::int32_t> GroundLevel;
  vcl::TBitmap BackBuffer;
  int logoX = 0;  // where step 1 drew the logo on the last tick
  std::int32_t floorLevel = 0;

  void SetUp(int clientWidth, int clientHeight, const vcl::TBitmap& flake) {
    FlakeXList.clear();
    FlakeYList.clear();
    SwayPhase = 0.0f;
    floorLevel = clientHeight - flake.Height();
    GroundLevel.assign(702, floorLevel);  // the demo's size (kMinGroundColumns says why)
    BackBuffer = vcl::TBitmap();
    BackBuffer.SetWidth(clientWidth);
    BackBuffer.SetHeight(clientHeight);
  }

  void Tick(const vcl::TBitmap& logo, const vcl::TBitmap& flake, int clientWidth,
            const std::function<int(int)>& random) {
    // Wide clients: the table reaches every column a flake of this width can touch.
    const auto needed = static_cast<std::size_t>(clientWidth + flake.Width());
    if (GroundLevel.size() < needed) GroundLevel.resize(needed, floorLevel);

    // 1
    logoX = static_cast<int>(std::lrint(std::sin(static_cast<long double>(SwayPhase)) * 20.0L)) - 30;
    BackBuffer.Draw(logoX, 0, logo);
    // 2
    SwayPhase = static_cast<float>(static_cast<long double>(SwayPhase) + 0.1L);
    // 3
    const std::size_t count = FlakeXList.size();
    for (std::size_t k = 0; k < count; ++k) {
      const std::int32_t x = FlakeXList[k];
      std::int32_t y = FlakeYList[k];
      bool landed = false;
      for (std::int32_t c = x; c <= x + flake.Width(); ++c) {
        if (c <= clientWidth && y >= GroundLevel[static_cast<std::size_t>(c)]) landed = true;
      }
      if (landed) {
        for (std::int32_t c = x; c <= x + flake.Width(); ++c) {
          GroundLevel[static_cast<std::size_t>(c)] = y - flake.Height();
        }
      } else {
        y = y + 1;
      }
      FlakeYList[k] = y;
      BackBuffer.Draw(x, y, flake);
    }
    // 4 is the caller's: BackBuffer is the frame.
    // 5
    const int x = random(clientWidth);
    FlakeYList.push_back(0);
    FlakeXList.push_back(x);
  }
};

}  // namespace scene_model
