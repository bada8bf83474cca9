// ZVViewManager: the one object that owns what the views of the kit share: colours and fonts by
// key, the style editor's titles, the gutter colour series, the default style table, the shared
// menu models by key, the images drawn at start-up, the port icons and vector icons, the decibel
// meter table and the interface's log level. Created on first use, loaded at once, kept for the
// rest of the run. Main thread only, creation excepted.
#pragma once

#include "views/ZVImageTable.h"
#include "views/ZVStyleTable.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace ostrel_views {

class ZVMenu;  // the menu model, defined with the menus
class ZVView;

// A text attribute set: a font and a foreground colour. The manager's entries are shared by every
// view that uses the key; drawing never changes them (a drawing call takes a colour of its own).
struct ZVFontAttrs {
    QFont font;
    QColor color;
};

class ZVViewManager {
public:
    // The manager, created and loaded once, thread-safely, on the first call.
    static ZVViewManager& instance();

    ZVViewManager(const ZVViewManager&) = delete;
    ZVViewManager& operator=(const ZVViewManager&) = delete;

    // Colour by key; a key without a colour is pure red, so the gap shows on screen.
    QColor getColor(const QString& key) const;
    bool hasColor(const QString& key) const { return colorsByKey_.count(key) != 0; }
    // Font attributes by key; a key without an entry answers "ZStandardFont". The reference stays
    // valid for the run.
    const ZVFontAttrs& getFontAttrs(const QString& key) const;
    bool hasFontAttrs(const QString& key) const { return fontAttrsByKey_.count(key) != 0; }

    // The default style table (root of every chain).
    const ZVStyleTablePtr& styleTable() const;

    const std::vector<QColor>& quartalGutterColors() const { return quartalGutterColors_; }
    const std::vector<QColor>& tripletGutterColors() const { return tripletGutterColors_; }

    // Titles of the style editor; an empty string for a number outside the tables.
    static QString titleForColorKey(int32_t key);
    static QString titleForEnumKey(int32_t key);
    static QString titleForScope(int32_t scope);
    static QString titleForArea(int32_t area);

    // The shared menu models. A menu added under a key replaces the one there and learns its key
    // (the call needs ZVMenu's definition, hence the template: it is compiled where the menu
    // is). getMenu answers none for a key without a menu.
    template <class Menu = ZVMenu>
    void addMenu(std::shared_ptr<Menu> menu, const QString& key)
    {
        if (menu) menu->setMenuKey(key);
        storeMenu(std::move(menu), key);
    }
    ZVMenu* getMenu(const QString& key) const;
    std::shared_ptr<ZVMenu> getMenuShared(const QString& key) const;

