// The program's version, used by the version resource and the About box.
#pragma once

#define LUMERIN_VERSION_NUMBERS 0, 3, 2, 2
#define LUMERIN_VERSION_TEXT "0.3.2.2"
