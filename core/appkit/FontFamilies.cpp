#include "FontFamilies.h"

#include <QApplication>
#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace {

struct TFontStandIn {
    const char* Name;
    const char* Family;
};

// Names that occur in the programs' designs and settings files.
constexpr TFontStandIn kStandIns[] = {
    {"MS Sans Serif", "DejaVu Sans"}, {"Microsoft Sans Serif", "DejaVu Sans"}, {"Arial", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},        {"Verdana", "DejaVu Sans"},              {"Segoe UI", "DejaVu Sans"},
    {"Symbol", "DejaVu Sans"},        {"Times New Roman", "DejaVu Serif"},     {"Courier New", "DejaVu Sans Mono"},
    {"Courier", "DejaVu Sans Mono"},
};

}  // namespace

QString InstalledFontFamily(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    if (!wanted.isEmpty() && QFontDatabase::hasFamily(wanted)) return wanted;
    for (const TFontStandIn& s : kStandIns)
        if (wanted.compare(QLatin1String(s.Name), Qt::CaseInsensitive) == 0 &&
            QFontDatabase::hasFamily(QLatin1String(s.Family)))
            return QLatin1String(s.Family);
    return QApplication::font().family();
}

QFont PictureFont(const std::string& name, int pointSize) {
    QFont font(InstalledFontFamily(name));
    // Points become pixels at 96 dpi: 8 points gives 8*96/72 = 10.67, rounded to 11; never below 1
    // pixel.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pointSize * 96.0 / 72.0))));
    return font;
}
