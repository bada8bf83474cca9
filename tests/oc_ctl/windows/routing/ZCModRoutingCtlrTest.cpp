// Routing boxes and their sockets: the port layout of module and patchbay boxes, the socket
// geometry, the port renames, and the cable gestures against modules that record what they are
// sent.
#include "oc_ctl/windows/routing/RoutingFixture.h"
#include "views/support/ViewTestSupport.h"

#include "event/PropertyChangedMessage.h"
#include "model/framework/PortKey.h"
#include "model/framework/PortRefObject.h"
#include "oc_ctl/modpanels/stack/ZCPlaceholderCtlr.h"
#include "oc_ctl/modpanels/stack/ZCPlaceholderRoutingCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/routing/ZVBezierCable.h"
#include "views/menu/ZVMenuPopper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCModRoutingCtlr;
using ostrel_oc_ctl::ZMPortRefValue;
using ostrel_oc_ctl::ZVPortView;
using ostrel_views::ZVMouseEvent;

constexpr uint32_t kMidi = 1, kAudio = 2, kCv = 0;

std::vector<PortDef> sevenPorts()
{
    return {{"In 1", kMidi, 0, 0, 10}, {"In 2", kMidi, 0, 1, 11}, {"In 3", kAudio, 0, 0, 12}, {"Out 1", kMidi, 1, 0, 13},
            {"Out 2", kMidi, 1, 1, 14}, {"Out 3", kAudio, 1, 0, 15}, {"Out 4", kAudio, 1, 1, 16}};
}

class ModRoutingTest : public RoutingFixture {};

TEST_F(ModRoutingTest, ModuleBoxLayoutTable)
{
    struct Case {
        const char* what;
        std::vector<PortDef> defs;
        float boxWidth;
        float bodyHeight;
        std::vector<QPointF> origins; // of the visible sockets, in order
        float socketWidth;
    };
    std::vector<PortDef> hidden = sevenPorts();
    hidden[2].flags = ostrel_model::PortMeta::kFlagHidden;
    std::vector<PortDef> placed = {{"In", kMidi, 0, 0, 10, 0, 300.0f, -1.0f}, {"Out", kMidi, 1, 0, 11, 0, -1.0f, 5.0f}};
    const Case cases[] = {
        // 10 + 10 + 2 x 30; the first row at (80 - 10 + 10) - 30, the seventh alone in the second.
        {"seven ports, two rows", sevenPorts(), 760.0f, 80.0f,
         {{20, 50}, {140, 50}, {260, 50}, {380, 50}, {500, 50}, {620, 50}, {20, 20}}, 100.0f},
        // The hidden definition takes no slot: six fill one row.
        {"one hidden", hidden, 760.0f, 50.0f, {{20, 20}, {140, 20}, {260, 20}, {380, 20}, {500, 20}, {620, 20}}, 100.0f},
        // A positive x or y of the definition wins over the column and the row.
        {"explicit x and y", placed, 760.0f, 50.0f, {{300, 20}, {140, 5}}, 100.0f},
        // The stack's usual 640 points: at 120 apart the sixth socket would end at 720, past the
        // edge. The columns close up to (640 - 20 - 4) / 6 = 102 apart, the sockets 96 wide.
        {"a 640-point box", hidden, 640.0f, 50.0f, {{20, 20}, {122, 20}, {224, 20}, {326, 20}, {428, 20}, {530, 20}}, 96.0f},
        {"explicit x in a 640-point box", placed, 640.0f, 50.0f, {{300, 20}, {122, 5}}, 96.0f},
    };
    int32_t module = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cacheMeta(c.defs);
        ZCModRoutingCtlr* box = addBox(this->module, QStringLiteral("Box %1").arg(++module), c.defs);
        ASSERT_NE(box, nullptr);
        box->bodyView()->setFrameSize(QSizeF(c.boxWidth, box->bodyView()->frame().height()));
        box->fitSocketsToWidth();
        EXPECT_FLOAT_EQ(float(box->bodyView()->frame().height()), c.bodyHeight);
        const std::vector<ZVPortView*>& views = box->boxPortViews();
        ASSERT_EQ(views.size(), c.origins.size());
        for (size_t i = 0; i < views.size(); ++i) {
            EXPECT_EQ(views[i]->frame().topLeft(), c.origins[i]) << i;
            EXPECT_EQ(views[i]->frame().size(), QSizeF(c.socketWidth, 19));
            EXPECT_LE(views[i]->frame().right(), c.boxWidth) << i << ": inside the box";
        }
        routing->removeModuleCtlr(box);
    }
}

