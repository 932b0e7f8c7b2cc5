#include "controls/LedPictures.h"

#include "platform/Colors.h"

#include <QtMath>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

// The area of each shape ('#'), in the order of TLedType. Outline, checkerboard, highlight
// and light edges are derived from it by the same rules for every shape.
const char *const ShapeMasks[16][LedSize] = {
    {
        // ltDiamond
        "......#......",
        ".....###.....",
        "....#####....",
        "...#######...",
        "..#########..",
        ".###########.",
        "#############",
        ".###########.",
        "..#########..",
        "...#######...",
        "....#####....",
        ".....###.....",
        "......#......",
    },
    {
        // ltEllipsHrz
        ".............",
        ".............",
        ".............",
        "...#######...",
        ".###########.",
        "#############",
        "#############",
        "#############",
        ".###########.",
        "...#######...",
        ".............",
        ".............",
        ".............",
    },
    {
        // ltEllipsVrt
        ".....###.....",
        "....#####....",
        "....#####....",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "....#####....",
        "....#####....",
        ".....###.....",
    },
    {
        // ltMoonLeft
        "....#####....",
        "..######.....",
        ".######......",
        ".#####.......",
        "#####........",
        "#####........",
        "#####........",
        "#####........",
        "#####........",
        ".#####.......",
        ".######......",
        "..######.....",
        "....#####....",
    },
    {
        // ltMoonRight
        "....#####....",
        ".....######..",
        "......######.",
        ".......#####.",
        "........#####",
        "........#####",
        "........#####",
        "........#####",
        "........#####",
        ".......#####.",
        "......######.",
        ".....######..",
        "....#####....",
    },
    {
        // ltParallelBck
        ".............",
        ".............",
        "#########....",
        "#########....",
        ".#########...",
        ".#########...",
        "..#########..",
        "..#########..",
        "...#########.",
        "...#########.",
        "....#########",
        ".............",
        ".............",
    },
    {
        // ltParallelFwd
        ".............",
        ".............",
        "....#########",
        "....#########",
        "...#########.",
        "...#########.",
        "..#########..",
        "..#########..",
        ".#########...",
        ".#########...",
        "#########....",
        ".............",
        ".............",
    },
    {
        // ltPentagon
        "......#......",
        "......#......",
        ".....###.....",
        ".....###.....",
        "....#####....",
        "#############",
        ".###########.",
        "..#########..",
        "...#######...",
        "...#######...",
        "...###.###...",
        "...##...##...",
        ".............",
    },
    {
        // ltRound
        "....#####....",
        "..#########..",
        ".###########.",
        ".###########.",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        ".###########.",
        ".###########.",
        "..#########..",
        "....#####....",
    },
    {
        // ltRectangleHrz
        ".............",
        ".............",
        ".............",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        ".............",
        ".............",
        ".............",
    },
    {
        // ltRectangleVrt
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
        "...#######...",
    },
    {
        // ltSquare
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
        "#############",
    },
    {
        // ltTriangleDwn
        "#############",
        ".###########.",
        ".###########.",
        "..#########..",
        "..#########..",
        "...#######...",
        "...#######...",
        "....#####....",
        "....#####....",
        ".....###.....",
        ".....###.....",
        "......#......",
        "......#......",
    },
    {
        // ltTriangleLeft
        "............#",
        "..........###",
        "........#####",
        "......#######",
        "....#########",
        "..###########",
        "#############",
        "..###########",
        "....#########",
        "......#######",
        "........#####",
        "..........###",
        "............#",
    },
    {
        // ltTriangleRight
        "#............",
        "###..........",
        "#####........",
        "#######......",
        "#########....",
        "###########..",
        "#############",
        "###########..",
        "#########....",
        "#######......",
        "#####........",
        "###..........",
        "#............",
    },
    {
        // ltTriangleUp
        "......#......",
        "......#......",
        ".....###.....",
        ".....###.....",
        "....#####....",
        "....#####....",
        "...#######...",
        "...#######...",
        "..#########..",
        "..#########..",
        ".###########.",
        ".###########.",
        "#############",
    },
};

struct TPixel {
    int X;
    int Y;
};

class TShape {
public:
    explicit TShape(TLedType type) : FRows(ShapeMasks[type]) {}

