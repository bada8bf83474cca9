#pragma once
// The base of the objects a user names, files and arranges: sessions, groups and modules.
// Adds to the entity a name, comment, colour, library metadata (category, tags, author,
// author URL, the tempo it was made at), its own patchbay, the small map of values the
// interface keeps on the object, a state code, and the map of commands a module answers
// later. Property changes made through setProperty are told to the property's subscribers.
//
// Threads: a model object belongs to one domain and only that domain's thread touches it; it
// takes no lock and allocates only from its domain's memory manager. The one operation that
// builds an object for another domain (olh_makePropertyChangedMsg) runs on that domain's
// thread and says so in the log when it does not.

#include "base/Entity.h"

namespace ostrel_base {
class ArrayList;
class Color;
class Domain;
class Float;
class HashMap;
class Integer;
class String;
}

namespace ostrel_event {
class PropertyChangedMessage;
}

namespace ostrel_model {

class CadmoModelObject : public ostrel_base::Entity {
public:
    static constexpr const char* kClassName = "CadmoModelObject";

    // Property ids.
    static constexpr uint32_t kPropName = 4001;
    static constexpr uint32_t kPropComment = 4002;
    static constexpr uint32_t kPropColor = 4003;
    static constexpr uint32_t kPropAttachedObject = 4010;
    static constexpr uint32_t kPropDefaultColor = 4011;
    static constexpr uint32_t kPropCategory = 4012;
    static constexpr uint32_t kPropTags = 4013;
    static constexpr uint32_t kPropAuthor = 4014;
    static constexpr uint32_t kPropAuthorUrl = 4015;
    static constexpr uint32_t kPropOriginalBpm = 4017;
    static constexpr uint32_t kPropUiState = 4018;

    // State codes.
    static constexpr uint32_t kStateCreated = 1;
    static constexpr uint32_t kStateReadFromStream = 2;
    static constexpr uint32_t kStateProduction = 5;
    // State loaded from outside the presets (a module that applied a foreign preset file).
    static constexpr uint32_t kStateExternal = 6;

    static constexpr float kDefaultOriginalBpm = 120.0f;
    static constexpr const char* kUntitled = "Untitled";
    static constexpr uint32_t kUiStateBuckets = 15;
    static constexpr uint32_t kPendingCommandBuckets = 29;
    // Bytes of the model object's own segment: the header and eleven 4-byte items.
    static constexpr uint32_t kSegmentSize = 8 + 44;
    // What a file may bring in: longer lists are cut, with a log line.
    static constexpr uint32_t kMaxTags = 256;
    static constexpr uint32_t kMaxUiStateEntries = 1024;

    // Accepts every model object class; anything else prints "CadmoModelObject: illegal cast!".
    static CadmoModelObject* cast(Object* o);

    // --- operations a model object adds, in this order ---
    // State code 5 (prepared for rendering) and the given flag.
    virtual void setProductionFlag(uint32_t flag);
    // Stores copies of key and value in the interface-state map, replacing an equal key.
    virtual void setUiStateProperty(ostrel_base::Integer* key, ostrel_base::Float* value);
    virtual ostrel_base::HashMap* getUiStateMap();

    // Entity initialisation under the given scope and type, then the defaults.
    using Entity::init;
    void init(int32_t scope, uint16_t type);
    // The defaults of every init path (creation and stream reading): state code 1, original
    // tempo 120, a fresh interface-state map, pending-command map and lookup key.
    void init(uint32_t autorelease) override;

    // --- properties: get answers copies (the attached object itself); set notifies ---
    using Entity::setProperty;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    Object* getProperty(uint32_t propertyId, Object* args) override;