TEST_F(ModRoutingTest, PatchbayBoxLayoutTable)
{
    // Three MIDI ports, then two audio ports: a free slot at the change of type.
    const std::vector<PortDef> defs = {{"M1", kMidi, 1, 0, 0, 0, -1, -1, -3}, {"M2", kMidi, 1, 1, 1, 0, -1, -1, -3},
                                       {"M3", kMidi, 1, 2, 2, 0, -1, -1, -3}, {"A1", kAudio, 1, 0, 3, 0, -1, -1, -3},
                                       {"A2", kAudio, 1, 1, 4, 0, -1, -1, -3}};
    struct Case {
        float width;
        int32_t perRow;
        int32_t rows;
        std::vector<QPointF> origins;
    };
    const Case cases[] = {
        // Five a row: M1 M2 M3 _ A1 | A2. Body 10 + 2 + 2 x 120 = 252; rows at 252 - 2 + 10 - 120 x (r + 1).
        {120.0f, 5, 2, {{25, 140}, {44, 140}, {63, 140}, {101, 140}, {25, 20}}},
        // Narrower than one socket and its margin: still one a row, never none.
        {30.0f, 1, 6, {{25, 620}, {25, 500}, {25, 380}, {25, 140}, {25, 20}}},
    };
    cacheMeta(defs, "Ostl_PbayPortsOut");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(ZCModRoutingCtlr::pbayPortsPerRow(c.width), c.perRow);
        ZCModRoutingCtlr* box = addBox(module, QStringLiteral("Pbay"), {}, "Ostl_PbayPortsOut");
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isPatchbay());
        const QRectF f = box->bodyView()->frame();
        box->bodyView()->setFrame(QRectF(f.x(), f.y(), c.width, f.height()));
        ostrel_base::ArrayList* list = portList(defs);
        EXPECT_EQ(ZCModRoutingCtlr::calcNumPbayPortRows(list, c.perRow), c.rows);
        box->createPortViews(list);
        EXPECT_FLOAT_EQ(float(box->bodyView()->frame().height()), 10.0f + 2.0f + c.rows * 120.0f);
        const std::vector<ZVPortView*>& views = box->boxPortViews();
        ASSERT_EQ(views.size(), c.origins.size());
        for (size_t i = 0; i < views.size(); ++i) {
            EXPECT_EQ(views[i]->frame().topLeft(), c.origins[i]) << i;
            EXPECT_EQ(views[i]->orientation(), 2);
            // The patchbay's ports carry their own (negative) module number.
            EXPECT_EQ(views[i]->portRefValue().moduleId(), -3);
        }
        routing->removeModuleCtlr(box);
    }
}

