// ZCController: the base of every panel and window controller, the kit's controller (styles,
// tagged views, the scroll-view slider, keys, text utilities) with its model half: the
// controller's own entity in the interface domain (a PointerRef) under whose id it sends
// commands and property requests and receives events, the id of the model object it stands
// for, its subscriptions, its log threshold and the queries it forwards to its parent.
//
// A controller never touches a model object: everything goes by events through the interface
// domain. Set-up order: the constructor (with the main controller), setParent, the main
// controller's setupController (which gives the pointer entity), setTargetEid, then the
// subscriptions and first requests.
//
// Threads: main thread only; the interface domain delivers events here during its cycle. No
// lock is taken; nothing waits for the model.
#pragma once

#include "base/EntityId.h"
#include "views/ZCController.h"
#include "views/ZVEntityId.h"

#include <QString>

#include <cstdarg>
#include <cstdint>
#include <optional>

class QWidget;

namespace ostrel_base {
class Command;
class Domain;
class Event;
class MemoryManager;
class Object;
class String;
struct ParamValue;
} // namespace ostrel_base

namespace ostrel_model {
class PointerRef;
} // namespace ostrel_model

namespace ostrel_oc_ctl {

class ZCMainCtlr;

// The link to the interface domain; all zero until the pointer entity is set.
struct ControllerData {
    ostrel_base::MemoryManager* memoryManager = nullptr;
    ostrel_base::Domain* domain = nullptr;
    ostrel_model::PointerRef* pointerRef = nullptr; // retained
    ostrel_base::EntityId selfEid{};
    ostrel_base::EntityId targetEid{};
};

class ZCController : public ostrel_views::ZCController {
public:
    static constexpr int32_t kStateActive = 1;
    static constexpr int32_t kStateShutDown = 9;

    // Every controller but the main one: log level 0 (the main controller filters), the
    // interface's memory manager from the main controller.
    explicit ZCController(ZCMainCtlr* mainCtlr);
    // Takes the pointer entity out of the interface domain's directory and releases it.
    ~ZCController() override;
    ZCController(const ZCController&) = delete;
    ZCController& operator=(const ZCController&) = delete;

    // Whether the controller that had this serial number is still there: an undo entry
    // outlives the panel that registered it (a deleted module's, a closed window's).
    static bool isLive(const ZCController* controller, uint64_t serial);
    uint64_t liveSerial() const { return liveSerial_; }

    ZCMainCtlr* mainCtlr() const { return mainCtlr_; }
    void setMainCtlr(ZCMainCtlr* main) { mainCtlr_ = main; }
    ZCController* parent() const { return parent_; }
    // The parent is also the controller whose style table this one's tables sit below.
    void setParent(ZCController* parent);

    // From the main controller's setupController: keeps (retains) the entity, takes its id as
    // selfEid, its memory manager and domain, and installs the bridge as its handler.
    void setPointerRef(ostrel_model::PointerRef* pointerRef);
    ostrel_model::PointerRef* pointerRef() const { return data_.pointerRef; }
    // From now on events for the controller are dropped; sending still works.
    void shutdownForEvents() { setState(kStateShutDown); }
    // Removes the handler from the pointer entity (the entity stays in the directory).
    void shutdownPointerRef();
    ostrel_base::Domain* domain() const { return data_.domain; }
    const ControllerData& data() const { return data_; }
    const ostrel_base::EntityId& selfEid() const { return data_.selfEid; }
    const ostrel_base::EntityId& targetEid() const { return data_.targetEid; }
    // Written by the subclass right after set-up: the model object the controller stands for
    // (its styles are stored with it too).
    void setTargetEid(const ostrel_base::EntityId& id);
    // The sender reference of everything the controller sends: its own id as one number.
    uint64_t senderRef() const { return ostrel_views::OZR_Z3A_ZMEntityId(data_.selfEid).hash(); }
    ostrel_views::OZR_Z3A_ZMEntityId entityIdObj() const { return ostrel_views::OZR_Z3A_ZMEntityId(data_.targetEid); }
    // The id of the model object; the base logs that the subclass should answer.
    virtual std::optional<ostrel_views::OZR_Z3A_ZMEntityId> modelEid();
    QString desc() const override { return QStringLiteral("Controller"); }
    virtual QString name() const { return QStringLiteral("Controller"); }

