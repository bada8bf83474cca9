/*
 * Draws a fixed set of pictures into slots indexed by id and hands out pointers to them. A lookup
 * by name finds the id first and then reads the same slots. A request for another screen ratio is
 * reduced to whole hundredths and answered from a second store that fills on demand. Nothing can
 * be found before load has run. Running it again empties that second store and rewrites the slots,
 * so pointers fetched earlier must not be kept across it.
 */
#include "views/ZVImageTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel_views {

namespace {

// A row's position is its id, so a row inserted in the middle renumbers all those after it. One
// row too many does not compile, but one too few would leave a last row with a null name and a
// size of 0 by 0. w and h are logical units.
struct ZVImageSlotSpec {
    const char* name;
    int w;
    int h;
};

// Id order is fixed: views name pictures by id. Sizes are those the users of each picture draw it
// at (the numbers in a name give its height, a knob's its diameter).
constexpr ZVImageSlotSpec kZVImageSlots[ZVImageTable::kImageCount] = {
    {"EmbossLeft18", 3, 18}, {"EmbossCenter18", 4, 18}, {"EmbossRight18", 3, 18},
    {"EmbossVBtnBottom19", 19, 3}, {"EmbossVBtnCenter19", 19, 4}, {"EmbossVBtnTop19", 19, 3},
    {"EmbossVBtnBottomLeft", 3, 3}, {"EmbossVBtnCenterLeft", 3, 4}, {"EmbossVBtnTopLeft", 3, 3},
    {"EmbossVBtnBottomMiddle", 4, 3}, {"EmbossVBtnCenterMiddle", 4, 4}, {"EmbossVBtnTopMiddle", 4, 3},
    {"EmbossVBtnBottomRight", 3, 3}, {"EmbossVBtnCenterRight", 3, 4}, {"EmbossVBtnTopRight", 3, 3},
    {"EmbossBlockBottomLeft", 4, 4}, {"EmbossBlockCenterLeft", 4, 4}, {"EmbossBlockTopLeft", 4, 4},
    {"EmbossBlockBottomMiddle", 4, 4}, {"EmbossBlockCenterMiddle", 4, 4}, {"EmbossBlockTopMiddle", 4, 4},
    {"EmbossBlockBottomRight", 4, 4}, {"EmbossBlockCenterRight", 4, 4}, {"EmbossBlockTopRight", 4, 4},
    {"InsetBlockLeftBottom", 4, 4}, {"InsetBlockLeftMiddle", 4, 4}, {"InsetBlockLeftTop", 4, 4},
    {"InsetBlockCenterBottom", 4, 4}, {"InsetBlockCenterMiddle", 4, 4}, {"InsetBlockCenterTop", 4, 4},
    {"InsetBlockRightBottom", 4, 4}, {"InsetBlockRightMiddle", 4, 4}, {"InsetBlockRightTop", 4, 4},
    {"EmbossHorizScrollerThumbLeft16", 5, 16}, {"EmbossHorizScrollerThumbCenter16", 4, 16},
    {"EmbossHorizScrollerThumbRight16", 5, 16},
    {"EmbossHorizGutterLeft16", 5, 16}, {"EmbossHorizGutterCenter16", 4, 16}, {"EmbossHorizGutterRight16", 5, 16},
    {"EmbossSeqThumb11", 11, 11}, {"EmbossSeqThumb11", 11, 11},
    {"EmbossPresetBlockLeft30", 5, 30}, {"EmbossPresetBlockCenter30", 4, 30}, {"EmbossPresetBlockRight30", 5, 30},
    {"EmbossKnob22", 22, 22}, {"EmbossKnob25", 25, 25}, {"EmbossKnob30", 30, 30},
    {"EmbossKnob35", 35, 35}, {"EmbossKnob40", 40, 40}, {"EmbossKnob46", 46, 46},
    {"EmbossStartButton", 11, 11}, {"EmbossEndButton", 11, 11}, {"EmbossStartEndButton", 11, 11},
    {"EmbossVertScrollerThumbTop16", 16, 5}, {"EmbossVertScrollerThumbCenter16", 16, 4},
    {"EmbossVertScrollerThumbBottom16", 16, 5},
    {"EmbossVertGutterTop", 16, 5}, {"EmbossVertGutterCenter", 16, 4}, {"EmbossVertGutterBottom", 16, 5},
    {"LoopStartBlack-11x11", 11, 11}, {"LoopEndBlack-11x11", 11, 11}, {"LoopThruBlack-11x11", 11, 11},
    {"LoopStartWhite-11x11", 11, 11}, {"LoopEndWhite-11x11", 11, 11}, {"LoopThruWhite-11x11", 11, 11},
    {"GradientHorizA-5x16", 5, 16}, {"GradientHorizB-5x16", 5, 16},
    {"InsetEdgeTopLeft", 4, 4}, {"InsetEdgeTop", 4, 4}, {"InsetEdgeTopRight", 4, 4},
    {"InsetEdgeLeft", 4, 4}, {"InsetEdgeRight", 4, 4},
    {"InsetEdgeBottomLeft", 4, 4}, {"InsetEdgeBottom", 4, 4}, {"InsetEdgeBottomRight", 4, 4},
    {"EmbossCurve10-TopLeft", 10, 10}, {"EmbossCurve10-Top", 4, 10}, {"EmbossCurve10-TopRight", 10, 10},
    {"EmbossCurve10-Left", 10, 4}, {"EmbossCurve10-Right", 10, 4},
    {"EmbossCurve10-BottomLeft", 10, 10}, {"EmbossCurve10-Bottom", 4, 10}, {"EmbossCurve10-BottomRight", 10, 10},
    {"PillowEmbossSquare10-TopLeft", 10, 10}, {"PillowEmbossSquare10-TopRight", 10, 10},
    {"PillowEmbossSquare10-BottomLeft", 10, 10}, {"PillowEmbossSquare10-BottomRight", 10, 10},
    {"AudioRecOn", 16, 16}, {"AudioRecOff", 16, 16}, {"MidiRecOn-2", 16, 16}, {"MidiRecOff", 16, 16},
    {"InsetField18-Left", 3, 18}, {"InsetField18-Center", 4, 18}, {"InsetField18-Right", 3, 18},
    {"InsetField18Lit-Left", 3, 18}, {"InsetField18Lit-Center", 4, 18}, {"InsetField18Lit-Right", 3, 18},
    {"WhiteUpArrow", 9, 9}, {"WhiteDownArrow", 9, 9}, {"WhiteLeftArrow", 9, 9}, {"WhiteRightArrow", 9, 9},
    {"SampleLinkOn", 16, 16}, {"SampleLinkOff", 16, 16}, {"InvertSymbol", 14, 14}, {"NullSymbol", 14, 14},
    {"CollapseAll", 14, 14}, {"ExpandAll", 14, 14},
    {"BarrelLeft", 6, 6}, {"BarrelRight", 6, 6},
    {"RedUpArrow", 9, 9}, {"GreenUpArrow", 9, 9}, {"BlueUpArrow", 9, 9},
    {"BarrelTop", 6, 6}, {"BarrelBottom", 6, 6},
    {"TightStripe17", 8, 17},
    {"AudioHandle22Left", 5, 22}, {"AudioHandle22Center", 4, 22}, {"AudioHandle22Right", 5, 22},
    {"MailIcon", 16, 12},
    {"LoopFwd", 16, 16}, {"LoopBwd", 16, 16}, {"LoopPlay", 16, 16}, {"OneShotPlay", 16, 16},
    {"ZonePlayOn", 16, 16}, {"ZonePlayOff", 16, 16},
    {"RecOn", 40, 20}, {"RecOff", 40, 20}, {"OverdubOn", 40, 20}, {"OverdubOff", 40, 20},
    {"MultiplyOn", 40, 20}, {"MultiplyOff", 40, 20}, {"UndoOn", 40, 20}, {"UndoOff", 40, 20},
    {"RecDisabled", 40, 20}, {"OverdubDisabled", 40, 20}, {"MultiplyDisabled", 40, 20}, {"UndoDisabled", 40, 20},
    {"RedoOn", 40, 20}, {"RedoOff", 40, 20}, {"RedoDisabled", 40, 20},
    {"ReplaceOn", 40, 20}, {"ReplaceOff", 40, 20}, {"ReplaceDisabled", 40, 20},
    {"ZoneOpen", 12, 12}, {"ZoneClose", 12, 12},
    {"MidiClipWellEmpty", 32, 32}, {"MidiClipWellWritable", 32, 32}, {"MidiClipWellFresh", 32, 32},
    {"MidiClipWellStale", 32, 32}, {"MidiClipWellDropActive", 32, 32}, {"MidiClipDragOut", 32, 32},
    {"Browser-Modules", 48, 18}, {"Browser-Stacks", 48, 18}, {"Browser-Audio", 48, 18},
    {"Browser-Midi", 48, 18}, {"Browser-Files", 48, 18},
    {"TransRec", 20, 20}, {"TransRta", 20, 20}, {"RtaPlay", 20, 20}, {"RtaPause", 20, 20}, {"RtaRec", 20, 20},
    {"BrowserCellLeft", 6, 18}, {"BrowserCellCenter", 4, 18}, {"BrowserCellRight", 6, 18},
    {"ModulesIcon", 16, 16}, {"StacksIcon", 16, 16}, {"AudioIcon", 16, 16}, {"MidiIcon", 16, 16},
    {"FilesIcon", 16, 16}, {"FolderIcon", 16, 16},
    {"BrowserCellSelLeft", 6, 18}, {"BrowserCellSelCenter", 4, 18}, {"BrowserCellSelRight", 6, 18},
    {"ModulePresetDragOut", 24, 24}, {"ModulePresetDragActive", 24, 24}, {"ModulePresetDragFresh", 24, 24},
    {"ClearOn", 40, 20}, {"ClearOff", 40, 20}, {"ClearDisabled", 40, 20},
    {"Playlist-ExitLoopLt", 12, 12}, {"Playlist-ExitLoopDk", 12, 12},
    {"ShowInFinder", 14, 14}, {"Navigator-Doc", 16, 16}, {"Navigator-Video", 16, 16},
};

} // namespace

