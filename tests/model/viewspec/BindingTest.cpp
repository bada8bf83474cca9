// The five kinds of binding turn a widget's value into the command that changes the model, sent
// from the view's entity to the target's; each kind's edge cases in one table or test.
#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/PortRefBinding.h"
#include "model/viewspec/PropertyBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "model/viewspec/ViewSpecSink.h"

#include "base/Float.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyCommand.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace ostrel_viewspec_test {
namespace {

using ostrel_base::Command;
using ostrel_base::Integer;
using ostrel_base::ParamValue;
using ostrel_event::ParamChangeCommand;
using ostrel_event::PropertyCommand;
using ostrel_model::Binding;
using ostrel_model::EventBinding;
using ostrel_model::MultiEventBinding;
using ostrel_model::ParamBinding;
using ostrel_model::PortRefBinding;
using ostrel_model::PropertyBinding;

using BindingTest = SinkTest;

TEST_F(BindingTest, KindsAnswerTheirTypesAndDistinctCodes)
{
    // The array order is the expected numbering: the binding at position i must answer type i + 1,
    // so param is 1, property 2, event 3, multi-event 4 and port reference 5. A kind inserted in
    // the middle would shift the ones after it and fail the loop.
    Binding* kinds[] = {ParamBinding::createEmpty(mm(), view), PropertyBinding::createEmpty(mm(), view),
                        EventBinding::create(mm(), view, 1, target, 5000, 0),
                        MultiEventBinding::create(mm(), view, 1, target),
                        PortRefBinding::create(mm(), view, 1, target, 1, 0, 200)};
    std::set<uint32_t> codes;
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(kinds[i]->getBindingType(), i + 1);
        // The set drops duplicates, so five entries after the loop prove that no two kinds share a
        // type code.
        codes.insert(kinds[i]->getTypeCode());
    }
    EXPECT_EQ(codes.size(), 5u);
    // An empty param binding knows its view but has no parameter yet. Its index starts at -1, not
    // 0, because 0 is a real index that would override the widget's.
    auto* empty = static_cast<ParamBinding*>(kinds[0]);
    EXPECT_EQ(empty->getParamId(), 0u);
    EXPECT_EQ(empty->getIndex(), -1);
    EXPECT_EQ(empty->getViewEid(), view);
}

// One row of the index rule: the index the binding was created with, the index passed along with
// the change, and the one expected in the command.
struct IndexCase {
    int32_t own;
    uint32_t widget;
    uint32_t sent;
};

TEST_F(BindingTest, ParamBindingSendsTheCurrentPresetWithTheIndexRuleAndTheSenderReference)
{
    // An own index of -1 lets the widget's index through, so {-1, 5, 5} sends 5. Otherwise the
    // binding's index wins: {2, 5, 2} sends 2, and {0, 7, 0} shows that 0 counts as an index and
    // not as "unset".
    const IndexCase cases[] = {{-1, 5, 5}, {2, 5, 2}, {0, 7, 0}};
    for (const IndexCase& c : cases) {
        ParamBinding* b = ParamBinding::create(mm(), view, 4, target, 101, c.own);
        // Here 42 is the new value and 9250017 the sender's reference. They travel in separate
        // fields, the first in getParamValue() and the second in getValue(), which are easy to mix
        // up.
        b->intValueChanged(c.widget, 42, 9250017, nullptr);
        // The command is delivered within the call above, so it can be read without draining the
        // domain. only() also fails when a change posts more than one event.
        auto* command = only<ParamChangeCommand>();
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->getType(), 2001u);
        EXPECT_EQ(command->getIndex(), c.sent) << "own index " << c.own;
        EXPECT_EQ(command->getParamId(), 101u);
        EXPECT_TRUE(command->getParamValue() == ParamValue::fromInt(42));
        EXPECT_EQ(command->getPresetNum(), -1);
        EXPECT_EQ(command->getValue(), 9250017u);
        EXPECT_EQ(command->getSource(), view);
        EXPECT_EQ(command->getTarget(), target);
        // Releases the kept command, so that only() finds a single event again in the next row.
        clear();
    }
}

