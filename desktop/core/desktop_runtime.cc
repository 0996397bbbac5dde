#include "desktop/core/desktop_runtime.h"

// The clock lives in desktop/core/engine/clock.h (0 before the epoch, saturating).