TEST_F(ModRoutingTest, SocketReferenceAndNames)
{
    const std::vector<PortDef> defs = {{"Midi In", kMidi, 0, 1, 21}, {"Audio Out", kAudio, 1, 0, 22}};
    cacheMeta(defs);
    ZCModRoutingCtlr* box = addBox(module, QStringLiteral("Mono 1"), defs);
    ASSERT_NE(box, nullptr);
    ZVPortView* in = box->boxPortViews().at(0);
    // Mode = direction, port id = the definition's index, module id = the module's.
    EXPECT_EQ(in->portRefValue(), ZMPortRefValue(0, kMidi, 1, int32_t(module.id)));
    EXPECT_EQ(in->longName(), QStringLiteral("Mono 1 : Midi In"));
    EXPECT_EQ(in->objectName(), QStringLiteral("portView:%1:0:1").arg(module.id));
    EXPECT_EQ(box->ownPortViewForRef(ZMPortRefValue(1, kAudio, 0, int32_t(module.id))), box->boxPortViews().at(1));
    box->setModuleNameAndPorts(QStringLiteral("Lead"));
    EXPECT_EQ(in->longName(), QStringLiteral("Lead : Midi In"));
    // Each socket asked for the module's current connections of its parameter.
    cycle();
    EXPECT_EQ(portCommands(ostrel_event::ParamChangeCommand::kGetPortRefs).size(), 2u);
}

TEST_F(ModRoutingTest, PortRenameRule)
{
    const std::vector<PortDef> defs = {{"a", kMidi, 0, 2, 1}, {"b", kMidi, 1, 2, 2}, {"c", kMidi, 0, 102, 3},
                                       {"d", kMidi, 1, 102, 4}};
    cacheMeta(defs);
    ZCModRoutingCtlr* box = addBox(module, QStringLiteral("M"), defs);
    ASSERT_NE(box, nullptr);
    auto rename = [&](uint32_t direction, int32_t index, const char* name) {
        auto* arg = ostrel_base::PortRefObject::create(ui.mm, ostrel_model::PortKey::make(kMidi, direction, index, 0));
        auto* message = ostrel_event::PropertyChangedMessage::create(ui.mm, module, ostrel_base::EntityId{}, 6005, arg,
                                                                     ostrel_base::String::create(ui.mm, name));
        box->handleEvent(message);
    };
    const std::vector<ZVPortView*>& v = box->boxPortViews();
    rename(0, 2, "x"); // seen from the far side: names the output
    EXPECT_EQ(v[1]->portName(), QStringLiteral("x"));
    EXPECT_EQ(v[0]->portName(), QStringLiteral("a"));
    rename(1, 2, "y"); // names the input
    EXPECT_EQ(v[0]->portName(), QStringLiteral("y"));
    rename(2, 2, "z"); // a bus port: id + 100, both modes
    EXPECT_EQ(v[2]->portName(), QStringLiteral("z"));
    EXPECT_EQ(v[3]->portName(), QStringLiteral("z"));
    EXPECT_EQ(v[3]->longName(), QStringLiteral("M : z"));
    // No port reference, or no text: nothing changes.
    box->handleEvent(ostrel_event::PropertyChangedMessage::create(ui.mm, module, ostrel_base::EntityId{}, 6005, nullptr,
                                                                  ostrel_base::String::create(ui.mm, "w")));
    EXPECT_EQ(v[0]->portName(), QStringLiteral("y"));
}

TEST(ZVPortViewGeometryTest, FourOrientationAndModeCases)
{
    struct Case {
        QSizeF size;
        uint32_t mode;
        QPointF cablePoint;
        float offsetX; // frame x is 10
        QPointF inBand, outOfBand;
    };
    const Case cases[] = {
        {{100, 19}, 0, {9.5, 9.5}, 19.5f, {16, 9}, {17, 9}},   // horizontal input: the left end
        {{100, 19}, 1, {90.5, 9.5}, 100.5f, {84, 9}, {83, 9}}, // horizontal output: the right end
        {{19, 100}, 0, {9.5, 90.5}, 19.5f, {9, 84}, {9, 83}},  // vertical input: the top end (y-up)
        {{19, 100}, 1, {9.5, 9.5}, 19.5f, {9, 16}, {9, 17}},   // vertical output: the bottom end
    };
    for (const Case& c : cases) {
        ZVPortView view(QRectF(QPointF(10, 10), c.size), nullptr);
        view.setPortRef(ZMPortRefValue(c.mode, kMidi, 0, 5));
        EXPECT_EQ(view.orientation(), c.size.width() > c.size.height() ? 1 : 2);
        EXPECT_EQ(view.cablePoint(), c.cablePoint);
        EXPECT_FLOAT_EQ(view.cableFrameOffsetX(), c.offsetX);
        EXPECT_TRUE(view.pointInCableBox(c.inBand));
        EXPECT_FALSE(view.pointInCableBox(c.outOfBand));
        // The attachment point lies inside the drawn tab, at its rounded end, and the far
        // corner of the square end is part of the tab too.
        EXPECT_TRUE(view.outline().contains(c.cablePoint));
        const QPointF squareCorner = c.size.width() > c.size.height()
                                         ? QPointF(c.mode == 1 ? 0.5 : c.size.width() - 0.5, 0.5)
                                         : QPointF(0.5, c.mode == 1 ? c.size.height() - 0.5 : 0.5);
        EXPECT_TRUE(view.outline().contains(squareCorner));
        EXPECT_NEAR(view.outline().boundingRect().width(), c.size.width(), 0.01);
        EXPECT_NEAR(view.outline().boundingRect().height(), c.size.height(), 0.01);
    }
}

