#pragma once

#include <QString>
#include <string_view>

namespace velmora {

// A story's CP932 bytes as the controls and boxes show them (ControlText).
QString ToQString(std::string_view cp932);

}  // namespace velmora
