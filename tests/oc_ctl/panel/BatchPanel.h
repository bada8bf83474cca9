/*
 * Sets up a live panel on its own domain and keeps handles to its widgets, so the same values can
 * arrive as a parameter batch or go straight into the row and knobs. The constructor builds from
 * the bottom up: memory, domain, main controller, parameter metadata, panel, and last the batches,
 * which need the panel's sender reference. Both batches share one layout of four entries per group
 * (parameter id, index, value, sender), and the two methods that walk a batch depend on it. The
 * destructor makes the domain current again, then takes the objects down, ending with the memory
 * manager.
 */
#pragma once
// A playing sequencer panel as the batch benchmark and its test use it: an interface domain (9)
// with the main controller, a binding controller whose body holds a 64-step control row (twelve
// tags), a step-label row (six), twenty knobs on plain parameters and four number boxes on the
// row's range (about forty bound controls), and two 1001 batches to alternate: the 64 step
// values plus ten knob values from another sender, and the same values from the panel itself.

#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/ParamValueArray.h"
#include "engine/AllLayers.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVNumberBox.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

#include <memory>
#include <vector>

namespace ostrel_oc_ctl_test {

class BatchPanel {
public:
    static constexpr int32_t kSteps = 64;
    static constexpr int32_t kKnobs = 20;
    static constexpr uint32_t kFirstKnobParam = 100;
    // Fewer than kKnobs, so a batch reaches parameters 100 to 109 while knobs 110 to 119 keep
    // their values.
    static constexpr uint32_t kKnobValuesInBatch = 10;

    BatchPanel()
    {
        ostrel_model::installAllLayers();
        mm = ostrel_base::MemoryManager::create(1u << 20, false);
        domain = ostrel_base::Domain::create(mm, 9, ostrel_base::Domain::kFlagHeapPool);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->createNotificationManager();
        main = std::make_unique<ostrel_oc_ctl::ZCMainCtlr>(domain);
        main->setModuleMeta(meta(), QStringLiteral("Bench_Seq"));
        makePanel();
        // One above the panel's own reference, so this batch counts as foreign. The bases 0.0 and
        // 0.5 make the two batches differ in value, so alternating them changes the widgets each
        // time.
        other = makeBatch(panel->senderRef() + 1, 0.0f);
        own = makeBatch(panel->senderRef(), 0.5f);
    }
    ~BatchPanel()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        other->release();
        own->release();
        // The panel goes before the body and main controller whose raw pointers it was given; the
        // pool is drained while the domain still exists, and the memory manager outlives all that
        // was created from it.
        panel.reset();
        body.reset();
        main.reset();
        domain->drainAutoreleasePool();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    // A copy would release the same batches and destroy the same domain twice.
    BatchPanel(const BatchPanel&) = delete;
    BatchPanel& operator=(const BatchPanel&) = delete;