    // --- plain accessors: they store (retaining) and never notify ---
    void setName(ostrel_base::String* value);
    ostrel_base::String* getName() const { return name; }
    void setComment(ostrel_base::String* value);
    ostrel_base::String* getComment() const { return comment; }
    void setColor(ostrel_base::Color* value);
    ostrel_base::Color* getColor() const { return color; }
    void setSubId(int32_t value) { subId = value; }
    int32_t getSubId() const { return subId; }
    void setAuthor(ostrel_base::String* value);
    ostrel_base::String* getAuthor() const { return author; }
    void setAuthorUrl(ostrel_base::String* value);
    ostrel_base::String* getAuthorUrl() const { return authorUrl; }
    void setCategory(ostrel_base::String* value);
    ostrel_base::String* getCategory() const { return category; }
    void setTags(ostrel_base::ArrayList* value);
    ostrel_base::ArrayList* getTags() const { return tags; }
    void setOriginalBpm(float value) { originalBpm = value; }
    float getOriginalBpm() const { return originalBpm; }
    // The object's own patchbay; held as a plain object until the patchbay class exists.
    void setPatchbay(Object* value);
    Object* getPatchbay() const { return patchbay; }
    void setStateCode(uint32_t value) { stateCode = value; }
    uint32_t getStateCode() const { return stateCode; }
    uint32_t getProductionFlag() const { return productionFlag; }
    void setAttachedObject(Object* value);
    Object* getAttachedObject() const { return attachedObject; }
    // The value stored under an interface-state key, or null.
    ostrel_base::Float* getUiStateValue(int32_t key);

    // Commands a module answers later, by the event reference they arrived under.
    void putPendingCommand(int64_t reference, Object* command);
    Object* getPendingCommand(int64_t reference);
    // A copy standing in for `other` (a deleted module an undo may bring back) answers what the
    // interface's history asks of `other` by reference; the two swap their tables (nothing made
    // or freed).
    void swapPendingCommands(CadmoModelObject* other);

    // A property-changed message (3001) from this object to `target`, made from the offline
    // domain's memory manager for that domain to send; `args` names what the value belongs
    // to. Logs a panic line (and still builds it) when the calling thread is not bound to
    // that domain.
    ostrel_event::PropertyChangedMessage* olh_makePropertyChangedMsg(ostrel_base::Domain* offlineDomain,
                                                                const ostrel_base::EntityId& target,
                                                                uint32_t propertyId, Object* args, Object* value);

    // --- Object operations ---
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Stream form: the entity's segment, then the model object's (kSegmentSize). The entity
    // level sizes its own segment through localStreamSize, so this class leaves that slot
    // to it and counts its own segment here.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t streamSize() override;
    uint32_t totalStreamSize() override;

protected:
    CadmoModelObject() = default;

    // Tells the subscribers of the property of this entity about its new value.
    void notifyProperty(uint32_t propertyId, Object* value);

private:
    void setDefaults();
    void setStringProperty(uint32_t propertyId, Object* value);
    void setColorProperty(uint32_t propertyId, Object* value);
    void setTagsProperty(Object* value);
    void setOriginalBpmProperty(Object* value);
    void setUiStateFromProperty(Object* value, Object* args);
    ostrel_base::String** stringSlot(uint32_t propertyId);
    // Stream helpers: objects of the wrong class and bad list entries are dropped with a log
    // line, so a damaged file never leaves a field of the wrong kind.
    template <class T>
    T* readField(ostrel_base::ObjectInputStream* in, const char* field);
    ostrel_base::ArrayList* checkedTags(ostrel_base::ArrayList* list);
    ostrel_base::HashMap* checkedUiState(ostrel_base::HashMap* map);

    Object* patchbay = nullptr;
    ostrel_base::HashMap* uiState = nullptr;
    ostrel_base::String* name = nullptr;
    ostrel_base::String* comment = nullptr;
    ostrel_base::Color* color = nullptr;
    int32_t subId = 0;
    ostrel_base::String* author = nullptr;
    ostrel_base::String* authorUrl = nullptr;
    float originalBpm = kDefaultOriginalBpm;
    ostrel_base::String* category = nullptr;
    ostrel_base::ArrayList* tags = nullptr;
    ostrel_base::HashMap* pendingCommands = nullptr;
    Object* attachedObject = nullptr;
    ostrel_base::Integer* lookupKey = nullptr;
    uint32_t productionFlag = 0;
    uint32_t stateCode = kStateCreated;
};

} // namespace ostrel_model
