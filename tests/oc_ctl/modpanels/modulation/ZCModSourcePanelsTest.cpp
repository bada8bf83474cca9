// The LFO, dual LFO, envelope and parameter modulator panels on the application's real start-up:
// each panel made through the panel-class table for a real module, its widgets by tag against a
// hand-written dump of their tables, widgets and modules meeting both ways, the scope fed by the
// running LFO, the period quantization following a unit the module reports, the envelope's knob
// ranges, the target sections following their targets, and the pictures of the bodies.
#include "oc_ctl/modpanels/UtilityPanelFixture.h"

#include "base/Event.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/modpanels/modulation/ZCEnvelopeCtlr.h"
#include "oc_ctl/modpanels/modulation/ZCLfoCtlrs.h"
#include "oc_ctl/modpanels/modulation/ZCParamModCtlr.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVEnvelope.h"
#include "views/displays/ZVWaveform.h"
#include "views/menu/ZVMenuPopper.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCDualLfoCtlr;
using ostrel_oc_ctl::ZCEnvelopeCtlr;
using ostrel_oc_ctl::ZCLfoCtlr;
using ostrel_oc_ctl::ZCModuleCtlr;
using ostrel_oc_ctl::ZCParamModCtlr;
using ostrel_views::ZVView;

struct ModPanelRef {
    const char* ref;
    const char* ctlrClass;
    int32_t readyParam;
};

constexpr ModPanelRef kDualLfo{"Ostl_DualLfo", "ZCDualLfoCtlr", 124};
constexpr ModPanelRef kLfo{"Ostl_Lfo", "ZCLfoCtlr", 124};
constexpr ModPanelRef kEnvelope{"Ostl_Envelope", "ZCEnvelopeCtlr", 266};
constexpr ModPanelRef kParamMod{"Ostl_ParamMod", "ZCParamModCtlr", 120};
constexpr ModPanelRef kModPanels[] = {kDualLfo, kLfo, kEnvelope, kParamMod};