    // Rewrites the other sender's values (a playing sequence moves on at every tick).
    void setOtherValues(float base)
    {
        // Entry 2 of each group is the value; ids, indices and senders stay as built. The pattern
        // runs on over the knobs: the first knob is group 64, and 64 % 7 = 1 gives base + 0.1,
        // where makeBatch gave it base + 0.0.
        for (uint32_t g = 0; g < other->getCount() / 4; ++g)
            other->setValue(g * 4 + 2, ostrel_base::ParamValue::fromFloat(base + float(g % 7) * 0.1f));
    }
    // The same values pushed straight into the widgets, in the batch's order.
    void setDirectly()
    {
        for (uint32_t g = 0; g < other->getCount() / 4; ++g) {
            const uint32_t id = uint32_t(other->getValue(g * 4).getInt());
            const int32_t index = other->getValue(g * 4 + 1).getInt();
            const float value = other->getValue(g * 4 + 2).getFloat();
            if (id == 21)
                row->setFloatValueIndexForTag(value, index, rowTag);
            else
                knobs[id - kFirstKnobParam]->setFloatValueIndexForTag(value, index, knobTags[id - kFirstKnobParam]);
        }
    }

    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCMainCtlr> main;
    std::unique_ptr<ostrel_views::ZVBox> body;
    std::unique_ptr<ostrel_oc_ctl::ZCBindingCtlr> panel;
    ostrel_views::ZVSliderRow2* row = nullptr;
    int32_t rowTag = 0;
    // Filled in parameter order, in step with knobTags. The widgets are created with the body as
    // parent and are not deleted here.
    std::vector<ostrel_views::ZVKnob*> knobs;
    std::vector<int32_t> knobTags;
    ostrel_base::ParamValueArray* other = nullptr;
    ostrel_base::ParamValueArray* own = nullptr;

private:
    ostrel_model::ModuleMeta* meta()
    {
        using ostrel_model::ParamMeta;
        auto* m = ostrel_model::ModuleMeta::create(mm);
        // Size 512 gives a parameter indexed values, enough for the 64 steps; size 0 is used for
        // the plain ones.
        auto add = [&](uint32_t id, uint32_t type, uint32_t size) {
            auto* p = ParamMeta::createWithName(mm, "P", id);
            p->setValueType(type);
            p->setArraySize(size);
            m->addParamMeta(p);
        };
        add(21, ParamMeta::kValueFloat, 512);
        add(22, ParamMeta::kValueInt, 512);
        add(278, ParamMeta::kValueFloat, 512);
        for (uint32_t id : {14u, 15u, 186u, 489u, 18u, 384u, 330u, 515u})
            add(id, ParamMeta::kValueInt, 0);
        for (uint32_t id : {24u, 25u})
            add(id, ParamMeta::kValueFloat, 0);
        for (uint32_t k = 0; k < kKnobs; ++k)
            add(kFirstKnobParam + k, ParamMeta::kValueFloat, 0);
        m->finalize();
        return m;
    }
    void makePanel()
    {
        body = std::make_unique<ostrel_views::ZVBox>(QRectF(0, 0, 1100, 300), nullptr);
        row = new ostrel_views::ZVSliderRow2(QRectF(10, 100, 1024, 120), body.get());
        auto* labels = new ostrel_views::ZVStepLabelRow(QRectF(10, 230, 1024, 20), body.get());
        panel = std::make_unique<ostrel_oc_ctl::ZCBindingCtlr>(QStringLiteral("Seq"), ostrel_base::EntityId{9, 3, 3, 1},
                                                               main.get(), QStringLiteral("Bench_Seq"));
        panel->setBodyView(body.get());
        panel->setupStepLabelRow(labels, Qt::black, Qt::darkGray, Qt::white);
        panel->setupControlRow(row, Qt::black, Qt::darkGray, Qt::yellow);
        row->setNumColsNumRows(kSteps, 1);
        row->setMinValue(0.0f);
        row->setMaxValue(2.0f);
        // Read after setupControlRow, because setDirectly must pass the tag the row carries once
        // it is bound.
        rowTag = row->tag();
        for (int32_t k = 0; k < kKnobs; ++k) {
            auto* knob = new ostrel_views::ZVKnob(QRectF(10 + 50 * k, 20, 40, 40), body.get());
            panel->setupKnob(knob, int32_t(kFirstKnobParam) + k, 0, 0.0f, 2.0f, 0);
            knobs.push_back(knob);
            knobTags.push_back(knob->tag());
        }
        for (int32_t b = 0; b < 4; ++b) {
            auto* box = new ostrel_views::ZVNumberBox(QRectF(10 + 60 * b, 270, 50, 18), body.get());
            // Boxes 0 and 1 bind to 24 and 25; boxes 2 and 3 both bind to 18.
            panel->setupNumBox(box, b < 2 ? 24 + b : 18, 0, 2, 0.0f, 2.0f);
        }
        panel->updateViewsFromBindings();
        domain->drainAutoreleasePool();
    }
    ostrel_base::ParamValueArray* makeBatch(uint64_t sender, float base)
    {
        // Room for exactly 4 * (64 + 10) = 296 entries, which the two loops below fill.
        auto* batch = ostrel_base::ParamValueArray::create(mm, 0, 4 * (kSteps + kKnobValuesInBatch));
        auto group = [&](uint32_t id, int32_t index, float value) {
            batch->addInt(int32_t(id));
            batch->addInt(index);
            batch->addFloat(value);
            // Only the low 32 bits of the sender are stored; adding one still changes them.
            batch->addInt(int32_t(uint32_t(sender)));
        };
        for (int32_t s = 0; s < kSteps; ++s)
            group(21, s, base + float(s % 7) * 0.1f);
        for (uint32_t k = 0; k < kKnobValuesInBatch; ++k)
            group(kFirstKnobParam + k, 0, base + float(k) * 0.1f);
        return batch;
    }
};

} // namespace ostrel_oc_ctl_test
