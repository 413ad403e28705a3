// "Vornly snow": a gentle A-minor piece for bells, pad, bass and soft
// percussion, 38.4 s long, whose last bar leads back into its first.
#pragma once

#include "XmWriter.h"

namespace winter {

// shortLoop keeps only the first two bars (4.8 s), so a listener reaches the
// loop point quickly.
xm::Module ComposeWinterPiece(bool shortLoop);

}  // namespace winter