std::string modNum(float v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

class ModSourcePanelsTest : public UtilityPanelFixture {
protected:
    template <class P = ZCModuleCtlr> P* add(const ModPanelRef& p) { return addPanel<P>(p.ref, p.readyParam); }
    static std::string bound(ZCModuleCtlr* p, int32_t tag)
    {
        auto* b = dynamic_cast<ostrel_model::ParamBinding*>(p->bindingForTag(tag));
        if (!b) return "p-";
        return "p" + std::to_string(b->getParamId()) + "[" + std::to_string(b->getIndex()) + "]";
    }
    // One line per tagged body widget, in tag order: kind, binding and what the table sets.
    static std::vector<std::string> dump(ZCModuleCtlr* p, const std::string& cls)
    {
        std::map<int32_t, ZVView*> byTag;
        for (ZVView* v : p->bodyView()->findChildren<ZVView*>())
            if (v->tag() >= 2) byTag.emplace(v->tag(), v);
        if (p->detailView())
            for (ZVView* v : p->detailView()->findChildren<ZVView*>())
                if (v->tag() >= 2) byTag.emplace(v->tag(), v);
        std::vector<std::string> lines{cls + " settings \"" + p->moduleSettingsDirName().toStdString() + "\" " +
                                       (p->supportsModuleSettings() ? "own" : "none") + " next " +
                                       std::to_string(p->nextTagNum())};
        for (const auto& [tag, v] : byTag) {
            std::string line = cls + " " + std::to_string(tag) + " " + v->objectName().toStdString() + " ";
            if (auto* l = dynamic_cast<ostrel_views::ZVLabel*>(v)) {
                if (p->bindingForTag(tag))
                    line += "Label value j" + std::to_string(l->justification()) + " " + bound(p, tag);
                else
                    line += "Label \"" + l->label().toStdString() + "\" j" + std::to_string(l->justification());
            } else if (auto* b = dynamic_cast<ostrel_views::ZVNumberBox*>(v)) {
                line += "NumBox " + bound(p, tag) + " t" + std::to_string(b->mode()) + " " + modNum(b->minValue()) + " " +
                        modNum(b->maxValue());
                if (b->mode() == 2 && b->precision() != 2) line += " dec" + std::to_string(b->precision());
            } else if (auto* m = dynamic_cast<ostrel_views::ZVMultiButton*>(v)) {
                line += "Multi " + bound(p, tag) + " \"" + m->items().join(QLatin1Char('|')).toStdString() + "\"";
            } else if (auto* b = dynamic_cast<ostrel_views::ZVButton*>(v)) {
                line += "Button " + bound(p, tag) + " \"" + b->currentText().toStdString() + "\" m" +
                        std::to_string(b->mode());
            } else if (auto* m = dynamic_cast<ostrel_views::ZVMenuButton*>(v)) {
                line += "Menu " + bound(p, tag) + " " + std::to_string(m->numItems());
            } else if (auto* s = dynamic_cast<ostrel_views::ZVSlider*>(v)) {
                line += "Slider " + bound(p, tag) + " " + modNum(s->minValue()) + " " + modNum(s->maxValue()) + " m" +
                        std::to_string(s->mode());
            } else if (auto* k = dynamic_cast<ostrel_views::ZVKnob*>(v)) {
                line += "Knob " + bound(p, tag) + " " + modNum(k->minValue()) + " " + modNum(k->maxValue()) + " m" +
                        std::to_string(k->mode());
            } else if (dynamic_cast<ostrel_views::ZVEnvelope*>(v)) {
                line += "Envelope";
            } else {
                line += "View";
            }
            if (v->isHidden()) line += " hidden";
            if (p->detailView() && p->detailView()->isAncestorOf(v)) line += " detail";
            lines.push_back(line);
        }
        return lines;
    }
    template <class T> T* outlet(ZCModuleCtlr* p, const char* role)
    {
        if (T* w = p->bodyView()->findChild<T*>(QString::fromLatin1(role))) return w;
        return p->detailView() ? p->detailView()->findChild<T*>(QString::fromLatin1(role)) : nullptr;
    }
    void typeInto(ostrel_views::ZVNumberBox* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void chooseTag(ostrel_views::ZVMenuButton* menu, int32_t tag)
    {
        ostrel_views::ZVScopedMenuPopper popper(
            [tag](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, tag); });
        ostrel_views_test::click(menu, QPoint(10, 8));
    }
    void clickSegment(ostrel_views::ZVMultiButton* button, int segment, int segments)
    {
        const int sw = button->width() / segments;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(segment * sw + sw / 2, button->height() / 2));
    }
    static float shown(ZVView* v)
    {
        if (auto* b = dynamic_cast<ostrel_views::ZVNumberBox*>(v)) return b->floatValue();
        if (auto* b = dynamic_cast<ostrel_views::ZVMultiButton*>(v)) return float(b->intValue());
        if (auto* b = dynamic_cast<ostrel_views::ZVButton*>(v)) return float(b->intValue());
        if (auto* m = dynamic_cast<ostrel_views::ZVMenuButton*>(v)) return float(m->intValue());
        return -12345;
    }
    float valueOf(ZCModuleCtlr* p, uint32_t paramId, uint32_t index)
    {
        const ostrel_base::ParamValue v = moduleValue(p, paramId, index);
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    // Another controller sets the parameter as the module holds it (integer or float).
    void setFromOther(ZCModuleCtlr* p, int32_t readyParam, uint32_t paramId, uint32_t index, float value)
    {
        TestModulePanel* o = other(p, readyParam);
        if (moduleValue(p, paramId, index).isFloat())
            o->setFloatParam(value, paramId, index);
        else
            o->setIntParam(int32_t(value), paramId, index);
    }
};

std::vector<std::string> modGoldenLines()
{
    std::ifstream in(ostrel_test::sourcePath("tests/data/panels/modulation-panels.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

TEST_F(ModSourcePanelsTest, WidgetsByTagMatchTheTables)
{
    std::vector<std::string> made;
    for (const ModPanelRef& ref : kModPanels) {
        SCOPED_TRACE(ref.ref);
        ZCModuleCtlr* p = add(ref);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(addedByPanel[p].ctlrClass.toStdString(), ref.ctlrClass);
        pumpFor(10);
        for (const std::string& line : dump(p, ref.ctlrClass)) made.push_back(line);
    }
    if (const char* out = getenv("OSTREL_DUMP_PANELS")) {
        std::ofstream file(out);
        for (const std::string& line : made) file << line << "\n";
    }
    const std::vector<std::string> golden = modGoldenLines();
    ASSERT_FALSE(golden.empty()) << "tests/data/panels/modulation-panels.txt";
    const size_t n = std::max(made.size(), golden.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string a = i < made.size() ? made[i] : "(none)";
        const std::string b = i < golden.size() ? golden[i] : "(none)";
        if (a != b) {
            ADD_FAILURE() << "line " << i << "\n  made:   " << a << "\n  golden: " << b;
            break;
        }
    }
}

enum class ModAct { Type, Click, Choose, Segment };
struct ModRoundTrip {
    ModPanelRef panel;
    ModAct act;
    const char* widget;
    uint32_t paramId, index;
    const char* typed; // Type: the keys; Segment: the segment count
    float sent;        // the module's value after the act (Choose: the tag; Segment: the segment)
    float fromOther;   // set by another controller, then shown
};

TEST_F(ModSourcePanelsTest, WidgetsAndModulesMeet)
{
    const ModRoundTrip cases[] = {
        {kDualLfo, ModAct::Segment, "waveformBMultiBtn", 124, 1, "5", 3, 1},
        {kDualLfo, ModAct::Type, "frequencyANumBox", 127, 0, "2.5", 2.5f, 7.25f},
        {kDualLfo, ModAct::Choose, "hardSyncBMenu", 17, 1, nullptr, 4, 2},
        {kDualLfo, ModAct::Click, "muteBBtn", 58, 1, nullptr, 1, 0},
        {kDualLfo, ModAct::Segment, "scopeInputMBtn", 117, 0, "3", 0, 1},
        {kLfo, ModAct::Segment, "baseUnitAMultiBtn", 126, 0, "5", 1, 3},
        {kLfo, ModAct::Type, "levelANumBox", 112, 0, "0.5", 0.5f, 0.25f},
        {kLfo, ModAct::Type, "maxValueNumBox", 332, 0, "64", 64, 12},
        {kLfo, ModAct::Choose, "runModeMenu", 143, 0, nullptr, 1, 0},
        {kEnvelope, ModAct::Type, "attackNumBox", 266, 0, "0.125", 0.125f, 2},
        {kEnvelope, ModAct::Type, "sustainNumBox", 268, 0, "0.4", 0.4f, 0.75f},
        {kEnvelope, ModAct::Choose, "envModeMenu", 277, 0, nullptr, 1, 0},
        {kEnvelope, ModAct::Choose, "envTimeModeMenu", 276, 0, nullptr, 1, 0},
        {kParamMod, ModAct::Type, "maxValue2NBox", 64, 1, "0.75", 0.75f, 0.5f},
        {kParamMod, ModAct::Click, "autoScaleBtn2", 176, 1, nullptr, 0, 1},
        {kParamMod, ModAct::Segment, "dataRateMBtn", 65, 0, "3", 2, 1},
    };
    std::map<std::string, ZCModuleCtlr*> panels;
    for (const ModRoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.panel.ref) + " " + c.widget);
        ZCModuleCtlr*& p = panels[c.panel.ref];
        if (!p) p = add(c.panel);
        ASSERT_NE(p, nullptr);
        auto* view = outlet<ZVView>(p, c.widget);
        ASSERT_NE(view, nullptr);
        EXPECT_NE(valueOf(p, c.paramId, c.index), c.sent) << "the module starts elsewhere";
        switch (c.act) {
        case ModAct::Type: typeInto(static_cast<ostrel_views::ZVNumberBox*>(view), QString::fromLatin1(c.typed)); break;
        case ModAct::Click: ostrel_views_test::click(view, QPoint(8, 8)); break;
        case ModAct::Choose: chooseTag(static_cast<ostrel_views::ZVMenuButton*>(view), int32_t(c.sent)); break;
        case ModAct::Segment:
            clickSegment(static_cast<ostrel_views::ZVMultiButton*>(view), int(c.sent), std::atoi(c.typed));
            break;
        }
        EXPECT_TRUE(pumpUntil([&] { return valueOf(p, c.paramId, c.index) == c.sent; }))
            << valueOf(p, c.paramId, c.index) << logs.take();
        setFromOther(p, c.panel.readyParam, c.paramId, c.index, c.fromOther);
        EXPECT_TRUE(pumpUntil([&] { return shown(view) == c.fromOther; })) << shown(view) << logs.take();
    }
}

// The panels' own behaviours: a suite of their own, so neither suite runs long.
class ModSourceBehaviourTest : public ModSourcePanelsTest {};

// The period slider moves in whole units for sixteenths, beats and bars, continuously in Hertz
// and over the wide range; the unit is the one the module reports (a preset change, say), on
// each voice of its own.
TEST_F(ModSourceBehaviourTest, PeriodQuantizationFollowsTheReportedUnit)
{
    auto* dual = add<ZCDualLfoCtlr>(kDualLfo);
    auto* lfo = add<ZCLfoCtlr>(kLfo);
    ASSERT_TRUE(dual && lfo);
    struct ModUnitStep {
        int32_t unit;
        bool whole;
    };
    const ModUnitStep steps[] = {{2, true}, {4, false}, {1, true}, {0, false}, {3, true}, {4, false}};
    for (const ModUnitStep& s : steps) {
        SCOPED_TRACE(s.unit);
        setFromOther(lfo, kLfo.readyParam, 126, 0, float(s.unit));
        setFromOther(dual, kDualLfo.readyParam, 126, 1, float(s.unit));
        auto* lfoSlider = outlet<ostrel_views::ZVSlider>(lfo, "frequencyASlider");
        auto* dualB = outlet<ostrel_views::ZVSlider>(dual, "frequencyBSlider");
        EXPECT_TRUE(pumpUntil([&] {
            return outlet<ostrel_views::ZVMultiButton>(lfo, "baseUnitAMultiBtn")->intValue() == s.unit &&
                   outlet<ostrel_views::ZVMultiButton>(dual, "baseUnitBMultiBtn")->intValue() == s.unit;
        })) << logs.take();
        EXPECT_EQ(lfoSlider->quantize(), s.whole);
        EXPECT_EQ(dualB->quantize(), s.whole);
        // Voice A of the dual LFO stays on its own unit.
        EXPECT_EQ(outlet<ostrel_views::ZVSlider>(dual, "frequencyASlider")->quantize(),
                  ostrel_oc_ctl::ZCLfoScopeRules::periodQuantizeForBaseUnit(int32_t(valueOf(dual, 126, 0))));
    }
}

// The knob range rescales the four time knobs and keeps their values; "Exp" gives them
// logarithmic travel up to 50, and the boxes take up to 100 in every range.
TEST_F(ModSourceBehaviourTest, EnvelopeKnobRanges)
{
    auto* env = add<ZCEnvelopeCtlr>(kEnvelope);
    ASSERT_NE(env, nullptr);
    setFromOther(env, kEnvelope.readyParam, 266, 0, 0.5f);
    auto* attack = outlet<ostrel_views::ZVKnob>(env, "attackKnob");
    ASSERT_TRUE(pumpUntil([&] { return attack->floatValue() == 0.5f; })) << logs.take();
    struct KnobRange {
        int32_t range;
        float max;
        int32_t valueMode;
    };
    // 3 lies above the module's own range for the parameter: the panel is told it directly.
    const KnobRange ranges[] = {{3, 50.0f, 1}, {0, 1.0f, 0}, {2, 100.0f, 0}, {1, 10.0f, 0}};
    for (const KnobRange& r : ranges) {
        SCOPED_TRACE(r.range);
        env->updateKnobRange(r.range);
        for (const char* role : {"attackKnob", "holdTimeKnob", "decayKnob", "releaseKnob"}) {
            auto* k = outlet<ostrel_views::ZVKnob>(env, role);
            EXPECT_EQ(k->maxValue(), r.max) << role;
            EXPECT_EQ(k->getValueMode(), r.valueMode) << role;
        }
        EXPECT_NEAR(attack->floatValue(), 0.5f, 1e-4f) << "the value the user had";
        for (const char* role : {"attackNumBox", "holdTimeNumBox", "decayNumBox", "releaseNumBox"})
            EXPECT_EQ(outlet<ostrel_views::ZVNumberBox>(env, role)->maxValue(), 100.0f) << role;
    }
    // From the module's own menu value.
    chooseTag(outlet<ostrel_views::ZVMenuButton>(env, "envRangeMenu"), 2);
    EXPECT_TRUE(pumpUntil([&] { return valueOf(env, 275, 0) == 2.0f; })) << logs.take();
    setFromOther(env, kEnvelope.readyParam, 275, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return attack->maxValue() == 1.0f; })) << logs.take();
}

