// The MIDI and CV processor panels, the scale quantizer and the generator panels on the application's real start-up:
// each panel's widgets by tag against a hand-written dump of their tables, a widget moved by the
// mouse or the keyboard reaching the module, a change from another controller reaching the
// widget, the controls on parameters their module lacks hidden and silent, the CV delay's reach
// and one picture per panel.
#include "oc_ctl/modpanels/UtilityPanelFixture.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/viewspec/ParamBinding.h"
#include "module/midi/CvDelay.h"
#include "oc_ctl/modpanels/audio/ZCAudioDelayCtlr.h"
#include "oc_ctl/modpanels/utility/ZCOscInCtlr.h"
#include "oc_ctl/modpanels/utility/ZCProcessorCtlrs.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVLed.h"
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

using ostrel_oc_ctl::ZCModuleCtlr;
using ostrel_views::ZVView;

struct PanelRef {
    const char* ref;
    const char* ctlrClass;
    int32_t readyParam; // a parameter whose definition shows the module's definitions arrived
};

// Every panel of this family with the module type that shows it.
constexpr PanelRef kPanels[] = {
    {"Ostl_ScaleOffset", "ZCScaleOffsetCtlr", 103},   {"Ostl_SigProc", "ZCSignalProcCtlr", 255},
    {"Ostl_MidiToCtl", "ZCMidiToCtlCtlr", 133},       {"Ostl_NoteProcessor", "ZCNoteProcessorCtlr", 298},
    {"Ostl_ProgChange", "ZCProgChangeCtlr", 94},      {"Ostl_MidiFilter", "ZCMidiFilterCtlr", 385},
    {"Ostl_NoteFilter", "ZCNoteFilterCtlr", 404},     {"Ostl_SampleHold", "ZCSampleHoldCtlr", 271},
    {"Ostl_CvDelay", "ZCCvDelayCtlr", 16},            {"Ostl_MidiDelay", "ZCMidiDelayCtlr", -1},
    {"Ostl_ClockOffset", "ZCClockOffsetCtlr", 104},   {"Ostl_KestScale", "ZCKestScaleCtlr", 759},
    // The generators.
    {"Ostl_NoteGen", "ZCNoteGenCtlr", 56},            {"Ostl_CcGen", "ZCCcGenCtlr", 61},
    {"Ostl_NrpnGen", "ZCNrpnGenCtlr", 66},            {"Ostl_PitchBender", "ZCPitchBenderCtlr", 73},
    {"Ostl_GateGen", "ZCGateGenCtlr", 201},
    {"Ostl_OscIn", "ZCOscInCtlr", 715},
};

