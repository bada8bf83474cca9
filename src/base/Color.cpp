#include "base/Color.h"

#include "base/Float.h"
#include "base/Log.h"
#include "base/Visitor.h"

namespace ostrel_base {

Color* Color::create(MemoryManager* mm) { return ostrel_base::create<Color>(mm); }

Color* Color::create(MemoryManager* mm, float red, float green, float blue, float alpha)
{
    Color* obj = Object::construct<Color>(mm);
    if (obj)
        obj->initWithRGBA(red, green, blue, alpha);
    return obj;
}

void Color::setDefault()
{
    red = 1.0f;
    green = 1.0f;
    blue = 1.0f;
    alpha = 1.0f;
}

void Color::initWithRGBA(float r, float g, float b, float a)
{
    Object::initAutoreleased();
    red = r;
    green = g;
    blue = b;
    alpha = a;
}

void Color::initAutoreleased()
{
    Object::initAutoreleased();
    setDefault();
}

void Color::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

Object* Color::clone() { return create(MM(), red, green, blue, alpha); }

Object* Color::cloneWithMemoryManager(MemoryManager* mm)
{
    return create(mm, red, green, blue, alpha);
}

void Color::print()
{
    char r[64], g[64], b[64], a[64];
    outPrintf("Color[red: %s green: %s blue: %s alpha: %s]\n",
              Float::formatFixed(red, r, sizeof r), Float::formatFixed(green, g, sizeof g),
              Float::formatFixed(blue, b, sizeof b), Float::formatFixed(alpha, a, sizeof a));
}

} // namespace ostrel_base
