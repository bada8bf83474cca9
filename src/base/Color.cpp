/*
 * Keeps an RGBA colour and moves it to and from object streams as one segment of four floats.
 * Reading and writing go through the Object level first and then use the same component order,
 * which must stay in step. Values are stored as given, without clamping to 0..1.
 */
#include "base/Color.h"

#include "base/Float.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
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
    // Calls the Object level directly, since Color's own initAutoreleased would first fill in
    // white only for it to be overwritten.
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

// --- stream form ---

// Reading starts from opaque white, so a component an older record lacks stays 1.
void Color::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    setDefault();
    in->nextSegment();
    red = in->readFloatOrDefault(red);
    green = in->readFloatOrDefault(green);
    blue = in->readFloatOrDefault(blue);
    alpha = in->readFloatOrDefault(alpha);
}

void Color::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The qualified call skips virtual dispatch, so a subclass that overrides localStreamSize does
    // not alter the size recorded for this segment.
    out->writeSegmentHeader(this, Color::localStreamSize());
    out->writeFloat(red);
    out->writeFloat(green);
    out->writeFloat(blue);
    out->writeFloat(alpha);
}

// Four floats of 4 bytes make the 16; a component added to writeToStream must be counted here too.
uint32_t Color::localStreamSize() { return ObjectOutputStream::kSegmentHeaderSize + 16; }

uint32_t Color::streamSize() { return Object::streamSize() + Color::localStreamSize(); }

void Color::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

Object* Color::clone() { return create(MM(), red, green, blue, alpha); }

Object* Color::cloneWithMemoryManager(MemoryManager* mm)
{
    return create(mm, red, green, blue, alpha);
}

void Color::print()
{
    // Each component has its own buffer because all four texts must exist at once when outPrintf
    // reads them.
    char r[64], g[64], b[64], a[64];
    outPrintf("Color[red: %s green: %s blue: %s alpha: %s]\n",
              Float::formatFixed(red, r, sizeof r), Float::formatFixed(green, g, sizeof g),
              Float::formatFixed(blue, b, sizeof b), Float::formatFixed(alpha, a, sizeof a));
}

} // namespace ostrel_base