std::string num(float v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

class ProcessorPanelsTest : public UtilityPanelFixture {
protected:
    ZCModuleCtlr* add(const PanelRef& p)
    {
        if (p.readyParam >= 0) return addPanel<ZCModuleCtlr>(p.ref, p.readyParam);
        // The simple audio delay is no type of the catalogue: its panel serves a module read from
        // a file, and binds nothing, so here it stands on the stack's MonoNote.
        ostrel_oc_ctl::ZCPanelArgs args{QString::fromLatin1(p.ref), QString::fromLatin1(p.ref),
                                        QString::fromLatin1(p.ref), mono, QString(), stack.get()};
        auto made = ostrel_oc_ctl::ZCPanelClasses::make(QString::fromLatin1(p.ctlrClass), args);
        EXPECT_NE(made, nullptr) << p.ctlrClass;
        if (!made) return nullptr;
        ZCModuleCtlr* panel = stack->insertModuleCtlr(std::move(made), -1, false);
        addedByPanel[panel] = Added{panel, mono, QString::fromLatin1(p.ctlrClass), QString()};
        return panel;
    }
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
        std::vector<std::string> lines{cls + " settings \"" + p->moduleSettingsDirName().toStdString() + "\""};
        for (const auto& [tag, v] : byTag) {
            std::string line = cls + " " + std::to_string(tag) + " ";
            if (auto* l = dynamic_cast<ostrel_views::ZVLabel*>(v)) {
                // A label bound to a parameter shows the module's value, not a text of the table.
                if (p->bindingForTag(tag))
                    line += "Label value j" + std::to_string(l->justification()) + " " + bound(p, tag);
                else
                    line += "Label \"" + l->label().toStdString() + "\" j" + std::to_string(l->justification());
            } else if (auto* b = dynamic_cast<ostrel_views::ZVNumberBox*>(v)) {
                line += "NumBox " + bound(p, tag) + " t" + std::to_string(b->mode()) + " " + num(b->minValue()) + " " +
                        num(b->maxValue());
                if (b->mode() == 2 && b->precision() != 2) line += " dec" + std::to_string(b->precision());
                if (b->displayMode() == 2) line += " notes";
            } else if (auto* m = dynamic_cast<ostrel_views::ZVMultiButton*>(v)) {
                line += "Multi " + bound(p, tag) + " \"" + m->items().join(QLatin1Char('|')).toStdString() + "\"";
            } else if (auto* b = dynamic_cast<ostrel_views::ZVButton*>(v)) {
                line += "Button " + bound(p, tag) + " \"" + b->currentText().toStdString() + "\" m" +
                        std::to_string(b->mode());
            } else if (auto* m = dynamic_cast<ostrel_views::ZVMenuButton*>(v)) {
                line += "Menu " + bound(p, tag) + " " + std::to_string(m->numItems());
            } else if (dynamic_cast<ostrel_views::ZVLed*>(v)) {
                line += "Led " + bound(p, tag);
            } else if (auto* s = dynamic_cast<ostrel_views::ZVSlider*>(v)) {
                line += "Slider " + bound(p, tag) + " " + num(s->minValue()) + " " + num(s->maxValue()) + " m" +
                        std::to_string(s->mode());
            } else if (auto* k = dynamic_cast<ostrel_views::ZVKnob*>(v)) {
                line += "Knob " + bound(p, tag) + " " + num(k->minValue()) + " " + num(k->maxValue()) + " m" +
                        std::to_string(k->mode());
            } else {
                line += "View";
            }
            if (v->isHidden()) line += " hidden";
            lines.push_back(line);
        }
        return lines;
    }
    // What a box, button or menu shows.
    static float shown(ZVView* v)
    {
        if (auto* b = dynamic_cast<ostrel_views::ZVNumberBox*>(v)) return b->floatValue();
        if (auto* b = dynamic_cast<ostrel_views::ZVButton*>(v)) return float(b->intValue());
        if (auto* m = dynamic_cast<ostrel_views::ZVMenuButton*>(v)) return float(m->intValue());
        return -12345;
    }
    template <class T> T* outlet(ZCModuleCtlr* p, const char* role)
    {
        return p->bodyView()->findChild<T*>(QString::fromLatin1(role));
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
};

std::vector<std::string> goldenLines()
{
    std::ifstream in(ostrel_test::sourcePath("tests/data/panels/processor-panels.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

TEST_F(ProcessorPanelsTest, WidgetsByTagMatchTheTables)
{
    const std::vector<std::string> golden = goldenLines();
    ASSERT_FALSE(golden.empty()) << "tests/data/panels/processor-panels.txt";
    std::vector<std::string> made;
    for (const PanelRef& ref : kPanels) {
        SCOPED_TRACE(ref.ref);
        ZCModuleCtlr* p = add(ref);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(addedByPanel[p].ctlrClass.toStdString(), ref.ctlrClass);
        EXPECT_TRUE(p->supportsModuleSettings());
        pumpFor(10);
        // The CV delay's length reaches as far as its module says (its own test follows that);
        // the dump shows the table's first reach.
        if (std::string(ref.ctlrClass) == "ZCCvDelayCtlr")
            deliver(p, ostrel_oc_ctl::ZCAudioDelayCtlr::kPropMaxDelayUnits, ostrel_base::Integer::create(uiMemory(), 999));
        for (const std::string& line : dump(p, ref.ctlrClass))
            made.push_back(line);
    }
    // Line by line, so a difference names its panel and tag.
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

// One control of a panel: what the user does, the value the module then holds, and a value
// another controller sets, which the widget then shows.
enum class Act { Type, Click, Choose };
struct RoundTrip {
    const char* ref;
    int32_t readyParam;
    Act act;
    const char* widget;
    uint32_t paramId, index;
    const char* typed; // Type: the keys
    float sent;        // the module's value after the act (Choose: the tag chosen)
    float fromOther;   // set by the other controller
    const char* shown; // a number box's text for `fromOther` (null: not checked)
};

TEST_F(ProcessorPanelsTest, WidgetsAndModulesMeet)
{
    const RoundTrip cases[] = {
        {"Ostl_ScaleOffset", 103, Act::Type, "scaleNumBox", 103, 0, "2.5", 2.5f, -7.25f, "-7.25"},
        {"Ostl_SigProc", 255, Act::Click, "invertBtn", 29, 0, nullptr, 1, 0, nullptr},
        {"Ostl_SigProc", 255, Act::Choose, "clipModeMenu", 108, 0, nullptr, 2, 1, nullptr},
        {"Ostl_SigProc", 255, Act::Type, "outRangeMaxNumBox", 258, 0, "0.5", 0.5f, 4.0f, "4.00"},
        {"Ostl_MidiToCtl", 133, Act::Type, "ccNum3NumBox", 133, 2, "74", 74, 11, "11"},
        {"Ostl_MidiToCtl", 133, Act::Choose, "midiChannelMenu", 35, 0, nullptr, 9, 0, nullptr},
        {"Ostl_NoteProcessor", 298, Act::Type, "probabilityNumBox", 298, 0, "40", 40, 75, "75"},
        {"Ostl_NoteProcessor", 298, Act::Click, "inputMuteBtn", 279, 0, nullptr, 0, 1, nullptr},
        {"Ostl_ProgChange", 94, Act::Type, "progNumBox", 94, 0, "12", 12, 100, "100"},
        {"Ostl_ProgChange", 94, Act::Click, "sendOnResetBtn", 95, 0, nullptr, 0, 1, nullptr},
        {"Ostl_ProgChange", 94, Act::Choose, "midiOutChannel", 35, 0, nullptr, 10, 3, nullptr},
        {"Ostl_MidiFilter", 385, Act::Click, "passCcBtn", 386, 0, nullptr, 0, 1, nullptr},
        {"Ostl_MidiFilter", 385, Act::Choose, "midiChOutMenu", 409, 0, nullptr, 5, 16, nullptr},
        {"Ostl_NoteFilter", 404, Act::Type, "velocityMaxNumBox", 407, 0, "0.75", 0.75f, 0.5f, "0.50"},
        {"Ostl_NoteFilter", 404, Act::Choose, "midiChInMenu", 408, 0, nullptr, 4, 0, nullptr},
        {"Ostl_CvDelay", 16, Act::Type, "lengthNumBox", 16, 0, "6", 6, 12, "12"},
        {"Ostl_CvDelay", 16, Act::Choose, "lengthUnitMenuBtn", 126, 0, nullptr, 20, 8, nullptr},
        {"Ostl_ClockOffset", 104, Act::Type, "offsetNumBox", 104, 0, "0.25", 0.25f, -0.125f, "-0.1250"},
        {"Ostl_KestScale", 759, Act::Choose, "scaleModeMenu", 759, 0, nullptr, 2, 3, nullptr},
        {"Ostl_NoteGen", 56, Act::Click, "muteBtn", 33, 0, nullptr, 1, 0, nullptr},
        {"Ostl_NoteGen", 56, Act::Choose, "quantizeMenu", 56, 0, nullptr, 3, 7, nullptr},
        {"Ostl_NoteGen", 56, Act::Click, "legatoBtn", 55, 0, nullptr, 0, 1, nullptr},
        {"Ostl_NoteGen", 56, Act::Type, "velBaseNumBox", 38, 0, "0.5", 0.5f, 0.25f, "0.25"},
        {"Ostl_NoteGen", 56, Act::Choose, "sub1OffsetMenu", 42, 0, nullptr, 5, -3, nullptr},
        {"Ostl_NoteGen", 56, Act::Choose, "sub2MidiChMenu", 50, 0, nullptr, 9, 2, nullptr},
        {"Ostl_CcGen", 61, Act::Type, "ccNum1NumBox", 61, 0, "20", 20, 64, "64"},
        {"Ostl_CcGen", 61, Act::Choose, "scaleMode2Menu", 328, 1, nullptr, 2, 1, nullptr},
        {"Ostl_CcGen", 61, Act::Type, "baseValue2NumBox", 63, 1, "33", 33, 90, "90"},
        {"Ostl_NrpnGen", 66, Act::Type, "lsb2NumBox", 67, 1, "9", 9, 100, "100"},
        {"Ostl_NrpnGen", 66, Act::Choose, "midiOut2Channel", 35, 1, nullptr, 7, 12, nullptr},
        {"Ostl_PitchBender", 73, Act::Choose, "bendRangeMenu", 73, 0, nullptr, 5, 12, nullptr},
        {"Ostl_PitchBender", 73, Act::Type, "baseValueNumBox", 63, 0, "2.5", 2.5f, -1.25f, "-1.25"},
        {"Ostl_GateGen", 201, Act::Choose, "gateLengthMenuBtn", 19, 0, nullptr, 4, 9, nullptr},
        {"Ostl_GateGen", 201, Act::Type, "inputDivNumBox", 201, 0, "12", 12, 7, "7"},
    };
    std::map<std::string, ZCModuleCtlr*> panels;
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " " + c.widget);
        ZCModuleCtlr*& p = panels[c.ref];
        if (!p) p = addPanel<ZCModuleCtlr>(c.ref, c.readyParam);
        ASSERT_NE(p, nullptr);
        auto* view = outlet<ZVView>(p, c.widget);
        ASSERT_NE(view, nullptr);
        auto value = [&] {
            const ostrel_base::ParamValue v = moduleValue(p, c.paramId, c.index);
            return v.isFloat() ? v.getFloat() : float(v.getInt());
        };
        EXPECT_NE(value(), c.sent) << "the module starts elsewhere";
        switch (c.act) {
        case Act::Type: typeInto(static_cast<ostrel_views::ZVNumberBox*>(view), QString::fromLatin1(c.typed)); break;
        case Act::Click: ostrel_views_test::click(view, QPoint(8, 8)); break;
        case Act::Choose: chooseTag(static_cast<ostrel_views::ZVMenuButton*>(view), int32_t(c.sent)); break;
        }
        EXPECT_TRUE(pumpUntil([&] { return value() == c.sent; })) << value() << logs.take();
        TestModulePanel* o = other(p, c.readyParam);
        const ostrel_base::ParamValue now = moduleValue(p, c.paramId, c.index);
        if (now.isFloat())
            o->setFloatParam(c.fromOther, c.paramId, c.index);
        else
            o->setIntParam(int32_t(c.fromOther), c.paramId, c.index);
        EXPECT_TRUE(pumpUntil([&] { return shown(view) == c.fromOther; })) << shown(view) << logs.take();
        if (c.shown) {
            EXPECT_EQ(static_cast<ostrel_views::ZVNumberBox*>(view)->displayText().toStdString(), c.shown);
        }
    }
}

// Widgets that reach past their parameter's range: the module stores what it is sent (its cycle
// clamps as it reads) and the widget shows what the module holds (a box as it is, a slider at
// its end).
// The generators' and the OSC input's own cases: a suite of their own, so neither suite runs long.
class GeneratorPanelsTest : public ProcessorPanelsTest {};

TEST_F(GeneratorPanelsTest, WiderWidgetsShowTheModulesAnswer)
{
    struct Wide {
        const char* ref;
        int32_t readyParam;
        Act act;
        const char* widget;
        uint32_t paramId, index;
        const char* typed;
        float asked; // typed, chosen, or the multi-button's segment
        float held;  // what the module holds after
    };
    const Wide cases[] = {
        {"Ostl_GateGen", 201, Act::Type, "inputDivNumBox", 201, 0, "5000", 5000, 5000},
        {"Ostl_PitchBender", 73, Act::Choose, "midiOutChannel", 35, 0, nullptr, 16, 16},
        {"Ostl_PitchBender", 73, Act::Click, "dataRateMBtn", 65, 0, nullptr, 3, 3},
        {"Ostl_NrpnGen", 66, Act::Click, "dataRateMBtn", 65, 0, nullptr, 3, 3},
        // Controller number 0 lies below the module's declared least (1); the module keeps it
        // (its cycle sends on controller 0, bank select) and the box shows the module's value.
        {"Ostl_CcGen", 61, Act::Type, "ccNum1NumBox", 61, 0, "0", 0, 0},
    };
    std::map<std::string, ZCModuleCtlr*> panels;
    for (const Wide& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " " + c.widget);
        ZCModuleCtlr*& p = panels[c.ref];
        if (!p) p = addPanel<ZCModuleCtlr>(c.ref, c.readyParam);
        ASSERT_NE(p, nullptr);
        auto* view = outlet<ZVView>(p, c.widget);
        ASSERT_NE(view, nullptr);
        auto value = [&] {
            const ostrel_base::ParamValue v = moduleValue(p, c.paramId, c.index);
            return v.isFloat() ? v.getFloat() : float(v.getInt());
        };
        switch (c.act) {
        case Act::Type: typeInto(static_cast<ostrel_views::ZVNumberBox*>(view), QString::fromLatin1(c.typed)); break;
        case Act::Choose: chooseTag(static_cast<ostrel_views::ZVMenuButton*>(view), int32_t(c.asked)); break;
        case Act::Click: {
            // The last of the four segments.
            ostrel_views_test::click(view, QPoint(view->width() - 6, view->height() / 2));
            break;
        }
        }
        EXPECT_TRUE(pumpUntil([&] { return value() == c.held; })) << "module " << value();
        auto widgetShows = [&] {
            if (auto* m = dynamic_cast<ostrel_views::ZVMultiButton*>(view)) return float(m->intValue());
            return shown(view);
        };
        EXPECT_TRUE(pumpUntil([&] { return widgetShows() == c.held; })) << "widget " << widgetShows();
        logs.take();
    }
    // The velocity scale reaches down to -1 in the module, to 0 on the panel: the box shows the
    // module's value, the slider stops at its end.
    ZCModuleCtlr* gen = addPanel<ZCModuleCtlr>("Ostl_NoteGen", 39);
    ASSERT_NE(gen, nullptr);
    other(gen, 39)->setFloatParam(-0.5f, 39, 0);
    auto* box = outlet<ostrel_views::ZVNumberBox>(gen, "velScaleNumBox");
    auto* slider = outlet<ostrel_views::ZVSlider>(gen, "velScaleSlider");
    ASSERT_TRUE(box && slider);
    EXPECT_TRUE(pumpUntil([&] { return box->floatValue() == -0.5f; })) << box->floatValue() << logs.take();
    EXPECT_EQ(slider->floatValue(), 0.0f);
}

// The OSC input's address renamed as the rename dialog's OK does (the label takes the text and
// tells the panel): an OSC address reaches the module, whose answer the panel then shows; any
// other text is refused, the label shows the address the module holds and says why.
TEST_F(GeneratorPanelsTest, OscInputAddressRenames)
{
    ZCModuleCtlr* p = addPanel<ZCModuleCtlr>("Ostl_OscIn", 715);
    auto* osc = dynamic_cast<ostrel_oc_ctl::ZCOscInCtlr*>(p);
    ASSERT_NE(osc, nullptr);
    auto* address = outlet<ostrel_views::ZVLabel>(p, "oscAddrLabel");
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->editable());
    EXPECT_GE(address->tag(), 1) << "takes the naming path";
    ASSERT_TRUE(pumpUntil([&] { return osc->heldAddress() == "/Double/Click/To/Edit"; })) << logs.take();
    EXPECT_EQ(address->label().toStdString(), "/Double/Click/To/Edit");
    struct Rename {
        const char* typed;
        bool taken;
    };
    std::string held = "/Double/Click/To/Edit";
    for (const Rename& r : {Rename{"/synth/cutoff", true}, Rename{"", false}, Rename{"a/b", false},
                            Rename{"/a b", false}, Rename{"/a#b", false}, Rename{"/x/1", true}}) {
        SCOPED_TRACE(r.typed);
        address->setLabel(QString::fromLatin1(r.typed));
        osc->labelHasNewName(address);
        if (r.taken) {
            held = r.typed;
            EXPECT_TRUE(pumpUntil([&] { return osc->heldAddress().toStdString() == held; })) << logs.take();
            EXPECT_TRUE(address->toolTip().isEmpty());
        } else {
            pumpFor(10);
            EXPECT_FALSE(address->toolTip().isEmpty()) << "says why";
        }
        EXPECT_EQ(address->label().toStdString(), held);
        EXPECT_EQ(osc->heldAddress().toStdString(), held);
    }
    // Values of another class are no address; the values show the module's.
    deliver(p, ostrel_oc_ctl::ZCOscInCtlr::kPropAddress, ostrel_base::Integer::create(uiMemory(), 3));
    EXPECT_EQ(address->label().toStdString(), held);
    other(p, 715)->setFloatParam(0.5f, 715, 6);
    auto* v7 = outlet<ostrel_views::ZVLabel>(p, "oscValue7Label");
    ASSERT_NE(v7, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return v7->label() != "v7"; })) << logs.take();
}