// Two modules side by side in a shown routing column: a sequencer's MIDI output and a synth's
// MIDI and audio inputs.
class CableGestureTest : public RoutingFixture {
protected:
    void SetUp() override
    {
        RoutingFixture::SetUp();
        cacheMeta(defs);
        source = addBox(module, QStringLiteral("Seq"), {defs[0], defs[3]});
        target = addBox(secondModule, QStringLiteral("Synth"), {defs[1], defs[2]});
        showColumn();
        QApplication::processEvents();
        cycle();
        clear();
        out = source->boxPortViews().at(0);
        midiIn = target->boxPortViews().at(0);
        audioIn = target->boxPortViews().at(1);
        cvIn = source->boxPortViews().at(1);
    }
    static ZVMouseEvent at(QPointF p)
    {
        ZVMouseEvent e;
        e.location = p;
        e.button = Qt::LeftButton;
        e.buttons = Qt::LeftButton;
        return e;
    }
    // A drag from the output's band to a point of another socket, released there.
    void dragTo(ZVPortView* to, QPointF pointInTo)
    {
        out->mouseDown(at(out->cablePoint()));
        const QPointF p = out->fromWindow(to->toWindow(pointInTo));
        out->mouseDragged(at(p));
        out->mouseUp(at(p));
        cycle();
    }

    const std::vector<PortDef> defs = {
        {"Midi Out", kMidi, 1, 0, 30}, {"Midi In", kMidi, 0, 0, 31}, {"Audio In", kAudio, 0, 0, 32}, {"Cv In", kCv, 0, 0, 33}};
    ZCModRoutingCtlr* source = nullptr;
    ZCModRoutingCtlr* target = nullptr;
    ZVPortView* out = nullptr;
    ZVPortView* midiIn = nullptr;
    ZVPortView* audioIn = nullptr;
    ZVPortView* cvIn = nullptr;
};

TEST_F(CableGestureTest, BandPressDragsACableBodyPressMovesTheSocket)
{
    const QRectF before = midiIn->frame();
    // A press in the middle moves the socket by the pointer's travel, kept inside the box.
    midiIn->mouseDown(at(QPointF(50, 9)));
    EXPECT_EQ(midiIn->dragging(), 1);
    midiIn->mouseDragged(at(QPointF(80, 19)));
    EXPECT_EQ(midiIn->frame().topLeft(), before.topLeft() + QPointF(30, 10));
    midiIn->mouseDragged(at(QPointF(5000, 5000)));
    const QRectF body = target->bodyView()->bounds();
    EXPECT_EQ(midiIn->frame().topLeft(), QPointF(body.width() - 100, body.height() - 19));
    midiIn->mouseUp(at(QPointF(5000, 5000)));
    EXPECT_FALSE(routing->routingBgView()->draggingANewCable());
    EXPECT_EQ(routing->newCable(), nullptr);

    // A press in the band leaves the socket where it is and starts a cable.
    const QRectF outBefore = out->frame();
    out->mouseDown(at(QPointF(95, 9)));
    EXPECT_EQ(out->dragging(), 0);
    EXPECT_TRUE(routing->routingBgView()->draggingANewCable());
    out->mouseDragged(at(QPointF(300, 200)));
    ASSERT_NE(routing->newCable(), nullptr);
    EXPECT_TRUE(routing->newCable()->isVisible());
    EXPECT_FALSE(routing->newCable()->drawEndCircles());
    out->mouseUp(at(QPointF(300, 200)));
    EXPECT_FALSE(routing->newCable()->isVisible());
    EXPECT_EQ(out->frame(), outBefore);
    cycle();
    EXPECT_TRUE(portCommands(ostrel_event::ParamChangeCommand::kAddPortRef).empty());
}

