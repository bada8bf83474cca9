/*
 * Builds the font table by resolving named choices against the families present.
 * zvBuildFontLibrary walks its rows; for each, zvChooseFont asks zvFaceForFontName for the family
 * behind a name and hands the first one present to zvMakeFont, while zvFontRowColor turns the
 * row's colour text into a colour. The installed families are read separately by
 * zvInstalledFontFamilies, so a caller can build the table for any set of families.
 */
#include "views/ZVFontLibrary.h"

#include "views/ZVColor.h"

#include <QFontDatabase>

namespace ostrel_views {

// The order of the tests matters, as the first match wins. HelveticaNeue-CondensedBold also starts
// with HelveticaNeue, but the Condensed test comes earlier and gives it DejaVu Sans Condensed in
// bold. Names that match no test end at DejaVu Sans.
ZVFontFace zvFaceForFontName(const QString& name)
{
    // The narrow face first: "ArialNarrow" has a true narrow cut in Liberation.
    if (name == QLatin1String("ArialNarrow")) return {QStringLiteral("Liberation Sans Narrow"), QFont::Normal, false};
    if (name.contains(QLatin1String("Condensed"))) {
        const bool bold = name.contains(QLatin1String("Bold"));
        const bool medium = name.contains(QLatin1String("Medium"));
        return {QStringLiteral("DejaVu Sans Condensed"), bold ? QFont::Bold : (medium ? QFont::Medium : QFont::Normal),
                false};
    }
    if (name == QLatin1String("Times") || name == QLatin1String("Copperplate"))
        return {QStringLiteral("Liberation Serif"), QFont::Normal, false};
    if (name.startsWith(QLatin1String("HelveticaNeue"))) {
        ZVFontFace face{QStringLiteral("Liberation Sans"), QFont::Normal, false};
        if (name.endsWith(QLatin1String("-Medium"))) face.weight = QFont::Medium;
        if (name.endsWith(QLatin1String("-Bold"))) face.weight = QFont::Bold;
        if (name.endsWith(QLatin1String("-Italic"))) face.italic = true;
        return face;
    }
    // ArialRoundedMTBold lands here and gets the bold weight from its name; Geneva and
    // LucidaGrande share the same family at normal weight.
    return {QStringLiteral("DejaVu Sans"), name.contains(QLatin1String("Bold")) ? QFont::Bold : QFont::Normal, false};
}

QFont zvMakeFont(const ZVFontFace& face, int pixelSize)
{
    QFont font(face.family);
    // Pixels rather than points keep the size independent of the screen's DPI.
    font.setPixelSize(pixelSize);
    font.setWeight(face.weight);
    font.setItalic(face.italic);
    // No silent substitution by style hints: the face is the one chosen above.
    font.setStyleHint(QFont::AnyStyle, QFont::PreferMatch);
    return font;
}

// choices must hold at least one entry, because the fallback calls back() on it, which is
// undefined for an empty vector.
QFont zvChooseFont(const std::vector<ZVFontChoice>& choices, const QSet<QString>& presentFamilies, bool* firstPresent)
{
    // Cleared first, so the fallback at the end also reports false, even for a one-entry list.
    if (firstPresent) *firstPresent = false;
    for (size_t i = 0; i < choices.size(); ++i) {
        const ZVFontFace face = zvFaceForFontName(choices[i].name);
        if (presentFamilies.contains(face.family)) {
            if (firstPresent) *firstPresent = (i == 0);
            // The size goes with the name chosen: ZTransportFont is 14 pixels in Liberation Sans
            // but 12 when the list falls to Geneva.
            return zvMakeFont(face, choices[i].size);
        }
    }
    const ZVFontChoice& last = choices.back();
    return zvMakeFont(zvFaceForFontName(last.name), last.size);
}

namespace {

struct ZVFontRow {
    const char* key;
    std::vector<ZVFontChoice> choices;
    // A colour: "black", "white", "grey:<brightness>" or a colour key of the library.
    const char* color;
};

// The text after the five characters of "grey:" is parsed as the brightness, so grey:0.85 gives
// zvGray(0.85). Anything unrecognised goes to the callback as a colour key, so a misspelt word
// reaches the library rather than failing here.
QColor zvFontRowColor(const char* spec, const std::function<QColor(const QString&)>& color)
{
    const QString s = QString::fromLatin1(spec);
    if (s == QLatin1String("black")) return QColor(0, 0, 0);
    if (s == QLatin1String("white")) return QColor(255, 255, 255);
    if (s.startsWith(QLatin1String("grey:"))) return zvGray(s.mid(5).toDouble());
    return color(s);
}

} // namespace

std::vector<std::pair<QString, ZVFontAttrs>> zvBuildFontLibrary(const QSet<QString>& presentFamilies,
                                                                const std::function<QColor(const QString&)>& color,
                                                                const std::function<void(const char*)>& debug)
{
    using C = ZVFontChoice;
    const QString A = QStringLiteral("ArialNarrow"), G = QStringLiteral("Geneva"), L = QStringLiteral("LucidaGrande");
    const QString HB = QStringLiteral("HelveticaNeue-Bold"), AR = QStringLiteral("ArialRoundedMTBold");
    const std::vector<ZVFontRow> rows = {
        {"ZStandardFont", {C{A, 12}, C{QStringLiteral("HelveticaNeue-Medium"), 12}}, "black"},
        {"ZVMedFont", {C{QStringLiteral("Futura-Medium"), 10}, C{G, 10}}, "grey:0.85"},
        {"ZStandardWhiteFont", {C{A, 12}, C{G, 12}}, "grey:0.8"},
        {"ZGroupTitleFont", {C{HB, 12}, C{G, 12}}, "black"},
        {"ZTransportFont", {C{HB, 14}, C{G, 12}}, "black"},
        {"ZGroupWhiteTitleFont", {C{HB, 11}, C{G, 12}}, "white"},
        {"ZHud1Font", {C{AR, 14}, C{G, 14}}, "white"},
        {"ZHud2Font", {C{AR, 14}, C{G, 14}}, "white"},
        {"ZSmallLabelFont", {C{L, 10}, C{A, 11}, C{G, 10}}, "black"},
        {"ZTinyLabelFont", {C{L, 8}, C{G, 8}}, "black"},
        {"ZTinyWhiteLabelFont", {C{L, 8}, C{G, 8}}, "white"},
        {"ZSmallWhiteLabelFont", {C{G, 10}}, "white"},
        {"ZSliderRowTitleFont", {C{QStringLiteral("HelveticaNeue-CondensedBold"), 12}, C{G, 12}}, "grey:0.85"},
        {"ZSliderRowValueFont", {C{A, 12}, C{G, 12}}, "white"},
        {"ZSliderRowSmallFont", {C{A, 10}, C{G, 10}}, "white"},
        {"ZVDragRectBigFont", {C{QStringLiteral("HelveticaNeue"), 32}, C{G, 32}}, "white"},
        {"ZVDragRectSmallFont", {C{HB, 10}, C{G, 10}}, "white"},
        {"SuperExt", {C{G, 9}}, "black"},
        {"SuperExt2", {C{G, 11}}, "black"},
        {"NarrowFont1", {C{QStringLiteral("Futura-CondensedMedium"), 11}, C{G, 9}}, "grey:0.85"},
        {"NarrowFont2", {C{A, 11}, C{G, 9}}, "grey:0.85"},
        {"SuperWhite", {C{G, 9}}, "white"},
        {"SuperGray8", {C{G, 9}}, "Gray8Clr"},
        {"GroupName", {C{G, 11}}, "white"},
        {"Placeholder", {C{QStringLiteral("Copperplate"), 24}, C{G, 24}}, "Gray6Clr"},
        {"CopperLabel", {C{QStringLiteral("Copperplate"), 12}, C{G, 12}}, "Gray6Clr"},
        {"ChordName", {C{QStringLiteral("Times"), 20}, C{G, 20}}, "Gray6Clr"},
        {"DisabledMenuItem", {C{QStringLiteral("HelveticaNeue-Italic"), 10}}, "Gray5Clr"},
    };
    // A vector of pairs keeps the table's order, which a map keyed by name would lose.
    std::vector<std::pair<QString, ZVFontAttrs>> out;
    out.reserve(rows.size());
    for (const ZVFontRow& row : rows) {
        bool first = false;
        ZVFontAttrs attrs{zvChooseFont(row.choices, presentFamilies, &first), zvFontRowColor(row.color, color)};
        // debug may be empty; color must be callable, since rows such as SuperGray8 ask it for
        // their colour.
        if (debug && QLatin1String(row.key) == QLatin1String("NarrowFont2"))
            debug(first ? "ZVViewManager setup fonts, found futura condensed"
                        : "ZVViewManager setup fonts, DID NOT found futura condensed");
        out.emplace_back(QString::fromLatin1(row.key), std::move(attrs));
    }
    return out;
}

QSet<QString> zvInstalledFontFamilies()
{
    const QStringList families = QFontDatabase::families();
    // The font database needs the QGuiApplication to exist already.
    return QSet<QString>(families.begin(), families.end());
}

} // namespace ostrel_views