TEST_F(ProcessorPanelsTest, NoteBoxesShowNoteNamesAndTheSampleHoldItsValues)
{
    ZCModuleCtlr* filter = addPanel<ZCModuleCtlr>("Ostl_NoteFilter", 404);
    ASSERT_NE(filter, nullptr);
    TestModulePanel* o = other(filter, 404);
    o->setIntParam(60, 404, 0);
    auto* minBox = outlet<ostrel_views::ZVNumberBox>(filter, "noteNumMinNumBox");
    ASSERT_TRUE(pumpUntil([&] { return minBox->floatValue() == 60; })) << logs.take();
    EXPECT_EQ(minBox->displayText().toStdString(), "C3");
    EXPECT_EQ(minBox->maxValue(), 127.0f);
    // The MIDI to CV panel's mode menus are bound to the module but not shown.
    ZCModuleCtlr* toCv = addPanel<ZCModuleCtlr>("Ostl_MidiToCtl", 761);
    ASSERT_NE(toCv, nullptr);
    auto* m = dynamic_cast<ostrel_oc_ctl::ZCMidiToCtlCtlr*>(toCv);
    ASSERT_NE(m, nullptr);
    for (const char* role : {"ccMode1Menu", "ccMode2Menu", "ccMode3Menu", "ccMode4Menu"}) {
        auto* menu = outlet<ostrel_views::ZVMenuButton>(toCv, role);
        ASSERT_NE(menu, nullptr) << role;
        EXPECT_TRUE(menu->isHidden()) << role;
        EXPECT_EQ(menu->getZVMenu(), m->ccModeMenu().get()) << role << " shares the panel's menu";
    }
    ASSERT_EQ(m->ccModeMenu()->numItems(), 3);
    EXPECT_EQ(m->ccModeMenu()->itemAtIndex(2)->title().toStdString(), "RelInv");
    TestModulePanel* o2 = other(toCv, 761);
    o2->setIntParam(2, 761, 3);
    auto* mode4 = outlet<ostrel_views::ZVMenuButton>(toCv, "ccMode4Menu");
    EXPECT_TRUE(pumpUntil([&] { return mode4->intValue() == 2; })) << logs.take();
}