TEST_F(CableGestureTest, OutputToInputSendsOneAdditionFromTheOutput)
{
    // Over the input's band the drag snaps to it.
    out->mouseDown(at(out->cablePoint()));
    out->mouseDragged(at(out->fromWindow(midiIn->toWindow(QPointF(5, 9)))));
    EXPECT_EQ(routing->routingBgView()->targetPortView(), midiIn);
    EXPECT_TRUE(routing->newCable()->drawEndCircles());
    out->mouseUp(at(out->fromWindow(midiIn->toWindow(QPointF(5, 9)))));
    cycle();
    std::vector<ostrel_event::ParamChangeCommand*> adds = portCommands(ostrel_event::ParamChangeCommand::kAddPortRef);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0]->getParamId(), 30u);
    EXPECT_EQ(adds[0]->getTarget(), module);
    const ostrel_base::ParamValue& v = adds[0]->getParamValue();
    EXPECT_EQ(v.getPortMode(), 0);
    EXPECT_EQ(v.getPortType(), kMidi);
    EXPECT_EQ(v.getModuleId(), int32_t(secondModule.id));
    // Then both ends ask their modules what they hold, and show only that: a module that has not
    // answered (or refused) shows no cable.
    std::vector<ostrel_event::ParamChangeCommand*> asks =
        portCommands(ostrel_event::ParamChangeCommand::kGetPortRefs);
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[0]->getParamId(), 30u);
    EXPECT_EQ(asks[1]->getParamId(), 31u);
    EXPECT_FALSE(out->connectedToPort(&midiIn->portRefValue()));
    report(source, 30, 0, midiIn->portRefValue());
    report(target, 31, 0, out->portRefValue());
    EXPECT_TRUE(out->connectedToPort(&midiIn->portRefValue()));
    EXPECT_TRUE(midiIn->connectedToPort(&out->portRefValue()));

    // The same pair again: nothing new.
    clear();
    dragTo(midiIn, QPointF(5, 9));
    EXPECT_TRUE(portCommands(ostrel_event::ParamChangeCommand::kAddPortRef).empty());
    EXPECT_TRUE(out->connectedToPort(&midiIn->portRefValue()));
}

