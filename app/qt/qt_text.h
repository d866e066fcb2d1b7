// The system's own Windows-1251 texts as Qt strings, for captions, panes and messages.
#pragma once

#include <QString>
#include <string_view>

namespace vestrel {

// Windows-1251 bytes as a QString, control bytes kept.
QString DecodeCp1251(std::string_view bytes);

}  // namespace vestrel