// Widgets on parameters the module does not define: hidden, and a change on them (as a stray
// script or a style editor could make) sends nothing, so the module logs no refusal.
TEST_F(ProcessorPanelsTest, DeadControlsAreHiddenAndSendNothing)
{
    struct Dead {
        const char* ref;
        int32_t readyParam;
        const char* roles[4];
    };
    const Dead rows[] = {
        {"Ostl_NoteProcessor", 298, {"pitchInvertBtn", "velocityInvertBtn", nullptr, nullptr}},
        {"Ostl_CvDelay", 16, {"feedbackKnob", "feedbackNumBox", "wetDryKnob", "wetDryNumBox"}},
        {"Ostl_MidiDelay", -1, {"attackSlider", "attackNumBox", "releaseSlider", "releaseNumBox"}},
    };
    for (const Dead& row : rows) {
        SCOPED_TRACE(row.ref);
        const PanelRef* ref = std::find_if(std::begin(kPanels), std::end(kPanels),
                                           [&](const PanelRef& r) { return std::string(r.ref) == row.ref; });
        ZCModuleCtlr* p = add(*ref);
        ASSERT_NE(p, nullptr);
        pumpFor(10);
        logs.take();
        for (const char* role : row.roles) {
            if (!role) continue;
            auto* v = outlet<ZVView>(p, role);
            ASSERT_NE(v, nullptr) << role;
            EXPECT_TRUE(v->isHidden()) << role;
            EXPECT_GE(v->tag(), 2) << role << " keeps its tag";
            EXPECT_EQ(p->bindingForTag(v->tag()), nullptr) << role;
            // What a user's hand would do to it, were it shown.
            if (auto* box = dynamic_cast<ostrel_views::ZVNumberBox*>(v))
                box->setActiveValue(1.0f);
            else
                ostrel_views_test::click(v, QPoint(4, 4));
        }
        pumpFor(30);
        const std::string log = logs.take();
        EXPECT_EQ(log.find("no paramMeta"), std::string::npos) << log;
    }
}