// A cable the module has not taken is never drawn, not even until its answer; the cables the
// socket already holds stay drawn all the while, and a refusal (the answer without the new
// entry) leaves them as they were.
TEST_F(CableGestureTest, AnUnansweredOrRefusedCableIsNeverDrawnAndHeldCablesStay)
{
    const QColor midi = ostrel_views::ZVViewManager::colorForPortType(int32_t(kMidi));
    // Counted with no socket selected: a selected socket draws its own outline.
    auto midiPixels = [&] {
        routing->deselectAllPortViews();
        QApplication::processEvents();
        const QImage shot = ostrel_views_test::grabImage(routing->stackBox());
        const QSize size = ostrel_views_test::logicalSize(shot);
        int n = 0;
        for (int y = 0; y < size.height(); y += 2)
            for (int x = 0; x < size.width(); x += 2)
                if (ostrel_views_test::sameColor(ostrel_views_test::probe(shot, x, y), midi, 10)) ++n;
        return n;
    };
    // The output already holds a cable to the synth's MIDI input, which the synth confirms too.
    report(source, 30, 0, midiIn->portRefValue());
    report(target, 31, 0, out->portRefValue());
    // A second cable from the same output, to the MIDI input of a third box.
    const PortDef extra = {"Midi In 2", kMidi, 0, 1, 34};
    std::vector<PortDef> all = defs;
    all.push_back(extra);
    cacheMeta(all);
    ZCModRoutingCtlr* other = addBox(secondModule, QStringLiteral("Other"), {extra});
    ASSERT_NE(other, nullptr);
    routing->updateLayout(false);
    QApplication::processEvents();
    ZVPortView* in2 = other->boxPortViews().at(0);
    const int held = midiPixels();
    ASSERT_GT(held, 20) << "the held cable is drawn";
    clear();
    dragTo(in2, QPointF(5, 9));
    ASSERT_EQ(portCommands(ostrel_event::ParamChangeCommand::kAddPortRef).size(), 1u);
    // Asked, not answered: the old cable is still there, the new one is not.
    EXPECT_TRUE(out->connectedToPort(&midiIn->portRefValue()));
    EXPECT_FALSE(out->connectedToPort(&in2->portRefValue()));
    EXPECT_EQ(midiPixels(), held) << "nothing more is drawn before the module answers";
    // The request that follows the addition carries it; the answer's end names it back.
    // (The input's own side asks too, carrying nothing: it sent nothing.)
    ostrel_base::ParamValue asked;
    int carrying = 0;
    for (ostrel_event::ParamChangeCommand* ask : portCommands(ostrel_event::ParamChangeCommand::kGetPortRefs))
        if (ask->getParamValue().isPortRef()) {
            asked = ask->getParamValue();
            ++carrying;
        }
    ASSERT_EQ(carrying, 1);
    EXPECT_EQ(asked.getModuleId(), in2->portRefValue().moduleId());
    EXPECT_EQ(asked.getPortIndex(), in2->portRefValue().portId());
    // The module refuses: it answers with what it held, and its end names the cable asked for.
    report(source, 30, 0, midiIn->portRefValue());
    EXPECT_TRUE(source->lastRefusal().isEmpty()) << "nothing told before the answer is complete";
    source->portRefsListed(30, 1, asked);
    EXPECT_FALSE(out->connectedToPort(&in2->portRefValue()));
    EXPECT_EQ(midiPixels(), held);
    EXPECT_EQ(source->lastRefusal(), QStringLiteral("The cable from %1 to %2 was not connected: all 1 of its "
                                                    "connections are in use.\n")
                                         .arg(out->longName(), in2->longName()));
    // An end naming a cable the socket holds, or naming none, tells nothing.
    const QString told = source->lastRefusal();
    source->portRefsListed(30, 1, ostrel_base::ParamValue::fromPortRef(uint8_t(midiIn->portRefValue().portType()),
                                                                       uint8_t(midiIn->portRefValue().portMode()),
                                                                       int16_t(midiIn->portRefValue().portId()),
                                                                       int16_t(midiIn->portRefValue().moduleId())));
    source->portRefsListed(30, 1, ostrel_base::ParamValue());
    EXPECT_EQ(source->lastRefusal(), told);
    // It takes it after all: the answer draws the second cable.
    report(source, 30, 1, in2->portRefValue());
    EXPECT_TRUE(out->connectedToPort(&in2->portRefValue()));
    EXPECT_GT(midiPixels(), held);
}