    // Log level of the interface, read once from the "LogLevel" preference: 0 → 5, 1 → 3, other → 2.
    int32_t logLevel() const { return logLevel_; }
    // Below level 3: four blanks, the text and a line feed on standard output.
    void debug(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // Decibel meter table: 400 entries from -80 dB.
    static double dbToAmp(double decibels);
    // 0 below -80 dB or for NaN, 1 at 0 dB and above, else the table's entry.
    float meterValueAt(float decibels) const;
    const float* meterTable() const { return meterTable_.data(); }
    static constexpr int kMeterTableSize = 400;
    static constexpr float kMinDecibels = -80.0f;

    // Images by id (0 to 183): nullptr for an id outside the table or a slot that could not be
    // made, with an error line.
    const QImage* getImage(int32_t imageId) const;
    // The same drawn for a device pixel ratio (a view asks at its own devicePixelRatioF()).
    const QImage* getImage(int32_t imageId, double ratio) const;
    const ZVImageTable& images() const { return images_; }

    // Port colour by the model's port type (0 control, 1 MIDI, 2 audio, 4 clock, 6); white for
    // any other type.
    static QColor colorForPortType(int32_t portType);
    // Draws the four 13 × 13 port icons; the application calls it once its menus exist.
    void makePortIcons();
    // The port icon of a port type (0, 1, 2, 4) once makePortIcons ran; nullptr otherwise. With
    // a ratio: the icon drawn for that device pixel ratio (13 × 13 logical pixels), made on first
    // request and kept.
    const QImage* iconForCableType(int32_t portType) const;
    const QImage* iconForCableType(int32_t portType, double ratio) const;

    // Draws a vector icon with its origin at the point, in the painter's y-up coordinates. The
    // colour (none: "Gray1Clr") becomes the painter's colour even for types that draw nothing
    // (0, 1, 5, 8, 11, 12, above 24). The view is carried for the drawers, not used.
    void drawIcon(QPainter& painter, int32_t iconType, QPointF at, const ZVView* view = nullptr,
                  const QColor& color = QColor()) const;

    // The icon drawers, each in the painter's current colour unless said otherwise.
    void drawRightArrowIcon(QPainter& p, QPointF at) const;
    void drawDownArrowIcon(QPainter& p, QPointF at) const;
    void drawMoveVertIcon(QPainter& p, QPointF at) const;
    void drawPlayIcon(QPainter& p, QPointF at) const;
    void drawSmallPlayIcon(QPainter& p, QPointF at) const;
    void drawStopIcon(QPainter& p, QPointF at) const;
    void drawRecordIcon(QPainter& p, QPointF at) const;
    void drawRedRecordIcon(QPainter& p, QPointF at) const;
    void drawResetIcon(QPainter& p, QPointF at) const;
    void drawWhiteCloseIcon(QPainter& p, QPointF at) const;
    void drawSmallXIcon(QPainter& p, QPointF at) const;
    void drawGearIcon(QPainter& p, QPointF at) const;
    void drawGearMenuIcon(QPainter& p, QPointF at) const;
    void drawStdMenuIcon(QPainter& p, QPointF at) const;
    void drawDiamondIcon(QPainter& p, QPointF at) const;
    void drawEditIcon(QPainter& p, QPointF at) const;
    void drawPowerOnIcon(QPainter& p, QPointF at) const;
    void drawPowerOffIcon(QPainter& p, QPointF at) const;
    void drawPowerIcon(QPainter& p, QPointF at, const QColor& color) const;

    // How many kept outlines exist (they are built on an icon's first drawing).
    int keptOutlineCount() const;

private:
    ZVViewManager();
    ~ZVViewManager();

    void loadLibrary();
    void loadColors();
    void buildGutterColors();
    void buildStyleTable();
    void loadFonts();
    void initMeterTable();
    void storeMenu(std::shared_ptr<ZVMenu> menu, const QString& key);
    void putColor(const QString& key, const QColor& color);

    std::map<QString, ZVFontAttrs> fontAttrsByKey_;
    std::map<QString, QColor> colorsByKey_;
    std::map<QString, std::shared_ptr<ZVMenu>> menusByKey_;
    std::vector<QColor> quartalGutterColors_;
    std::vector<QColor> tripletGutterColors_;
    ZVImageTable images_;
    std::optional<QImage> controlPortImage_, audioPortImage_, midiPortImage_, clockPortImage_;
    // Port icons for ratios other than 1, by ratio (hundredths) and port type.
    mutable std::map<std::pair<int32_t, int32_t>, QImage> scaledPortIcons_;
    // Kept outlines, relative to the icon's origin, built on first drawing (main thread only).
    mutable std::optional<QPainterPath> rightArrowPath_, downArrowPath_, diamondPath_, smallPlayIconPath_,
        closeIconPath_, smallXIconPath_, gearIconPath_, gearDownArrowPath_, stdMenuUpArrowPath_,
        stdMenuDownArrowPath_;
    ZVStyleTablePtr styleTable_;
    int32_t logLevel_ = 3;
    std::vector<float> meterTable_;
    float decibelResolution_ = 0.0f;
    float scaleFactor_ = 0.0f;
};

} // namespace ostrel_views
