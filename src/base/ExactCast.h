#pragma once

#include <typeinfo>

namespace ostrel_base {

// dynamic_cast with a short way for an object of exactly the class asked. The interface's event
// handlers cast every message they get to its class (a property change, a value array), and
// nearly every message is of exactly that class: one type_info comparison answers it where
// dynamic_cast walks the class tree. A subclass or another class still takes dynamic_cast.
template <class T, class U>
inline T* exactOrDynamicCast(U* object)
{
    if (!object)
        return nullptr;
    if (typeid(*object) == typeid(T))
        return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}

} // namespace ostrel_base
