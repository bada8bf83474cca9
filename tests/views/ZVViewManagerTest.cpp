/*
 * Checks what the view manager hands out: colours, font attributes, titles, gutter bands, the
 * default style table, the meter curve and menus. The tests share the one object that instance()
 * returns and call only lookups on it, so none of them prepares anything for another. Many cases
 * fix the answer for a key that does not exist, because callers see that answer instead of an
 * error.
 */
#include "views/ZVViewManager.h"

#include "views/ZVColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace ostrel_views {
namespace {

TEST(ZVViewManager, InstanceIsOneLoadedObject)
{
    // Each thread writes only its own slot, and the slots are read after every join, so the array
    // needs no lock. The threads may be the first callers of instance(), which therefore has to
    // build the object once and give all four the same address.
    ZVViewManager* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&seen, i] { seen[i] = &ZVViewManager::instance(); });
    for (auto& t : threads) t.join();
    for (ZVViewManager* m : seen) EXPECT_EQ(m, &ZVViewManager::instance());
    EXPECT_TRUE(ZVViewManager::instance().hasColor("Gray5Clr"));
    EXPECT_EQ(ZVViewManager::instance().images().loadedCount(), ZVImageTable::kImageCount);
}

TEST(ZVViewManager, ColoursByKey)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    // A key that was never stored, for example a menu key, shows as red.
    EXPECT_EQ(mgr.getColor("ClockDiv"), QColor(255, 0, 0));
    // These keys are aliases: changing the grey behind one must change the text colour with it.
    EXPECT_EQ(mgr.getColor("DarkTextColor"), mgr.getColor("Gray1Clr"));
    EXPECT_EQ(mgr.getColor("LightTextColor"), mgr.getColor("Gray6Clr"));
    EXPECT_NEAR(mgr.getColor("z3MnDet1").valueF(), 0.4, 1e-3);
    EXPECT_NEAR(mgr.getColor("z3MnDet2").valueF(), 0.28, 1e-3);
    EXPECT_NEAR(mgr.getColor("Gray5Clr").valueF(), 0.6, 1e-3);
    const QColor sel = mgr.getColor("SelClr");
    EXPECT_NEAR(sel.hsvHueF(), 45.0 / 360.0, 1e-3);
    EXPECT_NEAR(sel.hsvSaturationF(), 1.0, 1e-3);
    const QColor resize = mgr.getColor("CadmoResizeBlueClr");
    EXPECT_NEAR(resize.alphaF(), 0.5, 1e-2);
    EXPECT_NEAR(resize.hsvHueF(), 221.0 / 360.0, 1e-3);
    // The three navigator colours and the other late rows exist.
    for (const char* key : {"z4NavBg", "z4NavBg2", "z4NavBg3", "z3PresetFg", "SeqBrownClr", "VeryLightTextColor"})
        EXPECT_TRUE(mgr.hasColor(key)) << key;
}

TEST(ZVViewManager, HueWrapsAndGreysIgnoreIt)
{
    // A hue counts whole turns, and only the fraction matters: 1.25 becomes 0.25 and -0.25 becomes
    // 0.75. QColor itself takes hues from 0 to 1 only, so the wrap has to come before the colour
    // is made.
    EXPECT_NEAR(zvColorHsb(1.25, 1, 1).hsvHueF(), 0.25, 1e-3);
    EXPECT_NEAR(zvColorHsb(-0.25, 1, 1).hsvHueF(), 0.75, 1e-3);
    EXPECT_EQ(zvColorHsb(3.7, 0, 0.5), zvColorHsb(0, 0, 0.5));
    EXPECT_TRUE(zvColorHsbDeg(400, 0.5, 0.5).isValid());
}

TEST(ZVViewManager, UnknownFontKeyAnswersTheStandardFont)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    // The addresses are compared, so the fallback must be the stored entry itself and not a copy
    // with equal contents.
    EXPECT_EQ(&mgr.getFontAttrs("NoSuchFont"), &mgr.getFontAttrs("ZStandardFont"));
    for (const char* key : {"ZStandardFont", "SuperExt", "NarrowFont2", "ChordName", "DisabledMenuItem"})
        EXPECT_TRUE(mgr.hasFontAttrs(key)) << key;
    EXPECT_EQ(mgr.getFontAttrs("SuperExt").font.pixelSize(), 9);
    EXPECT_EQ(mgr.getFontAttrs("SuperWhite").color, QColor(255, 255, 255));
    EXPECT_EQ(mgr.getFontAttrs("SuperGray8").color, mgr.getColor("Gray8Clr"));
}

TEST(ZVViewManager, Titles)
{
    EXPECT_EQ(ZVViewManager::titleForColorKey(1), QStringLiteral("Primary"));
    EXPECT_EQ(ZVViewManager::titleForColorKey(8), QStringLiteral("Text"));
    // An empty title means that the key has none. QString compares null and empty as equal, so
    // this does not tell the two apart.
    EXPECT_EQ(ZVViewManager::titleForColorKey(9), QString());
    EXPECT_EQ(ZVViewManager::titleForEnumKey(10), QStringLiteral("Top-Right Corner"));
    EXPECT_EQ(ZVViewManager::titleForEnumKey(15), QStringLiteral("Corner Radius"));
    EXPECT_EQ(ZVViewManager::titleForEnumKey(8), QString());
    EXPECT_EQ(ZVViewManager::titleForScope(6), QStringLiteral("Knob"));
    EXPECT_EQ(ZVViewManager::titleForScope(24), QStringLiteral("Waveform"));
    // Scope 21 is a gap inside the numbering, since 24 still has a title; a lookup cannot rely on
    // a range check alone.
    EXPECT_EQ(ZVViewManager::titleForScope(21), QString());
    EXPECT_EQ(ZVViewManager::titleForScope(25), QString());
    EXPECT_EQ(ZVViewManager::titleForScope(-1), QString());
    EXPECT_EQ(ZVViewManager::titleForArea(2), QStringLiteral("Header"));
    EXPECT_EQ(ZVViewManager::titleForArea(3), QString());
}