TEST_F(ProcessorPanelsTest, CvDelayLengthFollowsTheModulesReach)
{
    ZCModuleCtlr* p = addPanel<ZCModuleCtlr>("Ostl_CvDelay", 16);
    ASSERT_NE(p, nullptr);
    auto* slider = outlet<ostrel_views::ZVSlider>(p, "lengthSlider");
    auto* box = outlet<ostrel_views::ZVNumberBox>(p, "lengthNumBox");
    ASSERT_TRUE(slider && box);
    // The module's own answer to the panel's question comes first: its delay line's reach.
    auto* module = dynamic_cast<ostrel_module::CvDelay*>(standard(p->moduleEid()));
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return module->getMaxDelayUnits() >= 1; })) << logs.take();
    const float moduleReach = float(std::min<uint32_t>(module->getMaxDelayUnits(), 9999));
    EXPECT_TRUE(pumpUntil([&] { return slider->maxValue() == moduleReach && box->maxValue() == moduleReach; }))
        << slider->maxValue() << " for " << moduleReach << logs.take();
    const int32_t kept = moduleInt(p, 16);
    struct Reach {
        int32_t reported;
        float max; // what the controls then reach
    };
    for (const Reach& r : {Reach{48, 48}, Reach{0, 48}, Reach{-5, 48}, Reach{20000, 9999}, Reach{1, 1}}) {
        deliver(p, ostrel_oc_ctl::ZCAudioDelayCtlr::kPropMaxDelayUnits, ostrel_base::Integer::create(uiMemory(), r.reported));
        EXPECT_EQ(slider->maxValue(), r.max) << r.reported;
        EXPECT_EQ(box->maxValue(), r.max) << r.reported;
    }
    // A value of the wrong class is no reach.
    deliver(p, ostrel_oc_ctl::ZCAudioDelayCtlr::kPropMaxDelayUnits, ostrel_base::String::create(uiMemory(), "12"));
    EXPECT_EQ(slider->maxValue(), 1.0f);
    pumpFor(10);
    EXPECT_EQ(moduleInt(p, 16), kept) << "the module's length is its own";
}

