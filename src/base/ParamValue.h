#pragma once
// The tagged value every parameter travels as: presets store it, parameter commands and
// messages carry it, parameter metadata keeps its minimum, maximum and default as it.
//
// Threads: a plain value, copied by value and never allocated on its own; any thread may
// copy it. An object value does not own a reference: whoever stores it keeps the object
// alive, and only the object's domain may use the object it names.
//
// Layout (16 bytes, two machine words): u16 kind, u8 port media type, u8 port direction,
// four bytes of padding, then an 8-byte payload: an f32, an i32, a port reference (i16 port
// index, i16 module number) or an object pointer, always in the payload's first bytes.
// Preset storage is one flat block of these, so the layout must not grow.

#include <cstdint>
#include <cstring>

namespace ostrel_base {

class Object;

struct ParamValue {
    enum Kind : uint16_t {
        kFloat = 0,
        kInteger = 1,
        kPortRef = 2,
        kObject = 3,
    };

    // Port references name a port by four numbers; on streams they are written in this
    // order: media type, direction, index among the ports of that direction, module number.
    struct PortRef {
        int16_t portIndex;
        int16_t moduleId;
    };

    union Payload {
        uint64_t bits;
        float floatValue;
        int32_t intValue;
        PortRef port;
        Object* object;
    };

    uint16_t kind = kInteger;
    uint8_t portType = 0;
    uint8_t portMode = 0;
    Payload payload{0};

    // The empty value is integer 0: what lookups return when nothing is found, what a fresh
    // array slot holds and what stream readers start from.
    constexpr ParamValue() = default;

    // --- factories, one per kind; every byte the kind does not use is 0 ---
    static ParamValue fromFloat(float v)
    {
        ParamValue p;
        p.setFloat(v);
        return p;
    }
    static ParamValue fromInt(int32_t v)
    {
        ParamValue p;
        p.setInt(v);
        return p;
    }
    // `type` is the port media type, `mode` its direction (0 input, 1 output), `index` the
    // port's index among the ports of that type and direction, `moduleId` the owning module's
    // number (negative for a patchbay's own ports).
    static ParamValue fromPortRef(uint8_t type, uint8_t mode, int16_t index, int16_t moduleId)
    {
        ParamValue p;
        p.setPortRef(type, mode, index, moduleId);
        return p;
    }
    static ParamValue fromObject(Object* obj)
    {
        ParamValue p;
        p.setObject(obj);
        return p;
    }

    // --- setters: each replaces the kind and clears the bytes of the old kind ---
    void setFloat(float v)
    {
        reset(kFloat);
        payload.floatValue = v;
    }
    void setInt(int32_t v)
    {
        reset(kInteger);
        payload.intValue = v;
    }
    void setPortRef(uint8_t type, uint8_t mode, int16_t index, int16_t moduleId)
    {
        reset(kPortRef);
        portType = type;
        portMode = mode;
        payload.port.portIndex = index;
        payload.port.moduleId = moduleId;
    }
    void setObject(Object* obj)
    {
        reset(kObject);
        payload.object = obj;
    }

    // --- accessors ---
    uint16_t getKind() const { return kind; }
    bool isFloat() const { return kind == kFloat; }
    bool isInt() const { return kind == kInteger; }
    bool isPortRef() const { return kind == kPortRef; }
    bool isObject() const { return kind == kObject; }
    // False for a kind a damaged stream or stray memory produced; such a value is never
    // written and reads back as integer 0.
    bool hasValidKind() const { return kind <= kObject; }

    // The payload read as the named kind, whatever the kind is (the raw bytes).
    float getFloat() const { return payload.floatValue; }
    int32_t getInt() const { return payload.intValue; }
    uint8_t getPortType() const { return portType; }
    uint8_t getPortMode() const { return portMode; }
    int16_t getPortIndex() const { return payload.port.portIndex; }
    int16_t getModuleId() const { return payload.port.moduleId; }
    // The object of an object value; null for the other kinds.
    Object* getObject() const { return kind == kObject ? payload.object : nullptr; }

    // The four numbers of a reference value as the stream encodings name them: r1 and r2 are
    // the 8-bit media type and direction, r3 and r4 the 16-bit index and module number.
    uint8_t r1() const { return portType; }
    uint8_t r2() const { return portMode; }
    int16_t r3() const { return payload.port.portIndex; }
    int16_t r4() const { return payload.port.moduleId; }

    // Numeric conversions for code that accepts either number kind: a float value is
    // truncated toward zero and saturated (NaN gives 0); port and object values give 0.
    float asFloat() const;
    int32_t asInt() const;

    // The payload's first four bytes: all of a float, integer or port reference, and the
    // low half of an object pointer.
    uint32_t lowWord() const
    {
        uint32_t w;
        memcpy(&w, &payload, sizeof w);
        return w;
    }

    // Equal when kind, media type, direction and the payload's first four bytes are equal,
    // so two floats compare by their bits and junk in the unused payload half never matters.
    bool operator==(const ParamValue& other) const
    {
        return kind == other.kind && portType == other.portType && portMode == other.portMode &&
               lowWord() == other.lowWord();
    }
    bool operator!=(const ParamValue& other) const { return !(*this == other); }

    // Agrees with ==: built from exactly the fields equality looks at.
    uint64_t hash() const;

    // A short readable form for logs: "f:0.500", "i:7", "p:2:1:3:-1", "o:0x...", "?:9".
    // Writes at most `size` bytes, terminated; returns `out`.
    char* describe(char* out, size_t size) const;

private:
    void reset(uint16_t newKind)
    {
        kind = newKind;
        portType = 0;
        portMode = 0;
        payload.bits = 0;
    }
};

static_assert(sizeof(ParamValue) == 16, "preset storage relies on 16-byte values");
static_assert(alignof(ParamValue) == 8, "the payload sits in the second machine word");

} // namespace ostrel_base
