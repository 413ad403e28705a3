// Our own small sound library: the four calls the demo makes to play a tracker
// module in a loop. Decoding is libopenmpt; output is the platform's (SDL2 on
// Linux, waveOut on Windows), chosen at build time.
#pragma once