    bool Inside(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < LedSize && y < LedSize && FRows[y][x] == '#';
    }
    // A pixel of the shape whose four neighbours all belong to the shape.
    bool Interior(int x, int y) const
    {
        return Inside(x, y) && Inside(x, y - 1) && Inside(x, y + 1) && Inside(x - 1, y) &&
               Inside(x + 1, y);
    }
    // An outline pixel that faces up, or faces left without facing down: it catches the
    // light in the raised style and lies in shadow in the lowered one.
    bool UpperEdge(int x, int y) const
    {
        return !Inside(x, y - 1) || (Inside(x, y + 1) && !Inside(x - 1, y));
    }

private:
    const char *const *FRows;
};

const std::array<TPixel, 3> HighlightPattern = {{{1, 1}, {2, 1}, {1, 2}}};

// The highlight: three interior pixels diagonally in from the corner of the lamp that
// faces the light (upper left; lower right when lowered). The corner pixel nearest to that
// corner whose pattern fits wholly inside is taken; a shape too thin for that takes the
// nearest one where two of the three fit.
std::vector<TPixel> Highlight(const TShape &shape, bool lowered)
{
    const int dir = lowered ? -1 : 1;
    std::vector<TPixel> corners;
    for (int y = 0; y < LedSize; ++y)
        for (int x = 0; x < LedSize; ++x)
            if (shape.Interior(x, y))
                corners.push_back({x, y});
    // Nearest to the lit corner first, then nearest to the diagonal, then the upper one
    // (the lower one when lowered).
    const auto key = [dir](const TPixel &p) {
        return std::array<int, 3>{dir * (p.X + p.Y), std::abs(p.X - p.Y), dir * p.Y};
    };
    std::sort(corners.begin(), corners.end(),
              [&key](const TPixel &a, const TPixel &b) { return key(a) < key(b); });
    std::vector<TPixel> best;
    for (const TPixel &corner : corners) {
        std::vector<TPixel> fit;
        for (const TPixel &step : HighlightPattern) {
            const TPixel p{corner.X + dir * step.X, corner.Y + dir * step.Y};
            if (shape.Interior(p.X, p.Y))
                fit.push_back(p);
        }
        if (fit.size() == HighlightPattern.size())
            return fit;
        if (fit.size() >= 2 && best.empty())
            best = fit;
    }
    return best;
}

QRgb Rgb(TColor c)
{
    return ToQColor(c).rgb();
}

// The picture for a screen of that many device pixels to a pixel. Outline, highlight and
// background grow with the screen, each pixel to the device pixels it covers; the lamp stays
// a checkerboard of single device pixels, an even half-tone at any scale.
QImage ScaledPicture(const QImage &picture, const TShape &shape, qreal devicePixelRatio)
{
    const int size = qCeil(LedSize * devicePixelRatio);
    QImage scaled(size, size, QImage::Format_RGB32);
    const auto designPixel = [devicePixelRatio](int device) {
        return std::min(int(device / devicePixelRatio), LedSize - 1);
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int px = designPixel(x);
            const int py = designPixel(y);
            QRgb c = picture.pixel(px, py);
            if (shape.Interior(px, py) && c != Rgb(clWhite))
                c = Rgb((x + y) % 2 ? clSilver : clGray);
            scaled.setPixel(x, y, c);
        }
    }
    scaled.setDevicePixelRatio(devicePixelRatio);
    return scaled;
}

} // namespace

QImage LedPicture(TLedType type, TLedStyle style, qreal devicePixelRatio)
{
    const TShape shape(type);
    QImage picture(LedSize, LedSize, QImage::Format_RGB32);
    for (int y = 0; y < LedSize; ++y) {
        for (int x = 0; x < LedSize; ++x) {
            TColor c = clOlive;
            if (shape.Interior(x, y))
                c = (x + y) % 2 ? clSilver : clGray;
            else if (shape.Inside(x, y)) {
                const bool upper = shape.UpperEdge(x, y);
                const bool lit = (style == lsRaised && upper) || (style == lsLowered && !upper);
                c = lit ? clWhite : clGray;
            }
            picture.setPixel(x, y, Rgb(c));
        }
    }
    if (style != lsFlat) {
        for (const TPixel &p : Highlight(shape, style == lsLowered))
            picture.setPixel(p.X, p.Y, Rgb(clWhite));
    }
    return devicePixelRatio == 1 ? picture : ScaledPicture(picture, shape, devicePixelRatio);
}