// The composite panel keeps the module's interface bindings when they come and sets itself up
// again with them; an answer of another class is none.
TEST_F(ProcessorPanelsTest, CompositePanelTakesItsBindings)
{
    ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("Composite"), QStringLiteral("Composite"),
                                    QStringLiteral("Ostl_MonoNote"), mono, QString(), stack.get()};
    auto made = ostrel_oc_ctl::ZCPanelClasses::make(QStringLiteral("ZCCompositeModCtlr"), args);
    ASSERT_NE(made, nullptr);
    auto* p = dynamic_cast<ostrel_oc_ctl::ZCCompositeModCtlr*>(stack->insertModuleCtlr(std::move(made), -1, false));
    ASSERT_NE(p, nullptr);
    pumpFor(10);
    EXPECT_TRUE(p->supportsModuleSettings());
    const int runs = p->setupRuns();
    const int32_t tags = p->nextTagNum();
    EXPECT_GE(runs, 1);
    // A MonoNote has no bindings to give: nothing came back.
    EXPECT_EQ(p->uiBindings(), nullptr);
    deliver(p, ostrel_oc_ctl::ZCCompositeModCtlr::kPropUiBindings, ostrel_base::Integer::create(uiMemory(), 3));
    EXPECT_EQ(p->uiBindings(), nullptr);
    EXPECT_EQ(p->setupRuns(), runs);
    ostrel_base::HashMap* bindings = ostrel_base::HashMap::create(uiMemory(), 4);
    deliver(p, ostrel_oc_ctl::ZCCompositeModCtlr::kPropUiBindings, bindings);
    EXPECT_EQ(p->uiBindings(), bindings);
    EXPECT_EQ(p->setupRuns(), runs + 1);
    // The header is made once: a second set-up hands out no new tags.
    EXPECT_EQ(p->nextTagNum(), tags);
    ASSERT_NE(p->bypassBtn(), nullptr);
    EXPECT_EQ(p->bypassBtn()->tag(), 1);
}