TEST_F(BindingTest, UndoCopyNamesThePassedPresetWhileTheCommandChangesTheCurrentOne)
{
    ParamBinding* b = ParamBinding::create(mm(), view, 4, target, 101, -1);
    Command* undo = nullptr;
    // Index 3, preset 6, reference 77. The command sent and the undo copy carry the same index and
    // value and differ in the preset: -1 for the one sent, 6 for the copy, which thus still names
    // preset 6 if the current preset changes later.
    b->floatValueChangedAtIndex(3, 6, 77, &undo, 0.25f);
    auto* sent = only<ParamChangeCommand>();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->getPresetNum(), -1);
    EXPECT_TRUE(sent->getParamValue() == ParamValue::fromFloat(0.25f));
    auto* copy = dynamic_cast<ParamChangeCommand*>(undo);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, sent);
    EXPECT_EQ(copy->getPresetNum(), 6);
    EXPECT_EQ(copy->getIndex(), 3u);
    EXPECT_TRUE(copy->getParamValue() == sent->getParamValue());
    clear();
    // The plain forms leave the preset out: the copy names the current preset.
    b->intValueChanged(0, 1, 77, &undo);
    // The second call has overwritten the same slot, so this reads the new copy and not the one
    // that named preset 6.
    EXPECT_EQ(dynamic_cast<ParamChangeCommand*>(undo)->getPresetNum(), -1);
}

TEST_F(BindingTest, SetDefaultSends2015ForTheIndex)
{
    // The binding's own index is -1, so the 9 passed here reaches the command. A reset to the
    // default has no sender reference, hence the value 0 below.
    ParamBinding::create(mm(), view, 4, target, 101, -1)->setDefaultValue(9);
    auto* command = only<ParamChangeCommand>();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->getType(), 2015u);
    EXPECT_EQ(command->getIndex(), 9u);
    EXPECT_EQ(command->getPresetNum(), -1);
    EXPECT_EQ(command->getValue(), 0u);
}

TEST_F(BindingTest, PropertyBindingPutsTheIndexInArgsAndOnlyIntChangesInTheIndexField)
{
    // createEmpty sets neither target nor property, so both must be given before a change can
    // reach the sink as property 1068.
    PropertyBinding* b = PropertyBinding::createEmpty(mm(), view);
    b->setTargetEid(target);
    b->setPropertyId(1068);
    // The address serves as a non-null marker and is not dereferenced. It shows that the binding
    // writes null into the slot, so a caller gets no undo copy from this kind.
    Command* undo = reinterpret_cast<Command*>(this); // cleared by the binding
    b->intValueChanged(3, 2, 0, &undo);
    EXPECT_EQ(undo, nullptr);
    b->floatValueChanged(3, 0, nullptr, 0.5f);
    auto* name = ostrel_base::String::create(mm(), "Lead");
    b->objectChanged(3, 0, name);
    ASSERT_EQ(events.size(), 3u);
    // The int change carries index 3 in the index field and in the Integer argument; the float and
    // object changes leave the field at 0. A receiver that reads the field alone would take those
    // two for index 0, so the argument is the place to look.
    const int32_t indexField[] = {3, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
        auto* command = dynamic_cast<PropertyCommand*>(events[i]);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->getType(), 3004u);
        EXPECT_EQ(command->getPropertyId(), 1068u);
        EXPECT_EQ(command->getIndex(), indexField[i]);
        auto* args = dynamic_cast<Integer*>(command->getArgObject());
        ASSERT_NE(args, nullptr);
        EXPECT_EQ(args->getValue(), 3);
    }
    // The loop above has already checked the type of each event, which is what lets these lines
    // use static_cast. Numbers arrive wrapped in an Integer or a Float, while an object arrives as
    // the very pointer that was passed in.
    EXPECT_EQ(dynamic_cast<Integer*>(static_cast<PropertyCommand*>(events[0])->getValueObject())->getValue(), 2);
    EXPECT_EQ(dynamic_cast<ostrel_base::Float*>(static_cast<PropertyCommand*>(events[1])->getValueObject())->getValue(),
              0.5f);
    EXPECT_EQ(static_cast<PropertyCommand*>(events[2])->getValueObject(), name);
}