QString ZVImageTable::nameOf(int32_t imageId)
{
    if (imageId < 0 || imageId >= kImageCount) return QString();
    return QString::fromLatin1(kZVImageSlots[imageId].name);
}

QSize ZVImageTable::sizeOf(int32_t imageId)
{
    // QSize() is -1 by -1, so a caller can tell a bad id from a real size with isValid().
    if (imageId < 0 || imageId >= kImageCount) return QSize();
    return QSize(kZVImageSlots[imageId].w, kZVImageSlots[imageId].h);
}

// Compares from the front of the table, exactly and with case, so a miss costs kImageCount
// compares. Code that draws the same picture often does better to keep the id.
int32_t ZVImageTable::idOf(const QString& name)
{
    for (int32_t i = 0; i < kImageCount; ++i)
        if (name == QLatin1String(kZVImageSlots[i].name)) return i;
    return -1;
}

int32_t zvRatioKey(double ratio)
{
    // NaN would pass through clamp unchanged and has no defined result in lround. Infinity also
    // ends up here and counts as 1, not as the upper limit.
    if (!std::isfinite(ratio)) return 100;
    // Rounding makes nearly equal ratios share one picture: 1.25 gives 125, 1.004 gives 100 and so
    // counts as 1. The limits turn 0.5 into 100 and 20 into 1600, which bounds the size of a
    // scaled picture.
    return static_cast<int32_t>(std::lround(std::clamp(ratio, 1.0, 16.0) * 100.0));
}