TEST_F(ProcessorPanelsTest, Pictures)
{
    showColumn();
    for (const PanelRef& ref : kPanels) {
        SCOPED_TRACE(ref.ref);
        ZCModuleCtlr* p = add(ref);
        ASSERT_NE(p, nullptr);
        pumpFor(20);
        stack->layoutModules(0);
        const QString name = QString::fromLatin1(ref.ctlrClass) + QStringLiteral("/body");
        const QImage shot = shootBody(p, name);
        // The body's far corner is the body's colour: nothing drawn past the table.
        const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg"));
        const QPoint corner(p->bodyView()->width() - 4, 4);
        EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, corner), bg, 10))
            << ostrel_views_test::probe(shot, corner).name().toStdString();
        // A visible caption is inked.
        for (auto* label : p->bodyView()->findChildren<ostrel_views::ZVLabel*>()) {
            if (label->isHidden() || label->label().size() < 2) continue;
            const QRect r(label->mapTo(p->bodyView(), QPoint(0, 0)), label->size());
            int inked = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (!ostrel_views_test::sameColor(ostrel_views_test::probe(shot, QPoint(x, y)), bg, 40)) ++inked;
            EXPECT_GT(inked, 10) << label->label().toStdString();
            break;
        }
    }
    stack->stackBox()->hide();
}

} // namespace
} // namespace ostrel_oc_ctl_test