// The scope: the running LFO's output value scrolls in, spanning the output range the module
// reports; equal limits keep the range, limits the wrong way round span it the right way.
TEST_F(ModSourceBehaviourTest, ScopeFollowsTheRunningLfo)
{
    auto* dual = add<ZCDualLfoCtlr>(kDualLfo);
    ASSERT_NE(dual, nullptr);
    showColumn();
    ostrel_views::ZVWaveform* scope = dual->scope();
    ASSERT_NE(scope, nullptr);
    ASSERT_GT(scope->numDataPoints(), 60);
    // Its own switch, voice A at 2 Hz on the scope, then play.
    setFromOther(dual, kDualLfo.readyParam, 143, 0, 1);
    setFromOther(dual, kDualLfo.readyParam, 126, 0, 0);
    setFromOther(dual, kDualLfo.readyParam, 127, 0, 2.0f);
    setFromOther(dual, kDualLfo.readyParam, 117, 0, 0);
    setFromOther(dual, kDualLfo.readyParam, 150, 0, 1);
    auto arrived = [&] {
        const std::vector<float> v = scope->valuesInOrder();
        return std::count_if(v.begin(), v.end(), [](float x) { return x != 0.0f; });
    };
    ASSERT_TRUE(pumpUntil([&] { return arrived() >= 60; })) << arrived() << " module output "
                                                           << valueOf(dual, 12, 0) << " time " << valueOf(dual, 329, 0)
                                                           << " run " << valueOf(dual, 150, 0) << " mode "
                                                           << valueOf(dual, 143, 0) << logs.take();
    dual->animate();
    const QImage shot = shootBody(dual, QStringLiteral("Lfo/dual-scope"));
    // A red trace in the scope.
    const QRect r(scope->mapTo(dual->bodyView(), QPoint(0, 0)), scope->size());
    int red = 0;
    for (int x = r.left(); x < r.right(); ++x)
        for (int y = r.top(); y < r.bottom(); ++y) {
            const QColor c = ostrel_views_test::probe(shot, QPoint(x, y));
            red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(red, 20) << "the trace is drawn";

    struct ScopeLimits {
        float min, max;
        float scopeMin, scopeMax;
    };
    const ScopeLimits limits[] = {{0.0f, 10.0f, 0.0f, 10.0f}, {10.0f, 10.0f, 0.0f, 10.0f}, {10.0f, -2.0f, -2.0f, 10.0f}};
    for (const ScopeLimits& l : limits) {
        SCOPED_TRACE(modNum(l.min) + " " + modNum(l.max));
        setFromOther(dual, kDualLfo.readyParam, 331, 0, l.min);
        setFromOther(dual, kDualLfo.readyParam, 332, 0, l.max);
        // Both limits reported to the panel.
        EXPECT_TRUE(pumpUntil([&] {
            return dual->scopeRules().reportedMin() == l.min && dual->scopeRules().reportedMax() == l.max;
        })) << logs.take();
        EXPECT_EQ(scope->minValue(), l.scopeMin);
        EXPECT_EQ(scope->maxValue(), l.scopeMax);
    }
    setFromOther(dual, kDualLfo.readyParam, 150, 0, 0);
}

// The target sections: a target module and parameter reported for index 0 fill the menus and
// boxes from the target's panel; other indexes leave them; the parameter modulator's strips
// each follow their own index, and its range boxes send integers as floats.
TEST_F(ModSourceBehaviourTest, TargetSectionsFollowTheirTargets)
{
    TestModulePanel* monoPanel = addMonoPanel(false);
    ASSERT_NE(monoPanel, nullptr);
    const int32_t monoId = int32_t(mono.id);
    auto* lfo = add<ZCLfoCtlr>(kLfo);
    auto* pm = add<ZCParamModCtlr>(kParamMod);
    ASSERT_TRUE(lfo && pm);
    // The group's module list, as the stack hands it to its panels.
    auto moduleList = [&](const char* monoTitle) {
        auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(150, 15));
        menu->addItem(std::make_unique<ostrel_views::ZVMenuItem>(QStringLiteral("None"), 0));
        menu->addItem(std::make_unique<ostrel_views::ZVMenuItem>(QString::fromLatin1(monoTitle), monoId));
        menu->initWindow();
        return menu;
    };
    lfo->groupModListMenuUpdated(moduleList("Mono"));
    pm->groupModListMenuUpdated(moduleList("Mono"));
    // The LFO at the MonoNote's "Gate Adjust" (a float of one value).
    setFromOther(lfo, kLfo.readyParam, 120, 0, float(monoId));
    setFromOther(lfo, kLfo.readyParam, 121, 0, float(kGateAdjustParam));
    auto* param1 = outlet<ostrel_views::ZVMenuButton>(lfo, "param1Menu");
    EXPECT_TRUE(pumpUntil([&] { return param1->selectedItemTag() == int32_t(kGateAdjustParam); })) << logs.take();
    EXPECT_GT(param1->numItems(), 1) << "the target panel's parameters";
    EXPECT_TRUE(outlet<ostrel_views::ZVNumberBox>(lfo, "paramIndex1NBox")->isHidden());
    EXPECT_EQ(outlet<ostrel_views::ZVNumberBox>(lfo, "minValueNumBox")->precision(), 2);
    auto* module1 = outlet<ostrel_views::ZVMenuButton>(lfo, "module1Menu");
    EXPECT_EQ(module1->selectedItemTag(), monoId);
    // A new list (the module renamed) keeps the chosen module and the parameter.
    const std::shared_ptr<ostrel_views::ZVMenu> renamed = moduleList("Mono renamed");
    lfo->groupModListMenuUpdated(renamed);
    EXPECT_EQ(module1->getZVMenu(), renamed.get());
    EXPECT_EQ(module1->selectedItemTag(), monoId);
    EXPECT_EQ(param1->selectedItemTag(), int32_t(kGateAdjustParam));

    // Strip 2 of the parameter modulator only.
    setFromOther(pm, kParamMod.readyParam, 120, 1, float(monoId));
    setFromOther(pm, kParamMod.readyParam, 121, 1, float(kGateAdjustParam));
    auto* strip2 = outlet<ostrel_views::ZVMenuButton>(pm, "param2Menu");
    auto* strip1 = outlet<ostrel_views::ZVMenuButton>(pm, "param1Menu");
    EXPECT_TRUE(pumpUntil([&] { return strip2->selectedItemTag() == int32_t(kGateAdjustParam); })) << logs.take();
    EXPECT_NE(strip1->selectedItemTag(), int32_t(kGateAdjustParam));
    EXPECT_LE(strip1->numItems(), 1) << "strip 1 has no target";
    EXPECT_EQ(outlet<ostrel_views::ZVMenuButton>(pm, "module2Menu")->selectedItemTag(), monoId);
    EXPECT_EQ(outlet<ostrel_views::ZVMenuButton>(pm, "module1Menu")->selectedItemTag(), 0);
    pm->groupModListMenuUpdated(moduleList("Mono renamed"));
    EXPECT_EQ(outlet<ostrel_views::ZVMenuButton>(pm, "module2Menu")->selectedItemTag(), monoId)
        << "each strip keeps its module";
    EXPECT_EQ(strip2->selectedItemTag(), int32_t(kGateAdjustParam));
    // A report for an index past the two strips changes neither.
    const int32_t before = strip2->selectedItemTag();
    ostrel_base::ParamValue none = ostrel_base::ParamValue::fromInt(0);
    pm->updateParamId(121, 2, &none, -1);
    EXPECT_EQ(strip2->selectedItemTag(), before);
    EXPECT_NE(strip1->selectedItemTag(), 0 == before ? 1 : before);

    // An integer typed into a range box arrives as the equal float.
    auto* max2 = outlet<ostrel_views::ZVNumberBox>(pm, "maxValue2NBox");
    max2->setPrecision(0);
    max2->setMode(1);
    max2->setMaxValue(100.0f);
    typeInto(max2, QStringLiteral("7"));
    EXPECT_TRUE(pumpUntil([&] { return valueOf(pm, 64, 1) == 7.0f; })) << logs.take();
    EXPECT_TRUE(moduleValue(pm, 64, 1).isFloat());
}

