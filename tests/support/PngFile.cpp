/*
 * Builds a whole PNG in memory and writes it to disk in one go. The rows pass through zlib into a
 * single buffer, which becomes the one IDAT chunk between the header and end chunks. Compression
 * finishes before the file is opened, so a failure there leaves the path untouched.
 */
#include "support/PngFile.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace ostrel_test {
namespace {

void putBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    // Most significant byte first: 258 gives 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    putBigEndian(out, uint32_t(data.size()));
    // The checksum covers the type and the data but not the length, so it starts here.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, uInt(out.size() - typeAt));
    putBigEndian(out, uint32_t(crc));
}

// The rows, each after its filter byte (0: none), deflated at the fastest level.
bool deflateRows(uint32_t width, uint32_t height, const uint8_t* pixels, size_t bytesPerLine,
                 std::vector<uint8_t>* out)
{
    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK)
        return false;
    const size_t rowBytes = size_t(width) * 4;
    // Sized for the whole stream, as the loop never supplies more output space. A picture 2 wide
    // and 3 high has (8 + 1) * 3 = 27 bytes to deflate.
    out->resize(deflateBound(&z, uLong((rowBytes + 1) * height)) + 64);
    z.next_out = out->data();
    z.avail_out = uInt(out->size());
    const uint8_t noFilter = 0;
    bool ok = true;
    for (uint32_t y = 0; ok && y < height; ++y) {
        z.next_in = const_cast<Bytef*>(&noFilter);
        z.avail_in = 1;
        ok = deflate(&z, Z_NO_FLUSH) == Z_OK;
        z.next_in = const_cast<Bytef*>(pixels + y * bytesPerLine);
        z.avail_in = uInt(rowBytes);
        // Input left over would mean the output buffer is full, so it counts as failure.
        ok = ok && deflate(&z, Z_NO_FLUSH) == Z_OK && z.avail_in == 0;
    }
    ok = ok && deflate(&z, Z_FINISH) == Z_STREAM_END;
    out->resize(z.total_out);
    deflateEnd(&z);
    return ok;
}

} // namespace

bool writeRgbaPng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                  size_t bytesPerLine)
{
    if (width == 0 || height == 0 || !pixels)
        return false;
    std::vector<uint8_t> compressed;
    if (!deflateRows(width, height, pixels, bytesPerLine, &compressed))
        return false;
    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    // 8 bits a sample, colour with alpha, deflate, standard filters, not interlaced.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", compressed);
    putChunk(file, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose flushes buffered bytes and can fail even after a full fwrite, so both results decide.
    if (std::fclose(f) != 0 || !written) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace ostrel_test
