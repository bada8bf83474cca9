#pragma once
// The kinds of view spec, one per kind of panel widget. Most carry nothing beyond the base's
// label, widget and read-only word; the button adds a mode, the menu a menu key, and the slider,
// number box and knob a mode and a range. Several kinds share a type code: they are told apart
// by getViewType alone, and nothing compares view-spec type codes.
//
// Threads: interface domain only (the main thread).

#include "model/viewspec/ViewSpec.h"

namespace ostrel_model {

// A kind without fields of its own.
template <uint32_t Kind, uint32_t Code>
class PlainViewSpec : public ViewSpec {
public:
    static constexpr uint32_t kViewType = Kind;
    static constexpr uint32_t kTypeCode = Code;
    uint32_t getViewType() const override { return Kind; }
    uint32_t getTypeCode() const override { return Code; }
};

#define OSTREL_PLAIN_VIEW_SPEC(Name, kind, code)                                                         \
    class Name : public PlainViewSpec<kind, ostrel_base::fourCC(code)> {                                \
    public:                                                                                             \
        static constexpr const char* kClassName = #Name;                                                \
        static Name* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<Name>(mm); } \
    };

OSTREL_PLAIN_VIEW_SPEC(LabelSpec, 1, "lbsp")
OSTREL_PLAIN_VIEW_SPEC(SliderRowSpec, 6, "SrVs")
OSTREL_PLAIN_VIEW_SPEC(RowSpec, 10, "SrVs")
OSTREL_PLAIN_VIEW_SPEC(XyPadSpec, 12, "XyVs")
OSTREL_PLAIN_VIEW_SPEC(EnvelopeSpec, 14, "envs")
OSTREL_PLAIN_VIEW_SPEC(ImageGridSpec, 15, "BtVs")
OSTREL_PLAIN_VIEW_SPEC(FaderPadSpec, 16, "fpvs")
OSTREL_PLAIN_VIEW_SPEC(TimingRowSpec, 17, "TrVs")
OSTREL_PLAIN_VIEW_SPEC(LedSpec, 18, "leds")
OSTREL_PLAIN_VIEW_SPEC(AudioWaveformSpec, 19, "awvs")
OSTREL_PLAIN_VIEW_SPEC(KeyboardSpec, 20, "fpvs")
OSTREL_PLAIN_VIEW_SPEC(MeterSpec, 21, "fpvs")
OSTREL_PLAIN_VIEW_SPEC(KeymapViewSpec, 22, "envs")

#undef OSTREL_PLAIN_VIEW_SPEC

// The one kind a binding's copy keeps: its clone is a new multi-button spec with a copy of the
// label and the read-only word.
class MultiButtonSpec : public PlainViewSpec<8, ostrel_base::fourCC("BtVs")> {
public:
    static constexpr const char* kClassName = "MultiButtonSpec";
    static MultiButtonSpec* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<MultiButtonSpec>(mm); }
    ostrel_base::Object* clone() override;
};

// A port box and a port view are made with their widget already set.
class PortBoxSpec : public PlainViewSpec<9, ostrel_base::fourCC("pbsp")> {
public:
    static constexpr const char* kClassName = "PortBoxSpec";
    static PortBoxSpec* create(ostrel_base::MemoryManager* mm, void* widget);
    void initWithView(void* widget) { view = widget; }
};

class PortViewSpec : public PlainViewSpec<11, ostrel_base::fourCC("pbsp")> {
public:
    static constexpr const char* kClassName = "PortViewSpec";
    static PortViewSpec* create(ostrel_base::MemoryManager* mm, void* widget);
    void initWithView(void* widget) { view = widget; }
};

class ButtonSpec : public PlainViewSpec<2, ostrel_base::fourCC("btns")> {
public:
    static constexpr const char* kClassName = "ButtonSpec";
    // No label, mode 0.
    static ButtonSpec* create(ostrel_base::MemoryManager* mm);
    static ButtonSpec* createWithLabel(ostrel_base::MemoryManager* mm, ostrel_base::String* label, uint32_t mode);
    uint32_t getMode() const { return mode; }
    void setMode(uint32_t value) { mode = value; }
    void initAutoreleased() override;
    void deInit() override;

private:
    uint32_t mode = 0;
};

class MenuSpec : public PlainViewSpec<4, ostrel_base::fourCC("mnsp")> {
public:
    static constexpr const char* kClassName = "MenuSpec";
    // No menu key.
    static MenuSpec* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<MenuSpec>(mm); }
    ostrel_base::String* getMenuKey() const { return menuKey; }
    // Retains the new key and releases the old one.
    void setMenuKey(ostrel_base::String* key) { ostrel_base::assignRetained(menuKey, key); }
    void initAutoreleased() override;
    void deInit() override;

private:
    ostrel_base::String* menuKey = nullptr;
};

template <uint32_t Kind, uint32_t Code>
class RangeSpecKind : public RangeViewSpec {
public:
    static constexpr uint32_t kViewType = Kind;
    static constexpr uint32_t kTypeCode = Code;
    uint32_t getViewType() const override { return Kind; }
    uint32_t getTypeCode() const override { return Code; }
};

class SliderSpec : public RangeSpecKind<3, ostrel_base::fourCC("ssvs")> {
public:
    static constexpr const char* kClassName = "SliderSpec";
    static SliderSpec* create(ostrel_base::MemoryManager* mm, uint32_t mode, float minimum, float maximum);
};

class NumberBoxSpec : public RangeSpecKind<5, ostrel_base::fourCC("NbVs")> {
public:
    static constexpr const char* kClassName = "NumberBoxSpec";
    // Mode 1 (integer), 0.0 to 100.0.
    static NumberBoxSpec* create(ostrel_base::MemoryManager* mm);
    static NumberBoxSpec* createWithRange(ostrel_base::MemoryManager* mm, uint32_t mode, float minimum, float maximum);
};

class KnobSpec : public RangeSpecKind<13, ostrel_base::fourCC("kbvs")> {
public:
    static constexpr const char* kClassName = "KnobSpec";
    static KnobSpec* create(ostrel_base::MemoryManager* mm, uint32_t mode, float minimum, float maximum);
};

} // namespace ostrel_model
