#pragma once
// An RGBA colour of four floats (groups, modules and views); opaque white by default.
//
// Threads: used only on the thread of its domain. Equality is identity, so a Color key finds
// only itself in a hash map.

#include "base/Object.h"

namespace ostrel_base {

class Color : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("clr ");
    static constexpr const char* kClassName = "Color";

    static Color* create(MemoryManager* mm);
    static Color* create(MemoryManager* mm, float red, float green, float blue, float alpha);
    static Color* cast(Object* o) { return objectCast<Color>(o); }

    float getRed() const { return red; }
    float getGreen() const { return green; }
    float getBlue() const { return blue; }
    float getAlpha() const { return alpha; }
    void setRed(float v) { red = v; }
    void setGreen(float v) { green = v; }
    void setBlue(float v) { blue = v; }
    void setAlpha(float v) { alpha = v; }

    // Opaque white.
    virtual void setDefault();
    virtual void initWithRGBA(float r, float g, float b, float a);

    // --- stream form: one segment of its own after the Object level ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initAutoreleased() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    void print() override;

private:
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
};

} // namespace ostrel_base
