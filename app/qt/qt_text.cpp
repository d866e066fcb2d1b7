/*
 * Decodes to UTF-16, the form QString stores, then copies that.
 */
#include "app/qt/qt_text.h"

#include "monitor/cp1251.h"

namespace vestrel {

QString DecodeCp1251(std::string_view bytes) {
    return QString::fromStdU16String(cp1251::Decode(bytes));
}

}  // namespace vestrel