TEST_F(CableGestureTest, NoConnectionToAnotherTypeTheSameModeOrNowhere)
{
    struct Case {
        const char* what;
        ZVPortView* to;
        QPointF point;
    };
    const Case cases[] = {
        {"another type", nullptr, QPointF(5, 9)},          // the audio input
        {"outside the band", nullptr, QPointF(60, 9)},      // the MIDI input's middle
        {"the box it started from", nullptr, QPointF(5, 9)}, // the sequencer's CV input
    };
    ZVPortView* targets[] = {audioIn, midiIn, cvIn};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        dragTo(targets[i], cases[i].point);
        EXPECT_TRUE(portCommands(ostrel_event::ParamChangeCommand::kAddPortRef).empty());
        EXPECT_FALSE(out->connectedToPort(&targets[i]->portRefValue()));
    }
    // Released over the background, away from every box.
    out->mouseDown(at(out->cablePoint()));
    out->mouseUp(at(QPointF(-400, -400)));
    cycle();
    EXPECT_TRUE(portCommands(ostrel_event::ParamChangeCommand::kAddPortRef).empty());
    // An input of the same mode as the cable's source takes nothing either.
    EXPECT_FALSE(midiIn->cablePointConnectable(midiIn->toWindow(QPointF(5, 9)), kMidi, 0));
    EXPECT_TRUE(midiIn->cablePointConnectable(midiIn->toWindow(QPointF(5, 9)), kMidi, 1));
}

TEST_F(CableGestureTest, DisconnectAllSendsEachEntryAndTheCablesWaitForTheReport)
{
    // The module holds three connections of its output.
    const ZMPortRefValue refs[] = {midiIn->portRefValue(), ZMPortRefValue(0, kMidi, 1, int32_t(secondModule.id)),
                                   ZMPortRefValue(0, kMidi, 2, int32_t(secondModule.id))};
    for (uint32_t i = 0; i < 3; ++i) report(source, 30, i, refs[i]);
    ASSERT_EQ(out->portRefArray()->count(), 3);
    out->rebuildDisconnectMenu();
    // Only the connection whose socket is shown gets an item; "Disconnect All" comes last.
    const std::shared_ptr<ostrel_views::ZVMenu>& menu = out->contextualMenu();
    ASSERT_EQ(menu->numItems(), 2);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), QStringLiteral("Disconnect Synth : Midi In"));
    EXPECT_EQ(menu->itemAtIndex(1)->tag(), ZVPortView::kDisconnectAllTag);

    out->menuItem(ostrel_views::ZVMenuChoice{ZVPortView::kDisconnectAllTag, QVariant(), QString()});
    cycle();
    std::vector<ostrel_event::ParamChangeCommand*> removes =
        portCommands(ostrel_event::ParamChangeCommand::kRemovePortRef);
    ASSERT_EQ(removes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(removes[i]->getParamValue().getPortIndex(), refs[i].portId());
    // The list changes only when the module reports the parameter back.
    EXPECT_EQ(out->portRefArray()->count(), 3);
    source->updateParamId(30, uint32_t(-1), nullptr, 0);
    EXPECT_EQ(out->portRefArray()->count(), 0);

    // One item removes its own entry.
    clear();
    report(source, 30, 0, refs[0]);
    out->rebuildDisconnectMenu();
    ostrel_views::ZVMenuItem* item = out->contextualMenu()->itemAtIndex(0);
    out->menuItem(ostrel_views::ZVMenuChoice{item->tag(), item->objectValue(), item->title()});
    cycle();
    ASSERT_EQ(portCommands(ostrel_event::ParamChangeCommand::kRemovePortRef).size(), 1u);
}

TEST_F(CableGestureTest, AFifthConnectionGoesAtTheEndAndAFreedSlotIsReused)
{
    for (int16_t i = 0; i < 4; ++i) out->connectToPort(ZMPortRefValue(0, kMidi, i, 77), false);
    out->connectToPort(ZMPortRefValue(0, kMidi, 9, 77), false);
    ASSERT_EQ(out->portRefArray()->size(), 5);
    EXPECT_EQ(static_cast<const ZMPortRefValue*>(ostrel_views::zvPortRefIn(out->portRefArray()->objectAtIndex(4)))
                  ->portId(),
              9);
    // A null reference in a slot counts as free.
    report(source, 30, 1, ZMPortRefValue(0, kMidi, 0, -999));
    out->connectToPort(ZMPortRefValue(0, kMidi, 12, 77), false);
    EXPECT_EQ(static_cast<const ZMPortRefValue*>(ostrel_views::zvPortRefIn(out->portRefArray()->objectAtIndex(1)))
                  ->portId(),
              12);
    EXPECT_EQ(out->portRefArray()->size(), 5);
    // An input tells its module nothing about a module-to-module cable, but does for a patchbay port.
    clear();
    midiIn->connectToPort(ZMPortRefValue(1, kMidi, 4, 77), true);
    midiIn->connectToPort(ZMPortRefValue(1, kMidi, 0, -1), true);
    cycle();
    std::vector<ostrel_event::ParamChangeCommand*> adds = portCommands(ostrel_event::ParamChangeCommand::kAddPortRef);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0]->getParamValue().getModuleId(), -1);
}

