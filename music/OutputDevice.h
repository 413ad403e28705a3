// Which output device a caller's device number names, given how many devices
// the platform lists. Shared by the output backends so that every platform
// reads the numbers the same way.
#pragma once

namespace music {

struct OutputDeviceChoice {
  bool valid = false;
  // Open the platform's default device rather than a listed one.
  bool systemDefault = false;
  // Zero-based position in the platform's device list when not the default.
  int listIndex = 0;
};

// device: -1 the system default, 1 the first listed device, 2 the second, ...
// Some drivers (SDL's disk and dummy drivers among them, and sound servers
// whose enumeration has failed) list no device yet open a default one; there
// the default device is the first real device, so device 1 opens it and any
// higher number does not exist.
inline OutputDeviceChoice ChooseOutputDevice(int device, int listedDevices) {
  if (device == -1) return {true, true, 0};
  if (device < 1) return {};
  if (listedDevices == 0) return device == 1 ? OutputDeviceChoice{true, true, 0} : OutputDeviceChoice{};
  if (device > listedDevices) return {};
  return {true, false, device - 1};
}

}  // namespace music