void ZVImageTable::load(const Maker& maker)
{
    // Remembered for image(id, ratio), which must not mix the kit's own drawings with those of a
    // foreign maker.
    ownMaker_ = static_cast<bool>(maker);
    // Scaled pictures belong to the previous filling and would otherwise outlive the slots they
    // were drawn for.
    scaled_.clear();
    for (int32_t i = 0; i < kImageCount; ++i) {
        const QString name = nameOf(i);
        // 40 repeats 39's file: one picture, shared.
        if (i > 0 && name == nameOf(i - 1) && slots_[i - 1]) {
            // QImage shares its pixels between copies, so this costs no second drawing. If slot 39
            // stayed empty the test above fails, and 40 gets its own attempt and its own error
            // line.
            slots_[i] = slots_[i - 1];
            continue;
        }
        QImage made = maker ? maker(i, name, sizeOf(i)) : zvPaintKitImage(name, sizeOf(i));
        if (made.isNull()) {
            // On a repeated load the slot may still hold a picture from the last one; it must not
            // survive a failed attempt.
            slots_[i].reset();
            std::printf("ERR, could not find image: %s\n", name.toUtf8().constData());
            std::fflush(stdout);
            continue;
        }
        // Slots hold the picture for ratio 1, whatever ratio the maker left on its image, so its
        // logical size equals its pixel size.
        made.setDevicePixelRatio(1.0);
        slots_[i] = std::move(made);
    }
}

