// Our own small sound library: the four calls the demo makes to play a tracker
// module in a loop. Decoding is libopenmpt; output is the platform's (SDL2 on
// Linux, waveOut on Windows, Web Audio in a browser), chosen at build time.
//
// The calls may come from any thread; one lock serialises them, and a second,
// taken inside the first, keeps the output's thread away from a module while it
// is added or freed (Bass.cpp says the order where the locks are). None of them
// waits for a sound server or for a large file: where there are threads, the
// device opens and module files are read in the background, and a module asked
// to play starts as soon as both are ready.
#pragma once

#include <cstdint>

// The Windows names, declared exactly as <windows.h> declares them there, so a
// file may include both; elsewhere the same widths. A window handle is only
// carried through: on Linux it is the GTK window.
#ifdef _WIN32
typedef unsigned long DWORD;
typedef int BOOL;
struct HWND__;
typedef HWND__* HWND;
#else
using DWORD = std::uint32_t;
using BOOL = int;
using HWND = void*;
#endif
using HMUSIC = DWORD;

// BASS_Init devices.
constexpr int BASS_DEVICE_DEFAULT = -1;
constexpr int BASS_DEVICE_NOSOUND = 0;

// BASS_MusicLoad flags; any others are accepted and have no effect.
constexpr DWORD BASS_MUSIC_LOOP = 4;
// Normal volume ramping: smooths the clicks of abrupt volume changes.
constexpr DWORD BASS_MUSIC_RAMP = 0x200;

// Opens output device `device` (-1 the system default, 0 no sound at all,
// 1 the first real device, 2 the second, ...) at `freq` samples per second
// (8000 to 192000). Fails if already initialised, if the device number is
// below -1, or if the rate is out of range. The device itself opens in the
// background: one that does not exist or cannot be opened leaves the library
// initialised and silent, as device 0 would. `win` and `clsid` are accepted
// for the caller's sake and not needed here.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid);

// Loads a module: with mem false, `file` is an 8-bit file name (relative to
// the current directory) and `length` 0 reads to the end of the file; with mem
// true, `file` points at memory and `length` must be non-zero. `offset` skips
// that many bytes first. `freq` is the rate the module is rendered at, 0 for
// the rate given to BASS_Init. Only a regular file is read (a symbolic link to
// one will do); a directory, a FIFO or a device is refused without a byte of it
// read, and so is a module longer than 64 MiB, far more than any real one
// holds. Returns 0 on any failure found at once, including being called before
// BASS_Init. A file is only checked here (its kind, its size, its first bytes);
// it is read and decoded in the background, and a handle whose file then turns
// out to be no module plays nothing and is refused by BASS_MusicPlay from then on.
HMUSIC BASS_MusicLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags, DWORD freq);

// Starts the module playing (with device 0 it plays unheard), or, while its file
// is still being read, as soon as it is loaded. Playing a module that already
// plays changes nothing. Fails for a handle it did not hand out.
BOOL BASS_MusicPlay(HMUSIC handle);

// Stops all sound, closes the device and frees every loaded module. Harmless
// when nothing is initialised, and then returns false. Returns within a second
// whatever the sound server does: a device that does not close by then is given
// up on, silenced, and left to the end of the process.
BOOL BASS_Free();

// None of the four calls throws: any failure inside, running out of memory
// included, comes back as its failure value.
