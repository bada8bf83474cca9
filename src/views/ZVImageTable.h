// ZVImageTable: the kit's pictures by image id, drawn by code at start-up into fixed slots. A slot
// whose picture cannot be made stays empty (with an error line) and every other id keeps its own
// picture: one failure never shifts the ids behind it.
//
// A picture shown on a screen of device pixel ratio r is drawn again at width × r by height × r
// device pixels (devicePixelRatio r, the same size in logical units), once per ratio on first
// request, so a 2× screen shows real detail instead of the 1× picture blown up. Interface thread
// only, like the views that ask.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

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

    // The picture drawn for a device pixel ratio (a view's devicePixelRatioF()): ratio 1, or a
    // table filled by a maker of its own, answers the slot above; other ratios draw the kit's
    // picture at that ratio on first request and keep it. Same errors as above.
    const QImage* image(int32_t imageId, double ratio) const;
    const QImage* imageNamed(const QString& name, double ratio) const;
    // Pictures kept for ratios other than 1 (for the tests).
    size_t scaledCount() const { return scaled_.size(); }

    int32_t loadedCount() const;

private:
    std::array<std::optional<QImage>, kImageCount> slots_;
    bool ownMaker_ = false;
    // By ratio (in hundredths) and id; a map's nodes stay put, so handed-out pointers hold.
    mutable std::map<std::pair<int32_t, int32_t>, QImage> scaled_;
};

// The kit's own painter of every image (ZVImagePainters.cpp): a null image for an unknown name.
// At a ratio other than 1 the picture has size × ratio device pixels (rounded) and that
// devicePixelRatio, drawn in the same logical coordinates.
QImage zvPaintKitImage(const QString& name, QSize size, double ratio = 1.0);

// Hundredths of a device pixel ratio: the key pictures are kept under (below 1 counts as 1).
int32_t zvRatioKey(double ratio);

} // namespace ostrel_views
