#pragma once
// Remote pages: how a controller's knobs (or buttons) map onto a module's parameters. A page
// answers, for a knob number, the (parameter id, value index) it controls and, the other way
// round, the knob that shows a given value. A StandardPageRemote holds an explicit list of
// pairs; a SectionedPageRemote walks the values of one array parameter a section (one page
// of knobs) at a time. Modules build their pages once per remote manager (ModuleRemoteInfo).
//
// Threads: owned by a module and used on the thread of the domain that renders it (engine
// render thread or dispatcher). The knob lookups neither allocate nor lock; building pages
// and printing do.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class MemoryManager;
class ParamValueArray;
class String;
}

namespace ostrel_model {

class PageRemote : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pgrm");
    static constexpr const char* kClassName = "PageRemote";
    // getNumSections and getCurrentSection of a page without sections.
    static constexpr uint32_t kNoSections = 0xFFFFFFFFu;
    // The parameter id a knob without a parameter resolves to.
    static constexpr int32_t kNoParam = -1;

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // The (parameter id, index) of `knob`; parameter id -1 and index 0 for an unused knob.
    virtual void getParamForKnob(uint32_t knob, int32_t* paramId, int32_t* index) = 0;
    virtual uint32_t getNumSections() { return kNoSections; }
    virtual uint32_t getCurrentSection() { return kNoSections; }
    virtual void setCurrentSection(uint32_t) {}
    // Retains the new name (may be null) and releases the old one.
    virtual void setName(ostrel_base::String* name);
    virtual ostrel_base::String* getName() { return name; }
    virtual uint32_t isSectioned() { return 0; }
    // 1 and the knob that shows (paramId, index) on this page; 0 and knob 0 when none does.
    virtual uint32_t getKnobForParam(int32_t paramId, int32_t index, uint32_t* knob) = 0;

    uint32_t getKnobsPerPage() const { return knobsPerPage; }

protected:
    PageRemote() = default;

    ostrel_base::String* name = nullptr;
    uint32_t knobsPerPage = 0;
};

// One array parameter shown `knobsPerPage` values at a time.
class SectionedPageRemote : public PageRemote {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("spgr");
    static constexpr const char* kClassName = "SectionedPageRemote";

    // Section 0; autoreleased. A knob count of 0 is taken as 1 (sections divide by it).
    static SectionedPageRemote* create(ostrel_base::MemoryManager* mm, ostrel_base::String* name,
                                       uint32_t knobsPerPage, uint32_t paramId, uint32_t valueCount);
    static SectionedPageRemote* cast(Object* o) { return ostrel_base::objectCast<SectionedPageRemote>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

    void getParamForKnob(uint32_t knob, int32_t* paramId, int32_t* index) override;
    // ceil(value count / knobs per page).
    uint32_t getNumSections() override;
    uint32_t getCurrentSection() override { return currentSection; }
    void setCurrentSection(uint32_t section) override { currentSection = section; }
    uint32_t isSectioned() override { return 1; }
    uint32_t getKnobForParam(int32_t paramId, int32_t index, uint32_t* knob) override;

    uint32_t getParamId() const { return paramId; }
    uint32_t getValueCount() const { return valueCount; }

private:
    friend class ostrel_base::Object;
    SectionedPageRemote() = default;

    uint32_t currentSection = 0;
    // A page made without arguments covers no parameter.
    uint32_t paramId = 0xFFFFFFFFu;
    uint32_t valueCount = 0;
};

// An explicit list of (parameter id, index) pairs, one per knob; (-1, -1) marks an unused knob.
class StandardPageRemote : public PageRemote {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("stpr");
    static constexpr const char* kClassName = "StandardPageRemote";
    // Parameter ids createWithParams takes.
    static constexpr uint32_t kNamedPageKnobs = 8;

    // An empty page with room for `knobs` pairs, no name; autoreleased.
    static StandardPageRemote* create(ostrel_base::MemoryManager* mm, uint32_t knobs);
    // Eight pairs (paramIds[k], 0) under `name`; autoreleased.
    static StandardPageRemote* createWithParams(ostrel_base::MemoryManager* mm, ostrel_base::String* name,
                                                const uint32_t (&paramIds)[kNamedPageKnobs]);
    static StandardPageRemote* cast(Object* o) { return ostrel_base::objectCast<StandardPageRemote>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    void getParamForKnob(uint32_t knob, int32_t* paramId, int32_t* index) override;
    uint32_t getKnobForParam(int32_t paramId, int32_t index, uint32_t* knob) override;

    // Appends one knob.
    void addParam(int32_t paramId, int32_t index);
    // Appends unused knobs until the page holds `knobs`.
    void padToKnobs(uint32_t knobs);
    // The number of knobs (pairs) the page holds.
    uint32_t getKnobCount() const;
    ostrel_base::ParamValueArray* getPairs() const { return pairs; }

private:
    friend class ostrel_base::Object;
    StandardPageRemote() = default;

    ostrel_base::ParamValueArray* pairs = nullptr;
};

} // namespace ostrel_model
