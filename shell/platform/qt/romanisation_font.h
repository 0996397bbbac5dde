// The face order for romanised Taiwanese, shared by every window that draws it.
#pragma once

#include <QFont>

namespace palvo::shell::platform::qt {

// `font` with the CJK face first when it is installed. The eighth tone's vertical line above (U+030D) is attached
// below its letter by the common default sans faces (DejaVu Sans); the CJK face has no such mark, so it comes
// unattached from the next face and sits above its letter, and the CJK face carries the Han characters as well.
// Unchanged without that face.
QFont romanisationFont(QFont font);

}  // namespace palvo::shell::platform::qt
