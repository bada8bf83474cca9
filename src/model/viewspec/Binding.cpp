/*
 * Holds the state and plumbing that the concrete bindings share: the tag, the two ids and a
 * retained view spec. Subclasses turn a widget's value into an event and hand it to send, which
 * posts it to the domain. The indexed value calls fall through to the plain ones unless a subclass
 * overrides them.
 */
#include "model/viewspec/Binding.h"

#include "base/Domain.h"
#include "base/Event.h"
#include "base/Visitor.h"
#include "model/viewspec/ViewSpec.h"

namespace ostrel_model {

void Binding::init(const ostrel_base::EntityId& newViewEid)
{
    viewEid = newViewEid;
    tag = 0;
    targetEid = ostrel_base::EntityId{};
    ostrel_base::releaseAndClear(viewSpec);
}

void Binding::copyFrom(Binding* other)
{
    if (!other)
        return;
    tag = other->tag;
    viewEid = other->viewEid;
    targetEid = other->targetEid;
    // The clone keeps the two bindings from sharing one spec. If clone answers null, the spec held
    // here is replaced by null, not kept.
    if (ViewSpec* otherSpec = other->viewSpec)
        setViewSpec(static_cast<ViewSpec*>(otherSpec->clone()));
}

void Binding::intValueChangedAtIndex(uint32_t widgetIndex, int32_t, int32_t value, uint64_t senderRef,
                                     ostrel_base::Command** undoOut)
{
    intValueChanged(widgetIndex, value, senderRef, undoOut);
}

void Binding::floatValueChangedAtIndex(uint32_t widgetIndex, int32_t, uint64_t senderRef,
                                       ostrel_base::Command** undoOut, float value)
{
    floatValueChanged(widgetIndex, senderRef, undoOut, value);
}

void Binding::setViewSpec(ViewSpec* spec) { ostrel_base::assignRetained(viewSpec, spec); }

void Binding::deInit()
{
    ostrel_base::releaseAndClear(viewSpec);
    tag = 0;
    viewEid = ostrel_base::EntityId{};
    targetEid = ostrel_base::EntityId{};
    Object::deInit();
}

void Binding::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (viewSpec)
        viewSpec->traverse(visitor, arg);
}

void Binding::send(ostrel_base::Event* event)
{
    if (!event)
        return;
    // A null event or a missing domain ends here quietly, so callers can pass on a freshly created
    // command without checking it.
    if (ostrel_base::Domain* domain = getDomain())
        domain->postEvent(event);
}

} // namespace ostrel_model
