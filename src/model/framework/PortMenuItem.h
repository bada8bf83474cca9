#pragma once
// One entry of a port menu: two titles, a number, the port definition it stands for, a
// header text for an entry without port, and nested entries. Registered so that streams can
// carry it.
//
// Threads: a value object; the domain that holds it uses it. Nothing here locks.

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
class String;
}

namespace ostrel_model {

class PortMeta;

class PortMenuItem : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ptmi");
    static constexpr const char* kClassName = "PortMenuItem";
    // Header and six 4-byte words.
    static constexpr uint32_t kSegmentSize = 8 + 24;

    // An entry for a port; autoreleased.
    static PortMenuItem* create(ostrel_base::MemoryManager* mm, ostrel_base::String* title,
                                ostrel_base::String* subtitle, uint32_t number, PortMeta* portMeta);
    // A section header without port; autoreleased.
    static PortMenuItem* createHeader(ostrel_base::MemoryManager* mm, ostrel_base::String* header);
    // Anything else prints "PortMenuItem: illegal cast!".
    static PortMenuItem* cast(Object* o) { return ostrel_base::objectCast<PortMenuItem>(o); }

    // --- fields; setters retain the new object and release the old one ---
    void setTitle(ostrel_base::String* s);
    ostrel_base::String* getTitle() const { return title; }
    void setSubtitle(ostrel_base::String* s);
    ostrel_base::String* getSubtitle() const { return subtitle; }
    void setNumber(uint32_t n) { number = n; }
    uint32_t getNumber() const { return number; }
    void setPortMeta(PortMeta* meta);
    PortMeta* getPortMeta() const { return portMeta; }
    void setHeader(ostrel_base::String* s);
    ostrel_base::String* getHeader() const { return header; }
    void setSubItems(ostrel_base::ArrayList* list);
    ostrel_base::ArrayList* getSubItems() const { return subItems; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    // Releases all five objects.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    // The five objects are written before the entry; reading keeps null for a reference to
    // an object of the wrong class.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + PortMenuItem::localStreamSize(); }
    uint32_t totalStreamSize() override;

private:
    ostrel_base::String* title = nullptr;
    ostrel_base::String* subtitle = nullptr;
    uint32_t number = 0;
    PortMeta* portMeta = nullptr;
    ostrel_base::String* header = nullptr;
    ostrel_base::ArrayList* subItems = nullptr;
};

} // namespace ostrel_model
