#pragma once
// ReWirePanelLink: the interface's side of the ReWire panel role. When the application runs
// as the panel of its own ReWire device, the dispatcher and engine live in the mixer's
// process and the interface domain reaches them through a one-way domain connection to the
// hub (domain 1) whose two queues are carried over the library's private message channel.
// Once per interface tick the link moves events between that connection and the channel:
//
// - reading: every waiting message holds one event as a binary object stream (the objects
//   it refers to first, the event last); an event of one of the classes that may cross is
//   pushed onto the connection's in-queue, from which the interface domain delivers it in
//   the same tick. The device's start-up message (8504) carries its build version: the first
//   one that differs from ours stops delivery for good and tells the user.
// - writing: every event the interface queued for the hub is serialized and sent. When the
//   channel cannot take one, its bytes stay in the output stream and go before anything
//   newer at the next tick; the channel never blocks.
//
// Nothing read from the channel is trusted: a size beyond the input buffer, a truncated or
// damaged stream, or a message without an object is dropped with a log line and nothing of
// it is delivered.
//
// The application controller owns one link (it keeps the panel state: is ReWire panel,
// device version ok, leftover). On Linux no ReWire library is found, so the application
// never becomes a panel; the link still builds and is tested against an in-process stand-in
// of the library's calls.
//
// Threads: the interface domain's thread (the main thread's pump) only. It uses the
// connection's lock-free queues from their consumer and producer ends on that thread and
// touches no other domain's objects.

#include "plat/rewire/ReWirePanelCom.h"

#include <cstdint>

namespace ostrel_base {
class BinaryObjectInputStream;
class BinaryObjectOutputStream;
class Domain;
class Event;
class EventQueue;
class Object;
} // namespace ostrel_base

namespace ostrel_model {

class CadmoDomain;

class ReWirePanelLink {
public:
    static constexpr uint32_t kHubDomainId = 1;
    // Room of each of the two streams' buffers: no message of the link is larger.
    static constexpr uint32_t kStreamBufferSize = 64 * 1024;
    // Entries of each queue of the panel connection.
    static constexpr uint32_t kQueueCapacity = 1024;
    // Messages of this size or more are noted in the log once handled.
    static constexpr uint32_t kLargeMessageSize = 16385;
    // The device's start-up message; its second payload is the device's build version.
    static constexpr uint32_t kDeviceStartedEvent = 8504;
    static constexpr uint32_t kOutputStreamLogLevel = 5;
    static constexpr const char* kVersionMismatchTitle = "ReWire Device Version Mismatch!";
    static constexpr const char* kVersionMismatchText =
        "The installed Cadmora ReWire Driver is incompatible with this version of the Cadmora application.  "
        "To update the ReWire driver to match the App, just go into Z4's Prefs, and in the Installation tab, "
        "un-install and then re-install the ReWire driver. Also be sure to restart all music apps!";

    explicit ReWirePanelLink(CadmoDomain* interfaceDomain);
    ~ReWirePanelLink();
    ReWirePanelLink(const ReWirePanelLink&) = delete;
    ReWirePanelLink& operator=(const ReWirePanelLink&) = delete;

    // The panel connection of the interface domain: two queues of kQueueCapacity owned by
    // it, a one-way connection to the hub through them, and every event routed through the
    // hub. False when the connection could not be made.
    static bool connectToHub(ostrel_base::Domain* interfaceDomain);

    // The link is connected from now on: it talks through `com` with `handle` and makes its
    // streams over buffers of kStreamBufferSize; is ReWire panel becomes 1.
    void attach(ostrel_plat::ReWirePanelCom* com, ostrel_plat::ReWirePanelHandle handle);

    uint32_t isReWirePanel() const { return reWirePanel; }
    uint32_t isDeviceVersionOk() const { return deviceVersionOk; }
    bool hasLeftover() const { return bufferHasLeftover != 0; }
    // Bytes of the serialized event waiting in the output stream; 0 without a leftover.
    uint32_t leftoverSize() const;

    // Once per interface tick, before the domain delivers its inbound events.
    void readEventsFromReWireConn();
    // Once per interface tick, after the domain flushed its outbound events.
    void writeEventsToReWireConn();

    // True for the type code of one of the event classes that may cross the link.
    static bool crossesPanelLink(uint32_t typeCode);

private:
    bool connected();
    ostrel_base::EventQueue* hubInQueue() const;
    ostrel_base::EventQueue* hubOutQueue() const;
    // One message off the channel and handled; false when the channel had none.
    bool readOneMessage(ostrel_base::EventQueue* inQueue);
    // The last object of the message's `size` bytes, retained; null (logged) when the
    // message is damaged or holds no object.
    ostrel_base::Object* readLastObject(uint32_t size);
    void deliver(ostrel_base::Object* last, ostrel_base::EventQueue* inQueue);
    void checkDeviceVersion(ostrel_base::Event* event);
    void showUserError(const char* text);
    // The leftover sent, or left for the next tick (false).
    bool sendLeftover();
    // One event serialized and sent; false when it stays as the leftover.
    bool sendEvent(ostrel_base::Object* event);
    // Sends the stream's bytes; a refused send is printed (the event is gone).
    void sendStream(bool leftover);

    CadmoDomain* domain = nullptr;
    ostrel_plat::ReWirePanelCom* com = nullptr;
    ostrel_plat::ReWirePanelHandle handle = nullptr;
    ostrel_base::BinaryObjectOutputStream* out = nullptr;
    ostrel_base::BinaryObjectInputStream* in = nullptr;
    uint32_t reWirePanel = 0;
    uint32_t deviceVersionOk = 1;
    uint8_t bufferHasLeftover = 0;
};

} // namespace ostrel_model