// A project added to the session: the panels with a target ask their module to look it up again.
TEST_F(ModSourceBehaviourTest, PanelsWithATargetSubscribeToTheSessionNotice)
{
    rack->setSessionEid(session->getEntityId());
    auto* lfo = add<ZCLfoCtlr>(kLfo);
    auto* dual = add<ZCDualLfoCtlr>(kDualLfo);
    auto* env = add<ZCEnvelopeCtlr>(kEnvelope);
    auto* pm = add<ZCParamModCtlr>(kParamMod);
    ASSERT_TRUE(lfo && dual && env && pm);
    for (ostrel_oc_ctl::ZCModSourceCtlr* p : std::initializer_list<ostrel_oc_ctl::ZCModSourceCtlr*>{lfo, env, pm})
        EXPECT_EQ(p->subscribedSession(), session->getEntityId());
    EXPECT_EQ(dual->subscribedSession(), ostrel_base::EntityId{}) << "the dual LFO has no target";
}

TEST_F(ModSourcePanelsTest, PictureOfEachBody)
{
    showColumn();
    const std::pair<ModPanelRef, const char*> shots[] = {
        {kLfo, "Lfo/body"}, {kEnvelope, "Envelope/body"}, {kParamMod, "ParamMod/body"}};
    for (const auto& [ref, name] : shots) {
        SCOPED_TRACE(name);
        ZCModuleCtlr* p = add(ref);
        ASSERT_NE(p, nullptr);
        pumpFor(10);
        stack->layoutModules(0);
        const QImage shot = shootBody(p, QString::fromLatin1(name));
        // The body is the sidebar colour around the blocks, not an empty picture.
        EXPECT_FALSE(shot.isNull());
        const QColor corner = ostrel_views_test::probe(shot, QPoint(1, 1));
        EXPECT_TRUE(ostrel_views_test::sameColor(corner, ostrel_oc_ctl::zcModPanelSidebarColour(), 12))
            << corner.name().toStdString();
    }
}

