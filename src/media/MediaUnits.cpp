#include "media/MediaUnits.h"

#include "media/audio/oalWaveOutDevice.h"
#include "media/composite/CompositeDecoder.h"
#include "media/convert/FFMpegConverter.h"
#include "media/convert/macWavConverters.h"
#include "media/convert/oggConverter.h"
#include "media/info/MACMUSICCONFIG.h"
#include "media/music/mvTesMusicLoader2.h"
#include "media/output/ChannelKiller.h"
#include "media/output/MusicClasses.h"
#include "media/streams/MusicTypes.h"
#include "media/video/FFMpegDll.h"
#include "media/video/FFMpegVideoSource.h"
#include "media/video/GifVideoSource.h"
#include "media/video/TesVideoObject.h"

namespace sp {

// The converter allocators are asked last-installed first: Ogg, the wrapper's, then libsndfile.
// The media information hook likewise: libsndfile (then the wrapper library), then Ogg.
// The output player, the channel killer, the composite decoder and the music loader come late.
// The video openers chain GIF first, then the wrapper; the video object's factory link is last.
void InitializeMediaUnits() {
  MusicTypes::InitUnit();
  FFMpegDll::InitUnit();
  FFMpegVideoSource::InitUnit();
  GifVideoSource::InitUnit();
  macWavConverters::InitUnit();
  FFMpegConverter::InitUnit();
  oggConverter::InitUnit();
  MACMUSICCONFIG::InitUnit();
  oalWaveOutDevice::InitUnit();
  MusicClasses::InitUnit();
  ChannelKiller::InitUnit();
  CompositeDecoder::InitUnit();
  mvTesMusicLoader2::InitUnit();
  TesVideoObject::InitUnit();
}

void FinalizeMediaUnits() {
  // The channel killer's thread runs from the first released channel on, and hooks change only
  // while no worker runs: it ends before any unit puts its hooks back.
  ChannelKiller::SHUTDOWN();
  TesVideoObject::DoneUnit();
  mvTesMusicLoader2::DoneUnit();
  CompositeDecoder::DoneUnit();
  ChannelKiller::DoneUnit();
  MusicClasses::DoneUnit();
  oalWaveOutDevice::DoneUnit();
  MACMUSICCONFIG::DoneUnit();
  oggConverter::DoneUnit();
  FFMpegConverter::DoneUnit();
  macWavConverters::DoneUnit();
  GifVideoSource::DoneUnit();
  FFMpegVideoSource::DoneUnit();
  FFMpegDll::DoneUnit();
  MusicTypes::DoneUnit();
}

}  // namespace sp
