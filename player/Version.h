// The version of both programs, used by their version resources and Lumerin's About box, and
// read by the release packaging.
#pragma once

#define LUMERIN_VERSION_NUMBERS 0, 3, 2, 2
#define LUMERIN_VERSION_TEXT "0.3.2.2"
