#pragma once
// A remote manager for the remote-page tests: answers with the page sizes and surface kind it
// was given, and records what modules tell it (page and section changes, knob values) in
// fixed arrays, so render-path tests see no heap use of its own.

#include "base/Entity.h"
#include "base/String.h"
#include "model/device/RemoteManager.h"

#include <cstdint>

namespace ostrel_model_test {

class FakeRemoteManager : public ostrel_model::RemoteManager {
public:
    struct KnobShown {
        uint32_t knob;
        ostrel_base::ParamValue value;
        uint32_t valueKind;
        float position;
    };
    static constexpr uint32_t kMaxRecorded = 32;

    // A manager registered in the current domain under id `number`, autoreleased.
    static FakeRemoteManager* make(ostrel_base::MemoryManager* mm, uint16_t number, uint32_t knobSurface,
                                   uint32_t pageSize = kDefaultPageSize, uint32_t buttonPageSize = 8)
    {
        auto* m = ostrel_base::Object::construct<FakeRemoteManager>(mm);
        m->initWithId(0, kEntityType, number);
        m->knobSurface = knobSurface;
        m->pageSize = pageSize;
        m->buttonPageSize = buttonPageSize;
        return m;
    }

    // --- the interface the domain uses ---
    void serviceCycle(ostrel_model::RenderContext*) override {}
    void shutdown() override { enabled = 0; }
    uint32_t isEnabled() override { return enabled; }
    ostrel_model::ControllerSpecInterface* getControllerSpec() override { return nullptr; }

    // --- what modules ask ---
    uint32_t getPageSize() override { return pageSize; }
    uint32_t getButtonPageSize() override { return buttonPageSize; }
    uint32_t isKnobSurface() override { return knobSurface; }
    uint32_t isGridSurface() override { return gridSurface; }
    uint32_t acceptsUpdates() override { return updates; }
    ostrel_base::String* getSpecName() override { return specName; }

    // --- what modules tell ---
    void pageChanged(uint32_t page) override { record(pages, pageCount, page); }
    void sectionChanged(uint32_t section) override { record(sections, sectionCount, section); }
    void updateKnob(uint32_t knob, const ostrel_base::ParamValue& value, uint32_t valueKind, float position) override
    {
        if (knobCount < kMaxRecorded)
            knobs[knobCount++] = KnobShown{knob, value, valueKind, position};
    }

    uint32_t pageSize = kDefaultPageSize;
    uint32_t buttonPageSize = 8;
    uint32_t knobSurface = 1;
    uint32_t gridSurface = 0;
    uint32_t updates = 1;
    uint32_t enabled = 1;
    ostrel_base::String* specName = nullptr;

    uint32_t pages[kMaxRecorded] = {};
    uint32_t pageCount = 0;
    uint32_t sections[kMaxRecorded] = {};
    uint32_t sectionCount = 0;
    KnobShown knobs[kMaxRecorded] = {};
    uint32_t knobCount = 0;

private:
    static void record(uint32_t* list, uint32_t& count, uint32_t value)
    {
        if (count < kMaxRecorded)
            list[count++] = value;
    }
};

} // namespace ostrel_model_test
