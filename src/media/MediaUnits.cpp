#include "media/MediaUnits.h"

#include "media/audio/oalWaveOutDevice.h"
#include "media/convert/FFMpegConverter.h"
#include "media/convert/macWavConverters.h"
#include "media/convert/oggConverter.h"
#include "media/info/MACMUSICCONFIG.h"
#include "media/streams/MusicTypes.h"
#include "media/video/FFMpegDll.h"

namespace sp {

// The converter allocators are asked last-installed first: Ogg, the wrapper's, then libsndfile.
// The media information hook likewise: libsndfile (then the wrapper library), then Ogg.
void InitializeMediaUnits() {
  MusicTypes::InitUnit();
  FFMpegDll::InitUnit();
  macWavConverters::InitUnit();
  FFMpegConverter::InitUnit();
  oggConverter::InitUnit();
  MACMUSICCONFIG::InitUnit();
  oalWaveOutDevice::InitUnit();
}

void FinalizeMediaUnits() {
  oalWaveOutDevice::DoneUnit();
  MACMUSICCONFIG::DoneUnit();
  oggConverter::DoneUnit();
  FFMpegConverter::DoneUnit();
  macWavConverters::DoneUnit();
  FFMpegDll::DoneUnit();
  MusicTypes::DoneUnit();
}

}  // namespace sp