TEST_F(BindingTest, EventBindingFiresOnlyForOne)
{
    struct Case {
        bool isFloat;
        float value;
        size_t sent;
    };
    // A float fires when its whole part is 1: 1.7 does, while 0.99, 2.0 and -1.5 do not. NAN and
    // 1e30 have no int32_t value and converting them is undefined in C++, so they need handling
    // before any cast and must send nothing.
    const Case cases[] = {{false, 0, 0}, {false, 1, 1}, {false, 2, 0}, {true, 1.7f, 1}, {true, 0.99f, 0},
                          {true, 2.0f, 0}, {true, -1.5f, 0}, {true, NAN, 0}, {true, 1e30f, 0}};
    EventBinding* b = EventBinding::create(mm(), view, 8, target, 5049, 77);
    auto* payload = Integer::create(mm(), 12);
    // The payload goes out as the command's argument, the same object each time. The value object
    // stays null, so the receiver learns nothing of the widget's value beyond the fact that the
    // event fired.
    b->setPayload(payload);
    for (const Case& c : cases) {
        if (c.isFloat)
            b->floatValueChanged(0, 0, nullptr, c.value);
        else
            b->intValueChanged(0, int32_t(c.value), 0, nullptr);
        EXPECT_EQ(events.size(), c.sent) << "value " << c.value;
        if (c.sent) {
            auto* command = dynamic_cast<ostrel_base::StandardCommand*>(events[0]);
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(command->getType(), 5049u);
            EXPECT_EQ(command->getArgObject(), payload);
            EXPECT_EQ(command->getValueObject(), nullptr);
        }
        clear();
    }
}

TEST_F(BindingTest, MultiEventBindingSendsTheEventAtTheValuesPosition)
{
    MultiEventBinding* b = MultiEventBinding::create(mm(), view, 8, target);
    for (uint32_t id : {0u, 3005u, 4001u})
        b->addEventId(id);
    EXPECT_EQ(b->getNumEventIds(), 3u);
    // A position past the end answers 0, the same as an entry whose id is 0.
    EXPECT_EQ(b->getEventIdAt(9), 0u);
    // The value is a position in the list of ids: 1 picks 3005 and 2 picks 4001. Position 0 holds
    // id 0, which sends nothing, and 3 and -1 lie outside the list. A type of 0 in this table
    // means that no event is expected.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 0}, {1, 3005}, {2, 4001}, {3, 0}, {-1, 0}};
    for (const auto& [value, type] : cases) {
        b->intValueChanged(0, value, 0, nullptr);
        if (type == 0) {
            EXPECT_TRUE(events.empty()) << "value " << value;
        } else {
            auto* command = only<Command>();
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(command->getType(), type);
            EXPECT_EQ(command->getValue(), 0u);
        }
        clear();
    }
    // The fraction is cut off, not rounded: 1.9 picks position 1 and sends 3005, where rounding to
    // 2 would send 4001.
    b->floatValueChanged(0, 0, nullptr, 1.9f);
    EXPECT_EQ(only<Command>()->getType(), 3005u);
}

TEST_F(BindingTest, PortRefBindingChoosesItsCommandBySelectionType)
{
    struct Case {
        uint32_t selection;
        int16_t moduleId;
        uint32_t type;
        const char* description;
    };
    // Selection 1 adds the port reference, unless the module id is 0 or -999, which turns it into
    // a clear. Selection 2 removes whatever the module id is, and selections 0 and 3 send nothing.
    const Case cases[] = {{1, 0, 2011, "Clear Port Ref"},   {1, -999, 2011, "Clear Port Ref"},
                          {1, 7, 2004, "Add Port Ref"},     {2, 0, 2005, "Remove Port Ref"},
                          {2, 7, 2005, "Remove Port Ref"},  {0, 7, 0, nullptr},
                          {3, 7, 0, nullptr}};
    // One binding serves all rows, so its choice has to depend on the arguments of each call and
    // not on an earlier selection.
    PortRefBinding* b = PortRefBinding::create(mm(), view, 8, target, 1, 0, 210);
    for (const Case& c : cases) {
        ostrel_base::String* description = nullptr;
        b->objectValueChanged(0, c.selection, ParamValue::fromPortRef(2, 1, 3, c.moduleId), 5555, 88, &description);
        // Without a command the description slot must stay null too. Nothing was kept in these
        // rows, so skipping clear() leaves nothing behind.
        if (c.type == 0) {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(description, nullptr);
            continue;
        }
        auto* command = only<ParamChangeCommand>();
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->getType(), c.type);
        EXPECT_EQ(command->getParamId(), 210u);
        EXPECT_EQ(command->getIndex(), 0u);
        EXPECT_EQ(command->getPresetNum(), -1);
        EXPECT_EQ(command->getValue(), 5555u);
        EXPECT_EQ(command->getUndoRefNum(), 88);
        EXPECT_TRUE(command->getParamValue() == ParamValue::fromPortRef(2, 1, 3, c.moduleId));
        ASSERT_NE(description, nullptr);
        EXPECT_STREQ(description->getChars(), c.description);
        clear();
    }
    // The plain-level trace shows once the domain logs at that level.
    dom.domain->setLogLevel(2);
    // Discards what was logged so far, so that the search below sees the trace of the next call.
    logs.take();
    // A null description slot is allowed and the command still goes out. In the trace, type, id
    // and modId are the first, third and fourth arguments of fromPortRef.
    b->objectValueChanged(0, 1, ParamValue::fromPortRef(2, 1, 3, 7), 0, 0, nullptr);
    EXPECT_NE(only<ParamChangeCommand>(), nullptr);
    EXPECT_NE(logs.take().find("PortRefBinding.objectValueChanged, mode: 1 type: 2 id: 3 modId: 7"), std::string::npos);
}