// The pointer leads into the slot itself, with no copy made. It belongs to the table and must not
// be deleted.
const QImage* ZVImageTable::image(int32_t imageId) const
{
    if (imageId < 0 || imageId >= kImageCount || !slots_[imageId]) {
        std::printf("ZVViewMgr, Err, no image for id: %d, self: %p\n", imageId, static_cast<const void*>(this));
        std::fflush(stdout);
        return nullptr;
    }
    return &*slots_[imageId];
}

const QImage* ZVImageTable::imageNamed(const QString& name) const
{
    const int32_t id = idOf(name);
    if (id < 0 || !slots_[id]) return nullptr;
    return &*slots_[id];
}

// Asks for the plain picture first, so a bad id or an empty slot prints its error line and ends
// here, before the second store is touched. For id 40 at ratio 2.0 the key is 200 and the id
// becomes 39, so the entry is {200, 39} and a later request for 39 finds the same one.
const QImage* ZVImageTable::image(int32_t imageId, double ratio) const
{
    const QImage* base = image(imageId);
    const int32_t key = zvRatioKey(ratio);
    // A maker of the caller's own draws at one size only: its picture is what there is.
    if (!base || key == 100 || ownMaker_) return base;
    // 40 shares 39's picture at every ratio.
    const int32_t id = (imageId > 0 && nameOf(imageId) == nameOf(imageId - 1)) ? imageId - 1 : imageId;
    auto it = scaled_.find({key, id});
    if (it == scaled_.end()) {
        // Draws at the rounded ratio, not the one asked for, so the picture fits its key whoever
        // asks first: 1.333 is drawn at 1.33. A failed drawing is not stored, and the next request
        // tries again.
        QImage made = zvPaintKitImage(nameOf(id), sizeOf(id), key / 100.0);
        // Should the painter fail at this ratio, the 1× picture still shows.
        if (made.isNull()) return base;
        it = scaled_.emplace(std::make_pair(key, id), std::move(made)).first;
    }
    return &it->second;
}

const QImage* ZVImageTable::imageNamed(const QString& name, double ratio) const
{
    const int32_t id = idOf(name);
    // Checked here because image(id, ratio) would print an error line for an empty slot, which
    // lookups by name do not do.
    if (id < 0 || !slots_[id]) return nullptr;
    return image(id, ratio);
}

// Counts filled slots, not distinct pictures: 39 and 40 add two although they share one drawing.
int32_t ZVImageTable::loadedCount() const
{
    int32_t n = 0;
    for (const auto& s : slots_)
        if (s) ++n;
    return n;
}

} // namespace ostrel_views
