/*
 * Builds and keeps the shared resources that views draw with: colours, fonts, the style table,
 * menus, pictures and a decibel table for meters. The first call of instance() constructs the one
 * manager and runs loadLibrary before anyone receives it. Colours are loaded first, because the
 * style table and the fonts take theirs from that map. After that the getters are lookups by key
 * or number, most with a fallback for an unknown key. Only the creation is guarded against
 * threads; the maps themselves take no lock.
 */
#include "views/ZVViewManager.h"

#include "base/Log.h"
#include "views/ZCMainPrefs.h"
#include "views/ZVColor.h"
#include "views/ZVFontLibrary.h"
#include "views/menu/ZVStandardMenus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel_views {

// Loading runs inside the static's initialiser, so code called from loadLibrary must use the
// manager handed to it. Calling instance() again from there would re-enter the initialiser, which
// C++ leaves undefined.
ZVViewManager& ZVViewManager::instance()
{
    // A function-local static is created once even when two threads ask first at the same
    // time; the library is loaded inside its initialiser, so nobody sees a half-loaded manager.
    static ZVViewManager* const shared = [] {
        // Through the log, so that the application's output stays one kind of line.
        ostrel_base::unboundLog(ostrel_base::kLogInfo, "ZVViewManager instance -- INIT!!\n");
        auto* manager = new ZVViewManager();
        manager->loadLibrary();
        return manager;
    }();
    return *shared;
}

ZVViewManager::ZVViewManager()
{
    // The level has to be known before loadLibrary runs, since debug() checks it from the first
    // line of loading.
    logLevel_ = getLogLevelFromPrefs();
    initMeterTable();
}

// Never reached: the manager lives for the whole run.
ZVViewManager::~ZVViewManager() = default;

