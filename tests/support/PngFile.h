#pragma once
// A picture written as a PNG file for people to look at, fast: rows unfiltered, zlib's fastest
// level. The screenshot suites write hundreds of pictures a pass, and the general writers
// spent most of those suites' time choosing row filters and compressing hard.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel_test {

// `pixels`: `height` rows of `width` pixels, 8-bit R, G, B, A each (not premultiplied), rows
// `bytesPerLine` apart. False when the file could not be written (nothing is left at `path`).
bool writeRgbaPng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                  size_t bytesPerLine);

} // namespace ostrel_test
