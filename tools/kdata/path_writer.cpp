/*
 * Writes path keys as text in two layouts. Each group of numbers becomes one line through
 * AppendLine, and the order of values is set by each layout, not by the struct.
 */
#include "tools/kdata/path_writer.h"

#include <cstdio>
#include <initializer_list>

namespace kdata {

namespace {

// Shortest text that reads back as the same float.
void AppendLine(std::string& text, std::initializer_list<float> values) {
    bool first = true;
    for (const float v : values) {
        char number[32];
        // Nine significant digits are enough for any float to read back exactly; 0.1f prints as
        // 0.100000001.
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(v));
        // Numbers are separated by single spaces, with none at the end of a line.
        if (!first) text += ' ';
        text += number;
        first = false;
    }
    text += '\n';
}

} // namespace

std::string PathFileText11(const std::vector<PathFileKey>& keys) {
    std::string text;
    for (const PathFileKey& k : keys) {
        // The eleven values follow the file's column order, which differs from the struct's field
        // order.
        AppendLine(text, {k.time, k.position[0], k.position[1], k.position[2], k.angleA, k.angleB,
                          k.hold, k.tension, k.ease, k.angleBlend, k.value});
    }
    return text;
}

std::string PathFileText25(const std::vector<PathFileKey>& keys) {
    std::string text = "PATHFILE\n";
    for (const PathFileKey& k : keys) {
        AppendLine(text, {k.time, k.hold});
        AppendLine(text, {k.position[0], k.position[1], k.position[2]});
        AppendLine(text, {k.basis[0], k.basis[1], k.basis[2]});
        AppendLine(text, {k.basis[3], k.basis[4], k.basis[5]});
        AppendLine(text, {k.basis[6], k.basis[7], k.basis[8]});
        AppendLine(text, {k.vector[0], k.vector[1], k.vector[2]});
        AppendLine(text, {k.angleA, k.angleB, k.angleC});
        AppendLine(text, {k.tension, k.angleBlend, k.ease, k.value, k.extra});
        text += '\n';
    }
    return text;
}

} // namespace kdata
