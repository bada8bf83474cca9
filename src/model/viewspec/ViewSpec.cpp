/*
 * Carries a widget description's label, widget pointer and read-only word through set-up, copying
 * and teardown; of these, only the label is retained.
 */
#include "model/viewspec/ViewSpec.h"

#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_model {

void ViewSpec::initAutoreleased()
{
    Object::initAutoreleased();
    // Nulled without a release, so this is for fresh objects only.
    label = nullptr;
    view = nullptr;
}

void ViewSpec::copyFrom(ViewSpec* other)
{
    if (!other)
        return;
    // Cloning keeps the two specs' labels separate; if other has none, the present label stays.
    if (ostrel_base::String* otherLabel = other->getLabel())
        setLabel(static_cast<ostrel_base::String*>(otherLabel->clone()));
    readOnly = other->readOnly;
}

void ViewSpec::deInit()
{
    ostrel_base::releaseAndClear(label);
    view = nullptr;
    readOnly = 0;
    Object::deInit();
}

void ViewSpec::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (label)
        label->traverse(visitor, arg);
}

void RangeViewSpec::deInit()
{
    mode = 0;
    minValue = 0.0f;
    maxValue = 0.0f;
    ViewSpec::deInit();
}

} // namespace ostrel_model