TEST(ZVViewManager, GutterSeries)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    const auto& q = mgr.quartalGutterColors();
    const auto& t = mgr.tripletGutterColors();
    ASSERT_EQ(q.size(), 32u);
    ASSERT_EQ(t.size(), 62u);
    // Both series alternate dark and light, starting dark, in bands of four entries here and three
    // in the triplet series. Entry 31 lies in band 31 / 4 = 7, which is odd and so light. Triplet
    // entry 59 lies in band 19, light, and 60 and 61 in band 20, dark; that last band has only two
    // entries because 62 = 20 × 3 + 2.
    const QColor dark = q[0], light = q[4];
    EXPECT_NEAR(dark.valueF(), 0.29, 1e-2);
    EXPECT_NEAR(light.valueF(), 0.41, 1e-2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i], dark);
    EXPECT_EQ(q[31], light);
    EXPECT_EQ(t[2], dark);
    EXPECT_EQ(t[3], light);
    EXPECT_EQ(t[59], light);
    EXPECT_EQ(t[60], dark);
    EXPECT_EQ(t[61], dark);
}

TEST(ZVViewManager, DefaultStyleTable)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    const ZVStyleTablePtr& root = mgr.styleTable();
    ASSERT_TRUE(root);
    EXPECT_EQ(zvStyleColor(root->getAttribute(1, 0, 1)), mgr.getColor("SelClr"));
    EXPECT_EQ(zvStyleColor(root->getAttribute(5, 0, 2)), mgr.getColor("Gray0Clr"));
    EXPECT_EQ(zvStyleColor(root->getAttribute(8, 0, 1)), mgr.getColor("Gray9Clr"));
    EXPECT_EQ(zvStyleInt(root->getAttribute(15, 0, 2)), 5);
    EXPECT_EQ(zvStyleInt(root->getAttribute(9, 0, 1)), 1);
    EXPECT_EQ(zvStyleInt(root->getAttribute(14, 0, 1)), 1);
    // The area has no fallback like the scope's: attribute 14 is set for area 1, yet asking for
    // area 2 finds nothing.
    EXPECT_FALSE(root->getAttribute(14, 0, 2).has_value());
    EXPECT_FALSE(root->getAttribute(1, 0, 0).has_value());
    // Only scope 0 entries: a knob lookup reaches them through the scope fallback.
    EXPECT_EQ(zvStyleColor(root->getAttribute(1, 6, 1)), mgr.getColor("SelClr"));
    // The packed key holds the scope in its hundreds and thousands digits, so an entry for scope 6
    // would give 6 here and fail.
    for (const auto& [key, value] : root->attributes()) EXPECT_EQ((key / 100) % 100, 0) << key;
}

TEST(ZVViewManager, MeterTable)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    const float* table = mgr.meterTable();
    EXPECT_FLOAT_EQ(table[0], 1.0f);
    EXPECT_FLOAT_EQ(table[399], 0.0f);
    // Below -80 the answer is exactly 0 without the table, while -80 itself still reads the last
    // entry. At the other end -0.1 gives trunc(0.49875) = 0, the first entry.
    EXPECT_EQ(mgr.meterValueAt(-80.5f), 0.0f);
    EXPECT_EQ(mgr.meterValueAt(-80.0f), table[399]);
    EXPECT_EQ(mgr.meterValueAt(-0.1f), table[0]);
    EXPECT_EQ(mgr.meterValueAt(0.0f), 1.0f);
    EXPECT_EQ(mgr.meterValueAt(6.0f), 1.0f);
    // NaN fails every ordered comparison, so it can slip past range checks, and converting it to
    // an integer index is undefined. It has to be answered before the index is computed.
    EXPECT_EQ(mgr.meterValueAt(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(mgr.meterValueAt(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(mgr.meterValueAt(std::numeric_limits<float>::infinity()), 1.0f);
    // -6 dB: entry trunc(-6 × 399 / -80) = 29; half the amplitude, a little above 0.7 on the curve.
    const float minus6 = mgr.meterValueAt(-6.0f);
    EXPECT_EQ(minus6, table[29]);
    const double amp = ZVViewManager::dbToAmp(29 * (-80.0 / 399.0));
    // Entry 29 stands for about -5.81 dB, an amplitude of about 0.512, which gives about 0.716.
    // The 1e-4 is the amplitude at -80 dB; taking it off and rescaling makes the curve run from
    // exactly 0 to 1 before the square root.
    EXPECT_NEAR(minus6, std::sqrt((amp - 1e-4) / (1 - 1e-4)), 1e-5);
    EXPECT_NEAR(ZVViewManager::dbToAmp(-20), 0.1, 1e-9);
    for (int i = 1; i < ZVViewManager::kMeterTableSize; ++i) EXPECT_LE(table[i], table[i - 1]) << i;
}

TEST(ZVViewManager, MenuKeyWithoutMenuAnswersNone)
{
    // Unlike colours and fonts, a menu has no substitute, so callers must check for null.
    EXPECT_EQ(ZVViewManager::instance().getMenu("NoSuchMenu"), nullptr);
    EXPECT_EQ(ZVViewManager::instance().getMenuShared("NoSuchMenu"), nullptr);
}

} // namespace
} // namespace ostrel_views
