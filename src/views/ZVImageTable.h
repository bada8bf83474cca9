// ZVImageTable: the kit's pictures by image id, drawn by code at start-up into fixed slots. A slot
// whose picture cannot be made stays empty (with an error line) and every other id keeps its own
// picture: one failure never shifts the ids behind it.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace ostrel_views {

class ZVImageTable {
public:
    static constexpr int32_t kImageCount = 184;

    // Makes the picture of one slot; a null image means it could not be made.
    using Maker = std::function<QImage(int32_t imageId, const QString& name, QSize size)>;

    // The resource name and size of each id (39 and 40 are one picture).
    static QString nameOf(int32_t imageId);
    static QSize sizeOf(int32_t imageId);
    // The id of a name (the first, for 39/40), or -1.
    static int32_t idOf(const QString& name);

    // Fills every slot in id order with the maker (the kit's painter when none is given); a slot
    // the maker cannot make prints "ERR, could not find image: <name>" and stays empty.
    void load(const Maker& maker = Maker());

    // The picture of an id; nullptr for an empty slot or an id outside 0..183 (with the error
    // line "ZVViewMgr, Err, no image for id: <id>, self: <address>").
    const QImage* image(int32_t imageId) const;
    // The same by name, without the error line (for the drawing helpers).
    const QImage* imageNamed(const QString& name) const;

    int32_t loadedCount() const;

private:
    std::array<std::optional<QImage>, kImageCount> slots_;
};

// The kit's own painter of every image (ZVImagePainters.cpp): a null image for an unknown name.
QImage zvPaintKitImage(const QString& name, QSize size);

} // namespace ostrel_views