// The patchbay's port-list properties reach the column's hook with their type and mode; the
// neighbouring properties do not.
TEST_F(ModRoutingTest, PatchbayListPropertiesReachTheHookByTypeAndMode)
{
    struct Recording : ostrel_oc_ctl::ZCRoutingCtlr {
        using ZCRoutingCtlr::ZCRoutingCtlr;
        void updatePatchbayForType(int32_t type, int32_t mode, ostrel_base::ArrayList* list) override
        {
            calls.push_back({type, mode, list != nullptr});
        }
        std::vector<std::tuple<int32_t, int32_t, bool>> calls;
    };
    Recording column(main.get(), nullptr);
    column.setParent(main.get());
    main->setupController(&column, 4);
    struct Case {
        uint32_t property;
        bool reaches;
        int32_t type, mode;
    };
    const Case cases[] = {{5000, true, 0, 0}, {5002, true, 2, 0}, {5004, true, 4, 0}, {5010, true, 0, 1},
                          {5014, true, 4, 1}, {4999, false, 0, 0}, {5005, false, 0, 0}, {5009, false, 0, 0},
                          {5015, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        column.calls.clear();
        column.handleEvent(ostrel_event::PropertyChangedMessage::create(ui.mm, module, ostrel_base::EntityId{}, c.property,
                                                                        nullptr, ostrel_base::ArrayList::create(ui.mm, 1)));
        if (!c.reaches) {
            EXPECT_TRUE(column.calls.empty());
            continue;
        }
        ASSERT_EQ(column.calls.size(), 1u);
        EXPECT_EQ(column.calls[0], std::make_tuple(c.type, c.mode, true));
    }
}

// The placeholder's routing box takes fewer kinds than its panel: only the mono and poly note
// sequencers, and the hosted plug-ins by the kind their identifier contains.
TEST(PlaceholderRoutingBoxTest, AcceptanceTable)
{
    struct Case {
        int32_t type;
        const char* ref;
        bool box;
        bool panel;
    };
    const Case cases[] = {
        {1, "Ostl_MonoNote", true, true},
        {1, "Ostl_PolyNote", true, true},
        {1, "Ostl_DrumSeq", false, true},
        {1, "Ostl_MonoNoteX", false, false},
        {2, "Ostl_Cu_aumu_dls_appl", true, true},
        {2, "Ostl_DrumKit", false, true},
        {3, "Ostl_Cu_aufx_mrev_appl", true, true},
        {3, "x_aumf_y", true, true},
        {3, "Ostl_RingMod", false, true},
        {0, "Ostl_MonoNote", false, false},
        {4, "Ostl_Cu_aufx_mrev_appl", false, false},
        {1, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " type " + std::to_string(c.type));
        EXPECT_EQ(ostrel_oc_ctl::ZCPlaceholderRoutingCtlr::routingBoxAccepts(c.type, QString::fromLatin1(c.ref)), c.box);
        EXPECT_EQ(ostrel_oc_ctl::ZCPlaceholderCtlr::placeholderTypeAccepts(c.type, QString::fromLatin1(c.ref)), c.panel);
    }
}

} // namespace
} // namespace ostrel_oc_ctl_test