    // ---- outgoing operations (source selfEid; target targetEid unless an entity is given) ----
    void setIntParam(int32_t value, uint32_t paramId, uint32_t index = 0);
    void setFloatParam(float value, uint32_t paramId, uint32_t index = 0);
    void getParam(uint32_t paramId, uint32_t index, uint64_t refNum);
    void getPortRef(uint32_t paramId, uint64_t refNum);
    // The same request carrying a reference, which comes back at the end of the answer (2008).
    void getPortRef(uint32_t paramId, uint64_t refNum, const ostrel_base::ParamValue& asked);
    void getProperty(uint32_t propertyId, ostrel_base::Object* args = nullptr);
    void getProperty(uint32_t propertyId, uint32_t index, ostrel_base::Object* args);
    void getPropertyForEntity(uint32_t propertyId, const ostrel_views::OZR_Z3A_ZMEntityId& entity,
                              ostrel_base::Object* args = nullptr);
    void setProperty(uint32_t propertyId, ostrel_base::Object* args, ostrel_base::Object* value);
    void setProperty(uint32_t propertyId, uint32_t index, ostrel_base::Object* args, ostrel_base::Object* value);
    void setPropertyForEntity(uint32_t propertyId, ostrel_base::Object* args, ostrel_base::Object* value,
                              const ostrel_views::OZR_Z3A_ZMEntityId& entity);
    void setIntProperty(uint32_t propertyId, int32_t value);
    void setIntPropertyForEntity(uint32_t propertyId, int32_t value, const ostrel_views::OZR_Z3A_ZMEntityId& entity);
    void setFloatPropertyForEntity(uint32_t propertyId, float value, const ostrel_views::OZR_Z3A_ZMEntityId& entity);
    // A plain command of the type, value 0; nothing without a domain, and no line.
    void sendEvent(uint32_t type);
    void sendEvent(uint32_t type, ostrel_base::Object* arg, ostrel_base::Object* value,
                   const ostrel_views::OZR_Z3A_ZMEntityId& entity);
    // An offline command to the engine, straight into the engine's domain; silent without a
    // domain.
    void sendOfflineCommand(uint32_t type, uint32_t flags, ostrel_base::Object* arg, ostrel_base::Object* value,
                            ostrel_base::Object* extraEvents);

    // ---- subscriptions (the subscriber is selfEid) ----
    void subscribeToPropertyChange(uint32_t propertyId);
    void subscribeToPropertyChange(uint32_t propertyId, const ostrel_views::OZR_Z3A_ZMEntityId& entity);
    void unsubscribeToPropertyChange(uint32_t propertyId);
    void unsubscribeToPropertyChange(uint32_t propertyId, const ostrel_views::OZR_Z3A_ZMEntityId& entity);
    void subscribeToEvent(uint32_t eventType, const ostrel_views::OZR_Z3A_ZMEntityId& entity);
    void unsubscribeToEvent(uint32_t eventType, const ostrel_views::OZR_Z3A_ZMEntityId& entity);

    // ---- incoming events ----
    // What every subclass overrides; the base logs the event.
    virtual void handleEvent(ostrel_base::Event* event);

    // ---- parent-forwarded queries and hooks ----
    virtual void setDocEdited(bool edited);
    virtual ZCController* confirmController();
    virtual ZCController* presetDetailCtlr();
    virtual ZCController* moduleDetailCtlr();
    virtual ZCController* groupDetailCtlr();
    virtual ZCController* addModCtlr();
    virtual void registerFullScreenView(QWidget* view, ZCController* owner, int32_t keyNum, int32_t screenNum);
    virtual void prepareViewForFullscreen(QWidget* /*view*/) {}
    virtual void recoverViewFromFullscreen(QWidget* /*view*/) {}
    // Undoable commands travel up the controller tree to the rack of the project window, which
    // keeps the project's undo history; a controller that owns no history passes them on. A
    // controller with nobody above it logs that the entry was lost.
    virtual void registerUndoableCommand(ostrel_base::Command* command, ZCController* controller);
    virtual void registerUndoableCommandWithDesc(ostrel_base::String* description, int64_t refNum,
                                                 ZCController* controller);
    // The text of a described undo entry (1041, 1043, 1044), else "Command".
    virtual QString descriptionForCommand(ostrel_base::Command* command);
    virtual void setFocusedToBrowser(bool /*focused*/, QWidget* /*browser*/) {}
    virtual void loadItemFromBrowser(const QString& /*item*/, QWidget* /*browser*/) {}
    bool canLoadFile(const QString& /*path*/) override { return false; }
    virtual bool canLoadItemFromBrowser(const QString& /*item*/, QWidget* /*browser*/) { return false; }
    virtual QString preferredBrowserPath(bool* flag);
    virtual void animate() {}

    // ---- kit overrides ----
    ostrel_views::ZCController* navigationController() override;
    // Passes the line to the main controller's method of the same level.
    void logPassedV(int32_t threshold, const char* format, va_list args) override;
    // The styles as property 4010 of the target entity.
    void saveStyleEdits() override;

    // The property 4010 value (tag → style key → Color) in the kit's form; entries whose key is
    // not an Integer or whose value is not a colour are skipped one by one.
    static StylePropertyMap stylesFromPropertyValue(ostrel_base::Object* value);
    // The kit's form as the property's value, from `mm`: 10 buckets, Integer tags, Color values.
    static ostrel_base::Object* propertyValueFromStyles(ostrel_base::MemoryManager* mm, const StylePropertyMap& map);

    // The bridge installed on the pointer entity: drops events after shutdownForEvents.
    static void controllerEventBridge(ostrel_model::PointerRef* entity, ostrel_base::Event* event, void* context);

protected:
    // The main controller's own constructor: level from the "LogLevel" preference, memory from
    // the interface domain.
    struct MainTag {};
    ZCController(MainTag, ostrel_base::MemoryManager* interfaceMemory);
    ostrel_base::MemoryManager* memoryManager() const { return data_.memoryManager; }
    // A line when the record has no domain yet (the formats name the operation's kind).
    bool hasDomainOrLog(const char* format, uint32_t id);

private:
    void postToTarget(ostrel_base::Event* event);

    void enterLive();

    ZCController* parent_ = nullptr;
    ZCMainCtlr* mainCtlr_ = nullptr;
    ControllerData data_;
    uint64_t liveSerial_ = 0;
};

} // namespace ostrel_oc_ctl
