#pragma once
#include <QColor>

class QPalette;

// Colours of the results list, taken from the desktop's palette so that a dark theme draws
// light text on dark bands and a light theme the other way round.

// WCAG contrast ratio of two colours, from 1 (same luminance) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// `preferred` when it reads well on `background` (4.5:1 or better), otherwise black or white,
// whichever reads better (one of them always reaches 4.5:1).
QColor ReadableOn(const QColor& background, const QColor& preferred);

struct TBandColours {
    QColor Odd;
    QColor Even;
};
// Odd groups on the palette's base colour, even groups a quarter of the way from it toward the
// text colour: as far apart as the old grey bands, and in the theme's own light or dark.
TBandColours BandColours(const QPalette& palette);
