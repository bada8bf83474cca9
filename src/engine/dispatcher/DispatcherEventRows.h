#pragma once
// What the rows of the dispatcher's event table share: reading an event's addresses and
// payloads, checking a payload's class, and the ways an event leaves the dispatcher again
// (back to its sender, on to the interface, to the AU helper). Also the row functions that
// live outside DispatcherEvents.cpp, which holds the table. Private to the engine library.
//
// Threads: the dispatcher's thread only, as the rows themselves.

#include "base/EntityId.h"

#include <cstdint>

namespace ostrel_base {
class Event;
class Object;
} // namespace ostrel_base

namespace ostrel_model {

class Dispatcher;

namespace event_rows {

using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Object;

constexpr EntityId kInterfaceEid{9, 0, 1, 1};
constexpr uint32_t kEngineDomainId = 2;
constexpr uint32_t kFirstEngineId = 20;
constexpr uint32_t kEngineIdEnd = 60;

inline bool isExtraEngineId(uint32_t id) { return id >= kFirstEngineId && id < kEngineIdEnd; }

// --- addresses and payloads ---
// The source of a command or message; all parts 0 for any other event.
EntityId sourceOf(Event* event);
// False (nothing changed) for an event that is neither a command nor a message.
bool setSource(Event* event, const EntityId& source);
bool setTarget(Event* event, const EntityId& target);
// The two objects of a StandardCommand or StandardMessage; null for any other event.
Object* firstPayload(Event* event);
Object* secondPayload(Event* event);
// Replaces the first object (retained); false for an event that carries none.
bool setFirstPayload(Event* event, Object* object);

enum class Slot { kFirst, kSecond };

// The one line a row writes when a payload it reads is missing or of another class.
void reportWrongPayload(Dispatcher& d, Event* event, Slot slot, const char* wanted);

// The payload in `slot` as a T; null, after the one line above, when it is not one.
template <class T>
T* payloadAs(Dispatcher& d, Event* event, Slot slot)
{
    Object* object = slot == Slot::kFirst ? firstPayload(event) : secondPayload(event);
    if (T* typed = dynamic_cast<T*>(object))
        return typed;
    reportWrongPayload(d, event, slot, T::kClassName);
    return nullptr;
}

// --- how an event leaves ---
// An answer that came back from the AU helper carries the reference the dispatcher took when
// it sent the request: it is given up once the answer has been dealt with. Any other event is
// held by the pool it came in through, and nothing is done here.
void letGoOfHelperReply(Dispatcher& d, Event* event);
// The event goes back to where it came from, from the dispatcher's entity.
void returnToSender(Dispatcher& d, Event* event);
// The event goes to the interface's entity, from the dispatcher's.
void toInterface(Dispatcher& d, Event* event);
// The event goes to the interface's entity, its source kept.
void passToInterface(Dispatcher& d, Event* event);
// The event goes to the AU helper, which answers on the receive queue; the dispatcher holds
// a reference until the answer comes. False (logged with `name`) when it cannot be queued.
bool toAuHelper(Dispatcher& d, Event* event, const char* name);

// --- rows of DispatcherRelays.cpp ---
void initAuEditWindow(Dispatcher& d, Event* event);       // 9011
void showAuEditWindow(Dispatcher& d, Event* event);       // 9001
void shutdownAuAndEditWindow(Dispatcher& d, Event* event); // 9014
void closeAuEditWindow(Dispatcher& d, Event* event);      // 9023
void closeEditWindowDone(Dispatcher& d, Event* event);    // 9024
void shutdownAu(Dispatcher& d, Event* event);             // 9016
void shutdownAuDone(Dispatcher& d, Event* event);         // 9017
void reopenAu(Dispatcher& d, Event* event);               // 9025
void resetAu(Dispatcher& d, Event* event);                // 9027
void loadDlsBank(Dispatcher& d, Event* event);            // 9029
void setAuPresetFromClassInfo(Dispatcher& d, Event* event); // 1027
void fileSaveDone(Dispatcher& d, Event* event);           // 1038
void helperReplyToSender(Dispatcher& d, Event* event);    // 9012, 9013, 1024, 1028
void helperReplyReleased(Dispatcher& d, Event* event);    // 9015, 9026, 9028
void helperReplyToInterface(Dispatcher& d, Event* event); // 1039
void addSessionToInterface(Dispatcher& d, Event* event);  // 1002
void addGroupToInterface(Dispatcher& d, Event* event);    // 1102
void onToInterface(Dispatcher& d, Event* event);          // 1010, 1202
void rtaParamChanged(Dispatcher& d, Event* event);        // 7020

// --- rows of DispatcherAuPresets.cpp ---
void setAuPresetFromFile(Dispatcher& d, Event* event);          // 1023
void saveAuPresetToMediaFolder(Dispatcher& d, Event* event);    // 1025
void saveAuPresetToMediaFolderDone(Dispatcher& d, Event* event); // 1026
void exportAuUserPreset(Dispatcher& d, Event* event);           // 1029
void exportAuUserPresetDone(Dispatcher& d, Event* event);       // 1030

// --- rows of DispatcherControllers.cpp ---
void remoteManagerSignin(Dispatcher& d, Event* event);    // 7545
void deleteRemoteController(Dispatcher& d, Event* event); // 7561
void currentGroupIndex(Dispatcher& d, Event* event);      // 7610, 7612
void rtaState(Dispatcher& d, Event* event);               // 7023, 7024, 7025
void ctlrSetupRequestDialog(Dispatcher& d, Event* event); // 9019
void ctlrSetupDialogDidShow(Dispatcher& d, Event* event); // 9021
void ctlrSetupDialogDidClose(Dispatcher& d, Event* event); // 9022

// --- rows of DispatcherBuffers.cpp ---
void allocNgSampleBuffer(Dispatcher& d, Event* event);      // 1731
void allocLoopMultiplyBuffer(Dispatcher& d, Event* event);  // 1740
void getAudioWaveSegment(Dispatcher& d, Event* event);      // 1721, answered 1722
void getDisplayWaveform(Dispatcher& d, Event* event);       // 1723, answered 1724

// --- rows of DispatcherSlicing.cpp ---
void runSliceAnalysis(Dispatcher& d, Event* event);         // 1742, answered 1743

// --- rows of DispatcherDomainState.cpp ---
void setDomainSibling(Dispatcher& d, Event* event);         // 8506
void shutdownSiblingDomains(Dispatcher& d, Event* event);   // 8507
void connectToDomainAsPrimary(Dispatcher& d, Event* event); // 8510

// --- rows of DispatcherWaveTables.cpp ---
void readWaveTable(Dispatcher& d, Event* event);            // 1761
void writeWaveTable(Dispatcher& d, Event* event);           // 1762
void buildWaveTable(Dispatcher& d, Event* event);           // 1763

} // namespace event_rows
} // namespace ostrel_model
