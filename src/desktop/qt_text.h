#pragma once

// Text crossing between the shared code (UTF-8 std::string) and Qt.

#include <QString>

#include <string>
#include <string_view>

namespace ulvex::desktop {

inline QString toQ(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string fromQ(const QString& text)
{
    return text.toStdString();
}

} // namespace ulvex::desktop
