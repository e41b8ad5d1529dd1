/*
 * Derives the results list's colours from the palette: colours become WCAG relative luminance,
 * ContrastRatio compares two of them, ReadableOn falls back to black or white below 4.5:1, and
 * BandColours blends base toward text for the even bands.
 */
#include "RowColours.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {
double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

QColor Blend(const QColor& from, const QColor& to, double t)
{
    // Rounds to the nearest channel value: white toward black at 0.25 gives 255 - 63.75 = 191.25,
    // so 191.
    const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    const QColor f = from.toRgb(), o = to.toRgb();
    return QColor(mix(f.red(), o.red()), mix(f.green(), o.green()), mix(f.blue(), o.blue()));
}
} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The 0.05 keeps black from dividing by zero: black and white give (1.0 + 0.05) / (0.0 + 0.05)
    // = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& background, const QColor& preferred)
{
    if (ContrastRatio(background, preferred) >= 4.5)
        return preferred;
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

TBandColours BandColours(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    return {base.toRgb(), Blend(base, text, 0.25)};
}
