#include "platform/Colors.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace {

// One entry per system colour index. Where the application palette has a matching role the
// desktop's colour is used; the other indexes have no counterpart in Qt's palette and are
// drawn in the classic Windows default RGB given here.
struct TSystemColorEntry {
    bool FromPalette;
    QPalette::ColorRole Role;
    TColor Fixed;
};

constexpr TSystemColorEntry Role(QPalette::ColorRole role)
{
    return {true, role, 0};
}
constexpr TSystemColorEntry Fixed(TColor rgb)
{
    return {false, QPalette::NoRole, rgb};
}

const std::array<TSystemColorEntry, 25> SystemColors = {{
    Fixed(RGBColor(212, 208, 200)),  // 0 scroll bar
    Fixed(RGBColor(58, 110, 165)),   // 1 desktop background
    Fixed(RGBColor(10, 36, 106)),    // 2 active caption
    Fixed(RGBColor(128, 128, 128)),  // 3 inactive caption
    Role(QPalette::Window),          // 4 menu
    Role(QPalette::Base),            // 5 window
    Role(QPalette::Shadow),          // 6 window frame
    Role(QPalette::WindowText),      // 7 menu text
    Role(QPalette::WindowText),      // 8 window text
    Fixed(RGBColor(255, 255, 255)),  // 9 caption text
    Fixed(RGBColor(212, 208, 200)),  // 10 active border
    Fixed(RGBColor(212, 208, 200)),  // 11 inactive border
    Fixed(RGBColor(128, 128, 128)),  // 12 application workspace
    Role(QPalette::Highlight),       // 13 highlight
    Role(QPalette::HighlightedText), // 14 highlighted text
    Role(QPalette::Button),          // 15 button face
    Role(QPalette::Dark),            // 16 button shadow
    Role(QPalette::PlaceholderText), // 17 grey text
    Role(QPalette::ButtonText),      // 18 button text
    Fixed(RGBColor(212, 208, 200)),  // 19 inactive caption text
    Role(QPalette::Light),           // 20 button highlight
    Role(QPalette::Shadow),          // 21 3-D dark shadow
    Role(QPalette::Midlight),        // 22 3-D light
    Role(QPalette::ToolTipText),     // 23 tooltip text
    Role(QPalette::ToolTipBase),     // 24 tooltip background
}};

QColor FromRgb(TColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

QColor ToQColor(TColor c)
{
    if (!IsSystemColor(c))
        return FromRgb(c);
    const quint8 index = c & 0xFF;
    // An unknown system index has no colour on any desktop: black, as the toolkit draws it.
    if (index >= SystemColors.size())
        return FromRgb(clBlack);
    const TSystemColorEntry &entry = SystemColors[index];
    if (entry.FromPalette)
        return QGuiApplication::palette().color(entry.Role);
    return FromRgb(entry.Fixed);
}
