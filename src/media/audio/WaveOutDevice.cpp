/*
 * Defines the device-making hook, null until an output unit sets it.
 */
#include "media/audio/WaveOutDevice.h"

namespace sp::WaveOutDevice {
TAllocWaveOutDevice ALLOCWAVEOUTDEVICE = nullptr;
}  // namespace sp::WaveOutDevice