TEST_F(BindingTest, ClonesKeepParamAndPropertyKindsAndOnlyMultiButtonSpecs)
{
    ParamBinding* b = ParamBinding::create(mm(), view, 4, target, 101, 2);
    // A knob spec refuses to clone, and the binding's clone has to cope with that: the copy keeps
    // every other field, gets a null spec, and the refusal appears in the log.
    b->setViewSpec(ostrel_model::KnobSpec::create(mm(), 2, 0, 1));
    auto* copy = dynamic_cast<ParamBinding*>(b->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTag(), 4u);
    EXPECT_EQ(copy->getViewEid(), view);
    EXPECT_EQ(copy->getTargetEid(), target);
    EXPECT_EQ(copy->getParamId(), 101u);
    EXPECT_EQ(copy->getIndex(), 2);
    EXPECT_EQ(copy->getViewSpec(), nullptr) << "a knob spec cannot be cloned";
    EXPECT_NE(logs.take().find("Clone not supported for this object!"), std::string::npos);

    // This kind of spec does clone, so the copy now has a spec, and one of its own instead of a
    // pointer to the original's.
    b->setViewSpec(ostrel_model::MultiButtonSpec::create(mm()));
    auto* withSpec = dynamic_cast<ParamBinding*>(b->clone());
    ASSERT_NE(withSpec->getViewSpec(), nullptr);
    EXPECT_NE(withSpec->getViewSpec(), b->getViewSpec());

    PropertyBinding* p = PropertyBinding::create(mm(), view, 6, target, 1068, -1);
    auto* pcopy = dynamic_cast<PropertyBinding*>(p->clone());
    ASSERT_NE(pcopy, nullptr);
    EXPECT_EQ(pcopy->getPropertyId(), 1068u);
    EXPECT_EQ(pcopy->getIndex(), -1);
    EXPECT_EQ(pcopy->getTag(), 6u);

    // An event binding answers null, so code that clones bindings of mixed kinds has to check the
    // result.
    EXPECT_EQ(EventBinding::create(mm(), view, 1, target, 1, 0)->clone(), nullptr);

    // copyFrom from a binding without a spec keeps the receiver's own.
    ParamBinding* receiver = ParamBinding::createEmpty(mm(), view);
    auto* own = ostrel_model::LabelSpec::create(mm());
    receiver->setViewSpec(own);
    // The source has no spec, so the receiver's label spec stays while the tag changes to 9.
    receiver->copyFrom(ParamBinding::create(mm(), view, 9, target, 1, 0));
    EXPECT_EQ(receiver->getViewSpec(), own);
    EXPECT_EQ(receiver->getTag(), 9u);
}

TEST_F(BindingTest, ThousandCommandsThroughABindingTakeNothingFromTheHeapAfterTheFirst)
{
    ParamBinding* b = ParamBinding::create(mm(), view, 4, target, 101, -1);
    // The binding has to outlive the many drains below, so the test holds its own reference until
    // the release at the end.
    b->retain();
    // The sink only counts: each command goes back to its pool after delivery.
    sink->keep = false;
    // The first command may allocate while its pool fills, so it is sent before the counter
    // exists. It still reaches the sink, which is why the total is 1001 and not 1000.
    b->floatValueChanged(0, 1, nullptr, 0.0f);
    dom.drain();
    ostrel_test::AllocCounter counter;
    for (int i = 1; i <= 1000; ++i) {
        b->floatValueChanged(0, 1, nullptr, float(i) / 1000.0f);
        // Draining in each round hands the command back before the next is needed; otherwise the
        // commands would pile up and the pool would have to grow.
        dom.drain();
    }
    // The counts are read before the checks, so that nothing the checks allocate is included.
    const ostrel_test::AllocCounts counts = counter.counts();
    EXPECT_EQ(sink->received, 1001u);
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(counts.heap(), 0u) << counts.describe();
    }
    b->release();
}

} // namespace
} // namespace ostrel_viewspec_test
