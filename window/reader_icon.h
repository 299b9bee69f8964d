#pragma once

#include <QIcon>

namespace velmora {

// The program's icon at every size it is built in, for the window and its boxes.
QIcon ReaderIcon();

}  // namespace velmora
