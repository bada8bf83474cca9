#pragma once
// Binding: the model-side record of what one panel widget controls. The binding controller keeps
// one per widget tag; when the user changes the widget it hands the new value to the binding,
// which builds the command that makes the change in the model and posts it through the domain
// that owns its memory manager (the interface's). Five kinds: a module parameter, an entity
// property, a one-shot event, an event chosen by the widget's value and a port-reference
// parameter. Bindings are not streamed.
//
// Threads: interface domain only (the main thread). The commands come from the interface's
// memory manager pools, so a widget change takes nothing from the general heap.

#include "base/EntityId.h"
#include "base/Object.h"
#include "base/ParamValue.h"

namespace ostrel_base {
class Command;
class Event;
class String;
} // namespace ostrel_base

namespace ostrel_model {

class ViewSpec;

class Binding : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bind");
    static constexpr const char* kClassName = "Binding";
    // The kinds, as getBindingType answers them.
    enum BindingType : uint32_t { kParam = 1, kProperty = 2, kEvent = 3, kMultiEvent = 4, kPortRef = 5 };

    // --- operations a binding adds, in this order ---
    // Tag, view eid and target eid of the other binding; its view spec as a clone (null for
    // every kind of spec but the multi-button's) when it has one, else this binding's own stays.
    virtual void copyFrom(Binding* other);
    virtual uint32_t getBindingType() const = 0;
    // `undoOut`, when given, receives the undo copy of the command (autoreleased; the caller
    // retains what it keeps), or null for kinds without undo.
    virtual void intValueChanged(uint32_t widgetIndex, int32_t value, uint64_t senderRef,
                                 ostrel_base::Command** undoOut) = 0;
    // The base drops the preset number and calls intValueChanged.
    virtual void intValueChangedAtIndex(uint32_t widgetIndex, int32_t presetNum, int32_t value, uint64_t senderRef,
                                        ostrel_base::Command** undoOut);
    virtual void floatValueChanged(uint32_t widgetIndex, uint64_t senderRef, ostrel_base::Command** undoOut,
                                   float value) = 0;
    // The base drops the preset number and calls floatValueChanged.
    virtual void floatValueChangedAtIndex(uint32_t widgetIndex, int32_t presetNum, uint64_t senderRef,
                                          ostrel_base::Command** undoOut, float value);
    // A port reference chosen in a port menu; `descOut`, when given, receives the description of
    // the command for the undo list.
    virtual void objectValueChanged(uint32_t widgetIndex, uint32_t selectionType, const ostrel_base::ParamValue& value,
                                    uint64_t commandValue, uint64_t undoRefNum, ostrel_base::String** descOut) = 0;
    virtual void objectChanged(uint32_t widgetIndex, uint32_t selectionType, ostrel_base::Object* object) = 0;

    // Clears tag, target eid and view spec.
    using ostrel_base::Object::init;
    void init(const ostrel_base::EntityId& newViewEid);
    void setTag(uint32_t newTag) { tag = newTag; }
    uint32_t getTag() const { return tag; }
    void setViewEid(const ostrel_base::EntityId& id) { viewEid = id; }
    const ostrel_base::EntityId& getViewEid() const { return viewEid; }
    void setTargetEid(const ostrel_base::EntityId& id) { targetEid = id; }
    const ostrel_base::EntityId& getTargetEid() const { return targetEid; }
    ViewSpec* getViewSpec() const { return viewSpec; }
    // Releases the old spec and retains the new one.
    void setViewSpec(ViewSpec* spec);

    // --- Object operations ---
    // Releases the view spec and clears tag and both ids.
    void deInit() override;
    // Visits the binding, then its view spec.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }

protected:
    // The binding's own index when it is 0 or more, else the index the widget reported.
    static uint32_t effectiveIndex(int32_t ownIndex, uint32_t widgetIndex)
    {
        return ownIndex >= 0 ? uint32_t(ownIndex) : widgetIndex;
    }
    // Posts through the domain that owns the binding's memory manager.
    void send(ostrel_base::Event* event);

    uint32_t tag = 0;
    ostrel_base::EntityId viewEid{};
    ostrel_base::EntityId targetEid{};
    ViewSpec* viewSpec = nullptr;
};

} // namespace ostrel_model