// Prints only while the level is below 3. The indent and line end are added here, so formats need
// no newline, and the arguments must match the format as for printf.
void ZVViewManager::debug(const char* format, ...) const
{
    if (logLevel_ >= 3) return;
    std::va_list args;
    va_start(args, format);
    std::fputs("    ", stdout);
    std::vprintf(format, args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    va_end(args);
}

// The order matters. The style table and the fonts read colours while they are being built, and a
// key not yet stored would give them the red fallback for good. The menu models are created with
// the manager passed in, after colours and fonts exist.
void ZVViewManager::loadLibrary()
{
    debug("ZVViewManager load library");
    // Pictures are drawn by code (no bundle to open); the bundle lines keep their place.
    debug("ZVViewManager load library, bunid: %s image bundle: %p", "com.ostrel.Cadmora4", static_cast<void*>(&images_));
    debug("ZVViewManager bundle path: %s", "(drawn by code)");
    loadColors();
    buildGutterColors();
    buildStyleTable();
    loadFonts();
    createStandardMenuModels(*this);
    debug("ZVViewManager, loadImages");
    images_.load();
}

// A second call with the same key replaces the earlier colour. Copies already taken, such as those
// in the style table, don't follow.
void ZVViewManager::putColor(const QString& key, const QColor& color) { colorsByKey_[key] = color; }

void ZVViewManager::loadColors()
{
    struct Row {
        const char* key;
        double hue;  // degrees; < 0 for a grey
        double sat;
        double bri;
        double alpha;
    };
    const Row rows[] = {
        {"Gray0Clr", -1, 0, 0, 1}, {"Gray00Clr", -1, 0, 0.1, 1}, {"Gray1Clr", -1, 0, 0.2, 1},
        {"Gray1p6Clr", -1, 0, 0.28, 1}, {"Gray2Clr", -1, 0, 0.3, 1}, {"Gray3Clr", -1, 0, 0.4, 1},
        {"Gray4Clr", -1, 0, 0.5, 1}, {"Gray5Clr", -1, 0, 0.6, 1}, {"Gray6Clr", -1, 0, 0.7, 1},
        {"Gray7Clr", -1, 0, 0.8, 1}, {"Gray8Clr", -1, 0, 0.85, 1}, {"Gray9Clr", -1, 0, 0.9, 1},
        {"Gray10Clr", -1, 0, 1.0, 1}, {"SelClr", 45, 1.0, 1.0, 1}, {"PrstClr", 221, 0.27, 0.65, 1},
        {"StopClr", -1, 0, 0.1, 1}, {"PlayClr", 215, 1.0, 1.0, 1}, {"PlayEnClr", 110, 0.98, 0.6, 1},
        {"PauseClr", 55, 0.99, 0.9, 1}, {"RewClr", 281, 1.0, 1.0, 1}, {"OffClr", -1, 0, 0.1, 1},
        {"PopupBgClr", -1, 0, 0.85, 1}, {"PopupSelClr", -1, 0, 0.6, 1}, {"NearBlkClr", -1, 0, 0.15, 1},
        {"SeqBlueClr", 217, 0.39, 0.24, 1}, {"SeqGreenClr", 128, 0.39, 0.15, 1}, {"DarkBgColor", -1, 0, 0.15, 1},
        {"MedDarkBgColor", 225, 0.09, 0.25, 1}, {"MedSemiDarkBgColor", 225, 0.09, 0.3, 1},
        {"MedBgColor", 228, 0.04, 0.35, 1}, {"MedSemiLightBgColor", 225, 0.04, 0.425, 1},
        {"MedLightBgColor", 225, 0.04, 0.5, 1}, {"LightBgColor", 225, 0.01, 0.6, 1},
        {"VeryLightBgColor", -1, 0, 0.8, 1},
    };
    // Greys carry a hue of -1, which is turned into 0 before conversion. With their saturation of
    // 0 the hue has no effect on the result.
    for (const Row& r : rows) putColor(QString::fromLatin1(r.key), zvColorHsbDeg(r.hue < 0 ? 0 : r.hue, r.sat, r.bri, r.alpha));
    // The text colours are copies of greys from the loop above, so these lines have to come after
    // it.
    putColor(QStringLiteral("DarkTextColor"), getColor(QStringLiteral("Gray1Clr")));
    putColor(QStringLiteral("LightTextColor"), getColor(QStringLiteral("Gray6Clr")));
    putColor(QStringLiteral("VeryLightTextColor"), getColor(QStringLiteral("Gray9Clr")));
    const Row rows2[] = {
        {"MononotePitchSeqClr", 128, 0.39, 0.15, 1}, {"MononoteTimingSeqClr", 128, 0.39, 0.15, 1},
        {"MononoteTimbreSeqClr", 128, 0.39, 0.15, 1}, {"MononotePitchStripeClr", 128, 0.39, 0.15, 1},
        {"MononoteTimingStripeClr", 128, 0.39, 0.15, 1}, {"MononoteTimbreStripeClr", 128, 0.39, 0.15, 1},
        {"PolynotePitchSeqClr", 204, 0.4, 0.25, 1}, {"PolynoteTimingSeqClr", 159, 0.25, 0.15, 1},
        {"PolynoteTimbreSeqClr", 249, 0.25, 0.25, 1}, {"PolynotePitchStripeClr", 204, 0.35, 0.4, 1},
        {"PolynoteTimingStripeClr", 159, 0.35, 0.25, 1}, {"PolynoteTimbreStripeClr", 249, 0.35, 0.4, 1},
        {"SeqTanClr", 32, 0.23, 0.2, 1}, {"SeqMauveClr", 237, 0.12, 0.54, 1}, {"SeqCyanClr", 180, 0.49, 0.15, 1},
        {"SeqBrownClr", 218, 0.49, 0.31, 1}, {"CadmoDarkBlueClr", 221, 0.27, 0.35, 1},
        {"CadmoLightBlueClr", 221, 0.27, 0.65, 1}, {"CadmoGreyBlueClr", 221, 0.02, 0.75, 1},
        {"CadmoPaleBlueClr", 221, 0.05, 0.85, 1}, {"CadmoResizeBlueClr", 221, 0.5, 0.85, 0.5},
        {"CadmoBrightBlueClr", 221, 0.75, 0.85, 1}, {"z3Gray45", -1, 0, 0.45, 1}, {"z3Gray75", -1, 0, 0.75, 1},
        {"z3WhiteText", -1, 0, 0.95, 1}, {"z3MnBg1", 224, 0.27, 0.28, 1}, {"z3MnBg2", 224, 0.21, 0.65, 1},
        {"z3MnBg3", 224, 0.27, 0.25, 1}, {"z3MnSidebar", 250, 0.09, 0.25, 1}, {"SamplerBg1", 225, 0.11, 0.17, 1},
        {"SamplerBg2", 225, 0.11, 0.15, 1}, {"z3MnFg1", 35, 0.97, 0.92, 1}, {"z3MnBorder", 224, 0.2, 0.2, 1},
        {"z3MnDet1", 240, 0, 0.4, 1},
    };
    for (const Row& r : rows2) putColor(QString::fromLatin1(r.key), zvColorHsbDeg(r.hue < 0 ? 0 : r.hue, r.sat, r.bri, r.alpha));
    // Derived from the colour just stored, as the panels were tuned against it.
    const double det1 = getColor(QStringLiteral("z3MnDet1")).valueF();
    // Must stay behind the loop that stores z3MnDet1. Its brightness of 0.4 gives 0.28 here;
    // before that loop the red fallback, with a value of 1, would give 0.7.
    putColor(QStringLiteral("z3MnDet2"), zvColorHsbDeg(240, 0, 0.7 * det1));
    const Row rows3[] = {
        {"z3MainSel", 40, 0.84, 0.9, 1}, {"z3ModStdBg", 230, 0.04, 0.4, 1}, {"z3ModStdHeader", 230, 0.03, 0.27, 1},
        {"z3HighBgColor", 220, 0.4, 0.55, 1}, {"z3StackMod", 230, 0.03, 0.25, 1},
        {"z3StackRouteMod", 230, 0.03, 0.27, 1}, {"z3StackBg", 230, 0.09, 0.19, 1}, {"z4NavBg", 225, 0.09, 0.18, 1},
        {"z4NavBg2", 225, 0.09, 0.21, 1}, {"z4NavBg3", 225, 0.05, 0.27, 1}, {"z3MixerBg1", 230, 0.04, 0.15, 1},
        {"z3MixerBg2", 230, 0.09, 0.25, 1}, {"z3MixerBg3", 230, 0.09, 0.35, 1}, {"z3StackTopBg", 240, 0.09, 0.25, 1},
        {"z3TransBg1", 230, 0.09, 0.3, 1}, {"z3TransBg2", 230, 0.09, 0.45, 1}, {"z3LibBg1", 240, 0.09, 0.25, 1},
        {"z3LibBg2", 240, 0.09, 0.35, 1}, {"z3PresetBg", 230, 0.09, 0.45, 1}, {"z3PresetFg", 230, 0.09, 0.55, 1},
    };
    for (const Row& r : rows3) putColor(QString::fromLatin1(r.key), zvColorHsbDeg(r.hue < 0 ? 0 : r.hue, r.sat, r.bri, r.alpha));
}

void ZVViewManager::buildGutterColors()
{
    const QColor dark = zvGray(0.29), light = zvGray(0.41);
    // Clearing first keeps the list at 32 entries if it is built again. The colours change in runs
    // of four: 0 to 3 are dark, 4 to 7 light, and so on.
    quartalGutterColors_.clear();
    for (int i = 0; i < 32; ++i) quartalGutterColors_.push_back((i / 4) % 2 == 0 ? dark : light);
    tripletGutterColors_.clear();
    // Here the runs are three long. As 62 isn't a multiple of 3, the last run has only two
    // entries, 60 and 61, and both are dark.
    for (int i = 0; i < 62; ++i) tripletGutterColors_.push_back((i / 3) % 2 == 0 ? dark : light);
}

void ZVViewManager::buildStyleTable()
{
    // A new table is created instead of changing the old one, so anyone still holding the earlier
    // pointer keeps the earlier values.
    styleTable_ = std::make_shared<ZVStyleTable>();
    const char* colours[8] = {"SelClr", "Gray5Clr", "Gray2Clr", "Gray2Clr", "Gray0Clr", "Gray8Clr", "Gray8Clr", "Gray9Clr"};
    // Body and header receive the same defaults, apart from the background style set after the
    // loop.
    for (int32_t area = kZVAreaBody; area <= kZVAreaHeader; ++area) {
        // Keys 1 to 8 are the ones titleForColorKey names, and the array follows that order from
        // index 0. Key 5, the border, takes index 4.
        for (int32_t key = 1; key <= 8; ++key)
            styleTable_->setAttribute(getColor(QString::fromLatin1(colours[key - 1])), key, 0, area);
        styleTable_->setAttribute(int32_t{1}, kZVStyleBorderStyle, 0, area);
        // The loop depends on the four corner keys being consecutive, with the top right first and
        // the bottom left last.
        for (int32_t key = kZVStyleTopRightCorner; key <= kZVStyleBottomLeftCorner; ++key)
            styleTable_->setAttribute(int32_t{0}, key, 0, area);
        styleTable_->setAttribute(int32_t{5}, kZVStyleCornerRadius, 0, area);
    }
    // Headers draw no background unless a table says so.
    styleTable_->setAttribute(int32_t{1}, kZVStyleBackgroundStyle, 0, kZVAreaBody);
}

void ZVViewManager::loadFonts()
{
    // The font builder gets the installed families and two callbacks, one for colours and one for
    // messages. Messages go through a fixed format, so a percent sign in a line is printed as it
    // is.
    auto entries = zvBuildFontLibrary(
        zvInstalledFontFamilies(), [this](const QString& key) { return getColor(key); },
        [this](const char* line) { debug("%s", line); });
    for (auto& [key, attrs] : entries) fontAttrsByKey_[key] = std::move(attrs);
}

// An unknown key gives opaque red, which stands out on screen. The caller can't tell it from a
// stored red.
QColor ZVViewManager::getColor(const QString& key) const
{
    auto it = colorsByKey_.find(key);
    return it != colorsByKey_.end() ? it->second : QColor(255, 0, 0);
}

const ZVFontAttrs& ZVViewManager::getFontAttrs(const QString& key) const
{
    auto it = fontAttrsByKey_.find(key);
    if (it != fontAttrsByKey_.end()) return it->second;
    // The standard font must have been loaded, because at() throws when that key is missing too.
    return fontAttrsByKey_.at(QStringLiteral("ZStandardFont"));
}

const ZVStyleTablePtr& ZVViewManager::styleTable() const
{
    // The getter returns a reference to the manager's own pointer; a caller that wants to keep the
    // table should copy the pointer.
    debug("ZVViewMgr.getStyleTable: %p", static_cast<const void*>(styleTable_.get()));
    return styleTable_;
}

QString ZVViewManager::titleForColorKey(int32_t key)
{
    static const char* const titles[] = {"Primary", "Alternate", "Background 1", "Background 2",
                                         "Border", "Detail 1", "Detail 2", "Text"};
    // Keys start at 1 and the array at 0. Keys outside 1 to 8 give a null string.
    return key >= 1 && key <= 8 ? QString::fromLatin1(titles[key - 1]) : QString();
}

QString ZVViewManager::titleForEnumKey(int32_t key)
{
    static const char* const titles[] = {"Border Style", "Top-Right Corner", "Top-Left Corner", "Bottom-Right Corner",
                                         "Bottom-Left Corner", "Background Style", "Corner Radius"};
    // These keys continue after the colours, so 9 is the first title and 12 gives "Bottom-Right
    // Corner". The limits must change along with the list.
    return key >= 9 && key <= 15 ? QString::fromLatin1(titles[key - 9]) : QString();
}

QString ZVViewManager::titleForScope(int32_t scope)
{
    static const char* const titles[] = {"Default", "Label", "Button", "LED", "Slider", "Multi-Button", "Knob",
                                         "Menu Button", "Menu", "Meter", "Number Box", "Gate Row", "Slider Row",
                                         "Matrix Row", "Step Label Row", "Timing Row", "Background", "Bg Block",
                                         "Cloud", "Envelope", "Fader Pad", "", "XY Pad", "Tabs Button", "Waveform"};
    // The scope number is the position in the list, so 22 gives "XY Pad". A new title belongs at
    // the end, with the limit raised.
    return scope >= 0 && scope <= 24 ? QString::fromLatin1(titles[scope]) : QString();
}

QString ZVViewManager::titleForArea(int32_t area)
{
    static const char* const titles[] = {"All", "Body", "Header"};
    return area >= 0 && area <= 2 ? QString::fromLatin1(titles[area]) : QString();
}

// A null menu removes the key, so no empty pointer is stored and a null from the getters means
// there is no such menu.
void ZVViewManager::storeMenu(std::shared_ptr<ZVMenu> menu, const QString& key)
{
    if (menu)
        menusByKey_[key] = std::move(menu);
    else
        menusByKey_.erase(key);
}

// The raw pointer doesn't keep the menu alive. Once storeMenu replaces or removes the key it may
// dangle, so use getMenuShared to hold on to a menu.
ZVMenu* ZVViewManager::getMenu(const QString& key) const
{
    auto it = menusByKey_.find(key);
    return it != menusByKey_.end() ? it->second.get() : nullptr;
}

std::shared_ptr<ZVMenu> ZVViewManager::getMenuShared(const QString& key) const
{
    auto it = menusByKey_.find(key);
    return it != menusByKey_.end() ? it->second : nullptr;
}

// The factor is log2(10) / 20, which makes this the same as 10 to the power of decibels / 20 with
// a base of 2. 0 dB gives 1, and -20 dB gives about 0.1.
double ZVViewManager::dbToAmp(double decibels) { return std::pow(2.0, decibels * 0.16609640474436813); }

void ZVViewManager::initMeterTable()
{
    meterTable_.assign(kMeterTableSize, 0.0f);
    // The lowest level is negative, so this step is too: entry 0 stands for 0 dB and the last for
    // the lowest level. scaleFactor_ is the inverse and turns decibels back into an index.
    decibelResolution_ = kMinDecibels / static_cast<float>(kMeterTableSize - 1);
    scaleFactor_ = static_cast<float>(kMeterTableSize - 1) / kMinDecibels;
    const double minAmp = dbToAmp(kMinDecibels);
    for (int i = 0; i < kMeterTableSize; ++i) {
        const float d = static_cast<float>(i) * decibelResolution_;
        // The amplitude is rescaled so that the table runs from 1 down to 0, and the square root
        // lifts the quiet part. At -20 dB, about 0.1 becomes about 0.32.
        const double amp = dbToAmp(d);
        // The last step may land a rounding below -80 dB: its entry is 0, not the root of a negative.
        meterTable_[i] = static_cast<float>(std::sqrt(std::max(0.0, (amp - minAmp) / (1.0 - minAmp))));
    }
}

float ZVViewManager::meterValueAt(float decibels) const
{
    if (!(decibels >= kMinDecibels)) return 0.0f;  // below the table, or NaN
    if (decibels >= 0.0f) return 1.0f;
    // Both factors are negative, so the index is not. The cast drops the fraction and thus picks
    // the louder neighbour; the checks above must come first, since converting NaN to int is
    // undefined.
    int index = static_cast<int>(decibels * scaleFactor_);
    // Rounding in the product must not lead past the end of the table.
    if (index >= kMeterTableSize) index = kMeterTableSize - 1;
    return meterTable_[index];
}

const QImage* ZVViewManager::getImage(int32_t imageId) const { return images_.image(imageId); }

// Takes the screen's pixel ratio as well; ZVView::kitImage uses this form so that the picture
// matches the view's screen.
const QImage* ZVViewManager::getImage(int32_t imageId, double ratio) const { return images_.image(imageId, ratio); }

} // namespace ostrel_views
