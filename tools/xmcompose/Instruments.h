// The instruments of our winter piece, every sample synthesised here.
#pragma once

#include "XmWriter.h"

namespace winter {

xm::Instrument Bell();
xm::Instrument Pad();
xm::Instrument Bass();
xm::Instrument SoftKick();
xm::Instrument Shaker();

}  // namespace winter
