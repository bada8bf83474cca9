// The class-record rows of the audio device descriptions. The order numbers and short tags
// are constants of every stream the system writes: they never change.

#include "model/framework/AudioDeviceInfo.h"
#include "model/framework/AudioDeviceInfoForReWire.h"
#include "model/device/ModelRows.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kAudioDeviceRows[] = {
    streamableRow<AudioDeviceInfo>(17, "AudioDeviceInfo"),
    streamableRow<AudioDeviceInfoForReWire>(18, "AudioDeviceInfoForReWire"),
};

} // namespace

ostrel_base::ClassRowList audioDeviceRows()
{
    return ostrel_base::ClassRowList{kAudioDeviceRows, sizeof kAudioDeviceRows / sizeof kAudioDeviceRows[0]};
}

} // namespace ostrel_model
