// The version of the programs, used by their version resources and Lumerin's About box, and
// read by the release packaging; the names every version resource shares.
#pragma once

#define LUMERIN_VERSION_NUMBERS 0, 3, 2, 2
#define LUMERIN_VERSION_TEXT "0.3.2.2"

#define LUMERIN_COMPANY "Lumerin"
#define LUMERIN_PRODUCT "Lumerin"
// The copyright line of LICENSE.txt.
#define LUMERIN_COPYRIGHT "Copyright (c) 2026 The Lumerin and Quillet developers"
