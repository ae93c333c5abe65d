// A small picture to draw a plot on: lines, circles and text in the pixel
// font, written as a PNG file (libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace focus {

struct Colour {
    uint8_t r = 0, g = 0, b = 0;
};

class Canvas {
public:
    Canvas(int width, int height, Colour background);
    int width() const { return width_; }
    int height() const { return height_; }

    // Whatever falls outside the picture is left out.
    void dot(int x, int y, Colour c);
    void fill(int x0, int y0, int x1, int y1, Colour c);  // both corners inside the rectangle
    // `dash` > 0: drawn `dash` pixels on, `dash` off.
    void line(double x0, double y0, double x1, double y1, Colour c, int thickness = 1,
              int dash = 0);
    void circle(double x, double y, double radius, Colour c, bool filled);
    // Text in the pixel font, each font pixel `scale` x `scale`, its top left
    // corner at (x, y).
    void text(int x, int y, const std::string& text, Colour c, int scale = 2);
    static int text_width(const std::string& text, int scale = 2);

    // The bytes of a PNG file of the picture; false with *error set when
    // libpng refuses.
    bool png(std::vector<unsigned char>* file, std::string* error) const;

private:
    int width_, height_;
    std::vector<uint8_t> rgb_;
};

}  // namespace focus