// The detail strips: hidden until the panel's detail button opens them, then their switches and
// menus drive the module like the body's; the pulse-width boxes take the panel colour and no tag
// (the knob sets the pulse width). Pictured open, the panel's colour on its block.
TEST_F(ModSourcePanelsTest, PictureOfEachDetailStrip)
{
    showColumn();
    struct ModDetailCase {
        ModPanelRef ref;
        const char* shot;
        const char* control; // a control of the strip and what it drives
        ModAct act;
        uint32_t paramId, index;
        float sent;
        std::vector<const char*> pwBoxes;
        QColor colour;
        int probeX; // a point of the strip's block between its controls
    };
    const ModDetailCase cases[] = {
        {kDualLfo, "DualLfo/detail", "invertBBtn", ModAct::Click, 29, 1, 1, {"pulseWidthANumBox", "pulseWidthBNumBox"},
         QColor::fromHsvF(0.0556f, 0.32f, 0.45f, 1.0f), 120},
        {kLfo, "Lfo/detail", "rectifyABtn", ModAct::Click, 102, 0, 1, {"pulseWidthANumBox"},
         QColor::fromHsvF(0.0f, 0.32f, 0.45f, 1.0f), 120},
        {kEnvelope, "Envelope/detail", "envRangeMenu", ModAct::Choose, 275, 0, 2, {},
         QColor::fromHsvF(0.9444f, 0.2f, 0.45f, 1.0f), 150},
    };
    for (const ModDetailCase& c : cases) {
        SCOPED_TRACE(c.shot);
        ZCModuleCtlr* p = add(c.ref);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->detailView(), nullptr);
        pumpFor(10);
        stack->layoutModules(0);
        EXPECT_FALSE(p->detailVisible());
        auto* control = outlet<ZVView>(p, c.control);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(p->detailView()->isAncestorOf(control));
        ASSERT_NE(p->showDetailBtn(), nullptr);
        ASSERT_TRUE(p->bodyView()->isAncestorOf(p->showDetailBtn()));
        // The button is what a click at its place reaches (no block drawn over it).
        EXPECT_EQ(p->bodyView()->childAt(p->showDetailBtn()->mapTo(p->bodyView(), QPoint(8, 8))),
                  p->showDetailBtn());
        ostrel_views_test::click(p->showDetailBtn(), QPoint(8, 8));
        EXPECT_TRUE(pumpUntil([&] { return p->detailVisible() && control->isVisible(); })) << logs.take();
        for (const char* role : c.pwBoxes) {
            auto* box = outlet<ostrel_views::ZVNumberBox>(p, role);
            ASSERT_NE(box, nullptr) << role;
            EXPECT_EQ(box->tag(), 0) << role;
            EXPECT_TRUE(ostrel_views_test::sameColor(box->backgroundColor(), c.colour, 2)) << role;
        }
        EXPECT_NE(valueOf(p, c.paramId, c.index), c.sent);
        if (c.act == ModAct::Click)
            ostrel_views_test::click(control, QPoint(8, 8));
        else
            chooseTag(static_cast<ostrel_views::ZVMenuButton*>(control), int32_t(c.sent));
        EXPECT_TRUE(pumpUntil([&] { return valueOf(p, c.paramId, c.index) == c.sent; }))
            << valueOf(p, c.paramId, c.index) << logs.take();
        const QImage shot = ostrel_views_test::saveShot(p->detailView(), QString::fromLatin1(c.shot));
        for (const std::string& cut : cutPanelTexts(p->detailView())) ADD_FAILURE() << cut;
        ASSERT_FALSE(shot.isNull());
        const QColor mid = ostrel_views_test::probe(shot, QPoint(c.probeX, 15));
        EXPECT_TRUE(ostrel_views_test::sameColor(mid, c.colour, 16)) << mid.name().toStdString();
    }
}

} // namespace
} // namespace ostrel_oc_ctl_test
