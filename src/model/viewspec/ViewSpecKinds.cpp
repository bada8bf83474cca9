/*
 * Builds the view specs that need more than a bare create, and clears their extra fields. Both
 * templates allocate first and set up only on success, so their factories return null when there
 * is no object. Button and menu specs set their own field after the base's initAutoreleased and
 * clear it before the base's deInit.
 */
#include "model/viewspec/ViewSpecKinds.h"

#include "base/String.h"

namespace ostrel_model {

using ostrel_base::MemoryManager;

namespace {

template <class T>
T* makeRanged(MemoryManager* mm, uint32_t mode, float minimum, float maximum)
{
    T* spec = ostrel_base::create<T>(mm);
    if (spec)
        spec->initWithRange(mode, minimum, maximum);
    return spec;
}

template <class T>
T* makeWithView(MemoryManager* mm, void* widget)
{
    T* spec = ostrel_base::create<T>(mm);
    if (spec)
        spec->initWithView(widget);
    return spec;
}

} // namespace

ostrel_base::Object* MultiButtonSpec::clone()
{
    MultiButtonSpec* copy = create(MM());
    // This brings over a clone of the label and the read-only word but not the widget, so the copy
    // starts with no view.
    if (copy)
        copy->copyFrom(this);
    return copy;
}

PortBoxSpec* PortBoxSpec::create(MemoryManager* mm, void* widget) { return makeWithView<PortBoxSpec>(mm, widget); }

PortViewSpec* PortViewSpec::create(MemoryManager* mm, void* widget)
{
    return makeWithView<PortViewSpec>(mm, widget);
}

ButtonSpec* ButtonSpec::create(MemoryManager* mm) { return ostrel_base::create<ButtonSpec>(mm); }

ButtonSpec* ButtonSpec::createWithLabel(MemoryManager* mm, ostrel_base::String* newLabel, uint32_t newMode)
{
    ButtonSpec* spec = create(mm);
    if (spec) {
        // setLabel retains newLabel, so the spec holds its own reference beside the caller's.
        spec->setLabel(newLabel);
        spec->mode = newMode;
    }
    return spec;
}

void ButtonSpec::initAutoreleased()
{
    ViewSpec::initAutoreleased();
    mode = 0;
}

void ButtonSpec::deInit()
{
    mode = 0;
    ViewSpec::deInit();
}

void MenuSpec::initAutoreleased()
{
    ViewSpec::initAutoreleased();
    // A key already held here would leak, since the pointer is overwritten without a release.
    menuKey = nullptr;
}

void MenuSpec::deInit()
{
    // Balances the retain in setMenuKey; the label is left to the base.
    ostrel_base::releaseAndClear(menuKey);
    ViewSpec::deInit();
}

SliderSpec* SliderSpec::create(MemoryManager* mm, uint32_t mode, float minimum, float maximum)
{
    return makeRanged<SliderSpec>(mm, mode, minimum, maximum);
}

NumberBoxSpec* NumberBoxSpec::create(MemoryManager* mm) { return makeRanged<NumberBoxSpec>(mm, 1, 0.0f, 100.0f); }

NumberBoxSpec* NumberBoxSpec::createWithRange(MemoryManager* mm, uint32_t mode, float minimum, float maximum)
{
    return makeRanged<NumberBoxSpec>(mm, mode, minimum, maximum);
}

KnobSpec* KnobSpec::create(MemoryManager* mm, uint32_t mode, float minimum, float maximum)
{
    return makeRanged<KnobSpec>(mm, mode, minimum, maximum);
}

} // namespace ostrel_model
