#include "media/audio/WaveOutDevice.h"

namespace sp::WaveOutDevice {
THook<TAllocWaveOutDevice> ALLOCWAVEOUTDEVICE = nullptr;
}  // namespace sp::WaveOutDevice
