#include "model/remote/grid/LpadModel.h"

namespace ostrel_model {

namespace {

constexpr uint8_t kXSetup[] = {0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x01, 0xF7};
constexpr uint8_t kPro3Setup[] = {0xF0, 0x00, 0x20, 0x29, 0x02, 0x0E, 0x00, 0x11, 0x00, 0x00, 0xF7};
constexpr uint8_t kMini3Setup[] = {0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x01, 0xF7};

} // namespace

// The X and the Mini 3 read and light their top buttons as 91 to 98, so their maker gives the
// same numbers: an LED asked for a button lands on that button.
const LpadModel LpadModel::kMk2 = {
    "Lpad2", "Lpad2RemoteDispatch", nullptr, 0, nullptr,
    {104, 105, 106, 107, 108, 109, 110, 111}, {104, 105, 106, 107, 108, 109, 110, 111},
    {104, 105, 106, 107, 108, 109, 110, 111}, 0, false, false};
const LpadModel LpadModel::kX = {
    "LpadX", "LpadXRemoteDispatch", kXSetup, sizeof kXSetup, "LpadX SEND SYSEX",
    {91, 92, 93, 94, 95, 96, 97, 98}, {91, 92, 93, 94, 95, 96, 97, 98},
    {91, 92, 93, 94, 95, 96, 97, 98}, 70, true, true};
const LpadModel LpadModel::kPro = {
    "LpadPro", "LpadProRemoteDispatch", nullptr, 0, nullptr,
    {91, 92, 93, 94, 95, 96, 97, 98}, {91, 92, 93, 94, 95, 96, 97, 98},
    {91, 92, 93, 94, 95, 96, 97, 98}, 0, true, true};
const LpadModel LpadModel::kPro3 = {
    "LpadPro3", "LpadPro3RemoteDispatch", kPro3Setup, sizeof kPro3Setup, "LpadPro3 SEND SYSEX",
    {80, 70, 91, 92, 93, 94, 95, 96}, {80, 70, 91, 92, 93, 94, 95, 96},
    {80, 70, 91, 92, 93, 94, 95, 96}, 70, true, true};
const LpadModel LpadModel::kMini3 = {
    "LpadMini3", "LpadMini3RemoteDispatch", kMini3Setup, sizeof kMini3Setup, "LpadMini SEND SYSEX",
    {91, 92, 93, 94, 95, 96, 97, 98}, {91, 92, 93, 94, 95, 96, 97, 98},
    {91, 92, 93, 94, 95, 96, 97, 98}, 70, true, true};

} // namespace ostrel_model
