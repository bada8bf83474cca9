/*
 * Checks the path from a font name to a usable font: a name maps to a face with weight and slant,
 * a list of names yields the first whose family is present, and the keyed library falls back in
 * the same way. The builder is handed the families, the colour lookup and the sink for debug
 * lines, so a test can take a face away without touching the machine. The last test looks at the
 * fonts really installed and fails where those families are absent.
 */
#include "views/ZVFontLibrary.h"

#include "views/ZVViewManager.h"

#include <gtest/gtest.h>

#include <QFontInfo>

namespace ostrel_views {
namespace {

TEST(ZVFontLibrary, NamesMapToDebianFaces)
{
    struct Case {
        const char* name;
        const char* family;
        QFont::Weight weight;
        bool italic;
    };
    // The weight belongs to the mapping and cannot be read off the name: "Futura-Medium" gives
    // Normal, while "Futura-CondensedMedium" gives Medium.
    const Case cases[] = {
        {"ArialNarrow", "Liberation Sans Narrow", QFont::Normal, false},
        {"HelveticaNeue-CondensedBold", "DejaVu Sans Condensed", QFont::Bold, false},
        {"Futura-CondensedMedium", "DejaVu Sans Condensed", QFont::Medium, false},
        {"Times", "Liberation Serif", QFont::Normal, false},
        {"Copperplate", "Liberation Serif", QFont::Normal, false},
        {"HelveticaNeue", "Liberation Sans", QFont::Normal, false},
        {"HelveticaNeue-Medium", "Liberation Sans", QFont::Medium, false},
        {"HelveticaNeue-Bold", "Liberation Sans", QFont::Bold, false},
        {"HelveticaNeue-Italic", "Liberation Sans", QFont::Normal, true},
        {"Geneva", "DejaVu Sans", QFont::Normal, false},
        {"LucidaGrande", "DejaVu Sans", QFont::Normal, false},
        {"Futura-Medium", "DejaVu Sans", QFont::Normal, false},
        {"ArialRoundedMTBold", "DejaVu Sans", QFont::Bold, false},
    };
    for (const Case& c : cases) {
        const ZVFontFace face = zvFaceForFontName(QString::fromLatin1(c.name));
        EXPECT_EQ(face.family, QString::fromLatin1(c.family)) << c.name;
        EXPECT_EQ(face.weight, c.weight) << c.name;
        EXPECT_EQ(face.italic, c.italic) << c.name;
    }
}

TEST(ZVFontLibrary, FallsBackToTheNextNameWithItsOwnSize)
{
    const std::vector<ZVFontChoice> transport = {{"HelveticaNeue-Bold", 14}, {"Geneva", 12}};
    bool first = false;
    QFont f = zvChooseFont(transport, {"Liberation Sans", "DejaVu Sans"}, &first);
    EXPECT_TRUE(first);
    EXPECT_EQ(f.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(f.pixelSize(), 14);
    EXPECT_EQ(f.weight(), QFont::Bold);
    // Without Liberation Sans the bold entry cannot be met, and "Geneva" maps to DejaVu Sans. Size
    // and weight come from the chosen entry: 12 and Normal, not the 14 and Bold of the first.
    f = zvChooseFont(transport, {"DejaVu Sans"}, &first);
    EXPECT_FALSE(first);
    EXPECT_EQ(f.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(f.pixelSize(), 12);
    EXPECT_EQ(f.weight(), QFont::Normal);
}

TEST(ZVFontLibrary, LibraryWithoutTheNarrowFace)
{
    std::vector<std::string> debug;
    const auto colour = [](const QString& key) { return ZVViewManager::instance().getColor(key); };
    const auto lines = [&debug](const char* line) { debug.emplace_back(line); };
    const QSet<QString> withoutNarrow = {"Liberation Sans", "Liberation Serif", "DejaVu Sans", "DejaVu Sans Condensed"};
    const auto lib = zvBuildFontLibrary(withoutNarrow, colour, lines);
    // Stops the test on a wrong size, since front() and back() need a library that is not empty.
    ASSERT_EQ(lib.size(), 28u);
    EXPECT_EQ(lib.front().first, QStringLiteral("ZStandardFont"));
    EXPECT_EQ(lib.back().first, QStringLiteral("DisabledMenuItem"));
    // The library is an ordered sequence; the map gives lookup by key. For an absent key
    // operator[] makes a default entry, so the gap shows as a failed comparison.
    std::map<QString, ZVFontAttrs> byKey(lib.begin(), lib.end());
    // "ArialNarrow" 12 missing: the standard font takes its second name.
    EXPECT_EQ(byKey["ZStandardFont"].font.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(byKey["ZStandardFont"].font.weight(), QFont::Medium);
    EXPECT_EQ(byKey["ZStandardFont"].color, QColor(0, 0, 0));
    // ... and "NarrowFont2" its Geneva 9.
    EXPECT_EQ(byKey["NarrowFont2"].font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(byKey["NarrowFont2"].font.pixelSize(), 9);
    EXPECT_EQ(byKey["ZSmallLabelFont"].font.pixelSize(), 10);  // its first name is present
    EXPECT_EQ(byKey["Placeholder"].color, ZVViewManager::instance().getColor("Gray6Clr"));
    EXPECT_EQ(debug, std::vector<std::string>{"ZVViewManager setup fonts, DID NOT found futura condensed"});

    debug.clear();
    QSet<QString> all = withoutNarrow;
    // This one family changes both fonts and the debug line. "DejaVu Sans Condensed" is present in
    // both runs, so the line follows the narrow face despite its wording.
    all.insert("Liberation Sans Narrow");
    const auto full = zvBuildFontLibrary(all, colour, lines);
    std::map<QString, ZVFontAttrs> fullByKey(full.begin(), full.end());
    EXPECT_EQ(fullByKey["ZStandardFont"].font.family(), QStringLiteral("Liberation Sans Narrow"));
    EXPECT_EQ(fullByKey["NarrowFont2"].font.pixelSize(), 11);
    EXPECT_EQ(debug, std::vector<std::string>{"ZVViewManager setup fonts, found futura condensed"});
}

TEST(ZVFontLibrary, TheMachinesFontsAreTheDebianFaces)
{
    const QSet<QString> installed = zvInstalledFontFamilies();
    for (const char* family : {"Liberation Sans", "Liberation Sans Narrow", "Liberation Serif", "DejaVu Sans"})
        EXPECT_TRUE(installed.contains(QString::fromLatin1(family))) << family;
    const ZVFontAttrs& standard = ZVViewManager::instance().getFontAttrs("ZStandardFont");
    // QFontInfo reports the font the system really matched, whereas QFont::family() would repeat
    // the requested name and hide a substitution.
    EXPECT_EQ(QFontInfo(standard.font).family(), QStringLiteral("Liberation Sans Narrow"));
    EXPECT_EQ(QFontInfo(standard.font).pixelSize(), 12);
}

} // namespace
} // namespace ostrel_views
