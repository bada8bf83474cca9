// The view descriptions (`ViewSpec`): kind numbers and factory defaults, what copyFrom copies,
// which kind clones, and that the widget is only named, never owned.
#include "model/viewspec/ViewSpecKinds.h"

#include "base/BaseFixture.h"
#include "base/String.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ostrel_viewspec_test {
namespace {

using namespace ostrel_model;
using ViewSpecTest = ostrel_test::BaseTest;

TEST_F(ViewSpecTest, KindsOneToTwentyTwoWithoutSevenAndSharedTypeCodes)
{
    // The spec merely hands this address back, so a plain int will do as the widget.
    int widget = 0;
    // Two positions are read again at the end of the test: 0, a label made without a widget, and
    // 7, a port box made with one. Adding a spec before them means changing those indices.
    ViewSpec* specs[] = {LabelSpec::create(mm()),
                         ButtonSpec::create(mm()),
                         SliderSpec::create(mm(), 2, 0, 1),
                         MenuSpec::create(mm()),
                         NumberBoxSpec::create(mm()),
                         SliderRowSpec::create(mm()),
                         MultiButtonSpec::create(mm()),
                         PortBoxSpec::create(mm(), &widget),
                         RowSpec::create(mm()),
                         PortViewSpec::create(mm(), &widget),
                         XyPadSpec::create(mm()),
                         KnobSpec::create(mm(), 1, 0, 127),
                         EnvelopeSpec::create(mm()),
                         ImageGridSpec::create(mm()),
                         FaderPadSpec::create(mm()),
                         TimingRowSpec::create(mm()),
                         LedSpec::create(mm()),
                         AudioWaveformSpec::create(mm()),
                         KeyboardSpec::create(mm()),
                         MeterSpec::create(mm()),
                         KeymapViewSpec::create(mm())};
    std::set<uint32_t> kinds;
    for (ViewSpec* spec : specs) {
        ASSERT_NE(spec, nullptr);
        kinds.insert(spec->getViewType());
        EXPECT_EQ(spec->getLabel(), nullptr);
        EXPECT_EQ(spec->isReadOnly(), 0u);
    }
    // The range 1 to 22 without 7 has exactly 21 numbers, so 21 distinct kinds with these ends and
    // no 7 must fill it without another gap.
    EXPECT_EQ(kinds.size(), 21u);
    EXPECT_EQ(*kinds.begin(), 1u);
    EXPECT_EQ(*kinds.rbegin(), 22u);
    EXPECT_EQ(kinds.count(7), 0u);
    // The port views and rows share codes with their siblings and differ only by kind.
    EXPECT_EQ(PortViewSpec::create(mm(), nullptr)->getViewType(), 11u);
    EXPECT_EQ(RowSpec::create(mm())->getViewType(), 10u);
    // The type code alone therefore cannot tell a row from a slider row, or a port view from a
    // port box. Code that needs the difference has to ask for the view type.
    EXPECT_EQ(RowSpec::create(mm())->getTypeCode(), SliderRowSpec::create(mm())->getTypeCode());
    EXPECT_EQ(PortViewSpec::create(mm(), nullptr)->getTypeCode(), PortBoxSpec::create(mm(), nullptr)->getTypeCode());
    EXPECT_EQ(specs[7]->getView(), &widget);
    EXPECT_EQ(specs[0]->getView(), nullptr);
}

TEST_F(ViewSpecTest, FactoryDefaults)
{
    // Made without arguments, a number box has mode 1 and the range 0 to 100, whereas a button
    // starts in mode 0.
    NumberBoxSpec* box = NumberBoxSpec::create(mm());
    EXPECT_EQ(box->getMode(), 1u);
    EXPECT_EQ(box->getMinValue(), 0.0f);
    EXPECT_EQ(box->getMaxValue(), 100.0f);
    ButtonSpec* button = ButtonSpec::create(mm());
    EXPECT_EQ(button->getMode(), 0u);
    auto* title = ostrel_base::String::create(mm(), "Play");
    // The spec takes the given String itself, so the pointers match. copyFrom behaves differently
    // and makes a new String.
    ButtonSpec* titled = ButtonSpec::createWithLabel(mm(), title, 1);
    EXPECT_EQ(titled->getLabel(), title);
    EXPECT_EQ(titled->getMode(), 1u);
    // The menu key is null until one is set, so readers must expect that.
    EXPECT_EQ(MenuSpec::create(mm())->getMenuKey(), nullptr);
    // The arguments are mode, minimum and maximum, in that order; the negative minimum shows that
    // the range need not start at 0.
    KnobSpec* knob = KnobSpec::create(mm(), 3, -1, 1);
    EXPECT_EQ(knob->getMode(), 3u);
    EXPECT_EQ(knob->getMinValue(), -1.0f);
    EXPECT_EQ(knob->getMaxValue(), 1.0f);
}

TEST_F(ViewSpecTest, CopyFromTakesLabelAndReadOnlyOnly)
{
    // The two knobs differ in mode and range, so a copy that took more than the label and the
    // read-only flag would show up in the checks below.
    KnobSpec* receiver = KnobSpec::create(mm(), 1, 0, 10);
    receiver->setLabel(ostrel_base::String::create(mm(), "Mine"));
    KnobSpec* other = KnobSpec::create(mm(), 2, -5, 5);
    other->setReadOnly(1);
    // The source has no label yet, so "Mine" survives, while the read-only flag goes over. Mode 1
    // and the range 0 to 10 stay the receiver's, which means copyFrom does not make two knobs
    // equal.
    receiver->copyFrom(other);
    ASSERT_NE(receiver->getLabel(), nullptr);
    EXPECT_STREQ(receiver->getLabel()->getChars(), "Mine") << "a spec without a label leaves the receiver's";
    EXPECT_EQ(receiver->isReadOnly(), 1u);
    EXPECT_EQ(receiver->getMode(), 1u);
    EXPECT_EQ(receiver->getMinValue(), 0.0f);
    EXPECT_EQ(receiver->getMaxValue(), 10.0f);

    other->setLabel(ostrel_base::String::create(mm(), "Theirs"));
    // With a label in the source the receiver's is replaced. The text is equal but the String is
    // another object, so each spec holds its own label.
    receiver->copyFrom(other);
    EXPECT_STREQ(receiver->getLabel()->getChars(), "Theirs");
    EXPECT_NE(receiver->getLabel(), other->getLabel()) << "the label is copied, not shared";
}

TEST_F(ViewSpecTest, OnlyTheMultiButtonSpecClones)
{
    // An unsupported clone answers null and logs a message, so a caller must check the result
    // before using it.
    EXPECT_EQ(KnobSpec::create(mm(), 1, 0, 1)->clone(), nullptr);
    EXPECT_NE(logs.take().find("Clone not supported for this object!"), std::string::npos);
    MultiButtonSpec* spec = MultiButtonSpec::create(mm());
    spec->setLabel(ostrel_base::String::create(mm(), "Mode"));
    spec->setReadOnly(1);
    // The label and the read-only flag are set beforehand because a clone that merely made a fresh
    // spec of kind 8 would otherwise pass unnoticed.
    auto* copy = dynamic_cast<MultiButtonSpec*>(spec->clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getLabel(), nullptr);
    EXPECT_STREQ(copy->getLabel()->getChars(), "Mode");
    EXPECT_EQ(copy->isReadOnly(), 1u);
    EXPECT_EQ(copy->getViewType(), 8u);
}

} // namespace
} // namespace ostrel_viewspec_test
