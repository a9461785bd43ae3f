/*
 * Lets libvorbisfile decode a media stream and hands the PCM to the base converter. The library
 * reaches the stream through four callbacks, which work on a TOggVorbisFile's own Position and
 * DataEnd, so OPEN must succeed before anything is decoded or asked. Each decoded block names the
 * chained link it came from, and the converter adjusts its input format to that link before
 * converting the block. The unit functions put the allocator and the information function at the
 * head of global hook chains, and both pass on what they do not serve.
 */
#include "media/convert/oggConverter.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "media/info/OggHeaders.h"
#include "media/streams/MusicTypes.h"

namespace sp {

namespace {

OggVorbis_File* AsVorbis(void* state) { return static_cast<OggVorbis_File*>(state); }
TOggVorbisFile* AsFile(void* source) { return static_cast<TOggVorbisFile*>(source); }

size_t OggRead(void* ptr, size_t size, size_t count, void* source) {
  return AsFile(source)->ReadBytes(ptr, size, count);
}
int OggSeek(void* source, ogg_int64_t offset, int whence) {
  return AsFile(source)->SeekTo(offset, whence);
}
// The library's close leaves the stream alone, because TOggVorbisFile::DISPOSE decides by
// OwnsStream whether to free it.
int OggClose(void*) { return 0; }
long OggTell(void* source) { return AsFile(source)->Tell(); }

const ov_callbacks kCallbacks = {OggRead, OggSeek, OggClose, OggTell};

// Holes in the stream are skipped, but never for ever.
constexpr int kMaxHoles = 64;

}  // namespace

TOggVorbisFile::TOggVorbisFile(TStream* stream, bool ownsStream)
    : Stream(stream), OwnsStream(ownsStream), State(new OggVorbis_File) {
  std::memset(State, 0, sizeof(OggVorbis_File));
}

void TOggVorbisFile::DISPOSE() {
  // Tested without Opened means that OPEN refused the stream after the test had passed, and the
  // library's state still needs clearing then. This comes before the stream is freed, since the
  // state refers to it through the callbacks.
  if (Tested || Opened) ov_clear(AsVorbis(State));
  delete AsVorbis(State);
  State = nullptr;
  if (OwnsStream) Free(Stream);
  Stream = nullptr;
  TRefObject::DISPOSE();
}

// Answers whole items, as fread does, and 0 at DataEnd. Position alone decides where reading goes
// on, so the stream's pointer is set anew before each read. With 100 bytes left before DataEnd, a
// request for 8500 items of size 1 is cut to 100.
size_t TOggVorbisFile::ReadBytes(void* ptr, size_t size, size_t count) {
  if (size == 0 || count == 0 || Position >= DataEnd) return 0;
  MusicTypes::STREAMWRAPPER->SETPOINTER(Stream, Position, 0);
  const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(size * count), DataEnd - Position);
  int64_t got = MusicTypes::STREAMWRAPPER->READ(Stream, ptr, wanted);
  Position += got;
  return static_cast<size_t>(got) / size;
}

// Only Position moves; the stream itself is not touched until the next read. SEEK_END counts from
// DataEnd, so the library sees a stream that stops where the pages do. A target beyond DataEnd is
// accepted and the next read gives 0, while a negative one is refused and leaves Position
// unchanged.
int TOggVorbisFile::SeekTo(int64_t offset, int whence) {
  int64_t target;
  switch (whence) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = Position + offset;
      break;
    case SEEK_END:
      target = DataEnd + offset;
      break;
    default:
      return -1;
  }
  if (target < 0) return -1;
  Position = target;
  return 0;
}

int64_t TOggVorbisFile::FINDDATAEND() {
  const int64_t size = MusicTypes::STREAMWRAPPER->GETSIZE(Stream);
  // The opening looks for the last page backwards from the end, reading the whole rest of the
  // stream again for each step back: over a long run of zeros behind the pages that takes minutes.
  constexpr int64_t kTail = 65536;
  // A stream of 100000 bytes is searched from 34464 on; one shorter than 64 KiB is searched whole.
  const int64_t tailStart = std::max<int64_t>(0, size - kTail);
  std::vector<uint8_t> tail(static_cast<size_t>(size - tailStart));
  MusicTypes::STREAMWRAPPER->SETPOINTER(Stream, tailStart, 0);
  if (MusicTypes::STREAMWRAPPER->READ(Stream, tail.data(), static_cast<int64_t>(tail.size())) !=
      static_cast<int64_t>(tail.size()))
    return size;
  static constexpr uint8_t kCapture[] = {'O', 'g', 'g', 'S'};
  // An Ogg page takes at most 65307 bytes, so when complete pages run to the end, the last one
  // starts within this tail and the full size holds.
  if (std::search(tail.begin(), tail.end(), std::begin(kCapture), std::end(kCapture)) != tail.end())
    return size;
  // Walk the pages from the start by their headers: where the next one is missing, they end.
  const int64_t at = OggHeaders::WALKPAGES(
      [this](int64_t pos, uint8_t* buffer, int64_t n) {
        MusicTypes::STREAMWRAPPER->SETPOINTER(Stream, pos, 0);
        return MusicTypes::STREAMWRAPPER->READ(Stream, buffer, n);
      },
      [](const OggHeaders::TOggPage&) { return true; });
  // An answer of 0 or less falls back to the full size, and the minimum keeps DataEnd inside the
  // stream.
  return at > 0 ? std::min(at, size) : size;
}

bool TOggVorbisFile::OPEN() {
  if (!Stream) return false;
  // Must be set before the test below, whose callbacks already read and seek against DataEnd;
  // while it is 0, every read answers 0.
  DataEnd = FINDDATAEND();
  Position = 0;
  if (ov_test_callbacks(this, AsVorbis(State), nullptr, 0, kCallbacks) != 0) {
    // A failed test leaves nothing to clear.
    std::memset(State, 0, sizeof(OggVorbis_File));
    return false;
  }
  // Set before the full opening, so that DISPOSE clears the state even when a later step here
  // returns false.
  Tested = true;
  if (ov_test_open(AsVorbis(State)) != 0) return false;
  vorbis_info* vi = ov_info(AsVorbis(State), -1);
  if (!vi || vi->channels <= 0 || !UsableSampleRate(vi->rate)) return false;
  Opened = true;
  return true;
}

// Like Rate, this uses ov_info's answer unchecked and so needs an OPEN that returned true.
int32_t TOggVorbisFile::Channels() const { return ov_info(AsVorbis(State), -1)->channels; }
int32_t TOggVorbisFile::Rate() const {
  return static_cast<int32_t>(ov_info(AsVorbis(State), -1)->rate);
}

// Link -1 asks for all links together; the library's negative error codes become 0, here and in
// RAWTOTAL.
double TOggVorbisFile::TOTALTIME() {
  double t = ov_time_total(AsVorbis(State), -1);
  return t < 0 ? 0 : t;
}

int64_t TOggVorbisFile::RAWTOTAL() {
  int64_t raw = ov_raw_total(AsVorbis(State), -1);
  return raw < 0 ? 0 : raw;
}

// The arguments 0, 2, 1 ask for little-endian, two-byte, signed samples. The answer is a byte
// count, 0 at the end of the stream, or a negative code such as OV_HOLE.
long TOggVorbisFile::DECODE(uint8_t* out, int32_t bytes, int& link) {
  return ov_read(AsVorbis(State), reinterpret_cast<char*>(out), bytes, 0, 2, 1, &link);
}

TWaveFormatEx TOggVorbisFile::LinkFormat(int link) const {
  vorbis_info* vi = ov_info(AsVorbis(State), link);
  if (!vi || vi->channels <= 0 || !UsableSampleRate(vi->rate)) return TWaveFormatEx{};
  return PcmFormat(static_cast<uint16_t>(vi->channels), static_cast<uint32_t>(vi->rate));
}

bool TOggVorbisFile::TIMESEEK(double seconds) {
  return ov_time_seek(AsVorbis(State), seconds) == 0;
}

TOggConverter::TOggConverter(TStream* stream) : TWavConverter(stream) {}

void TOggConverter::DISPOSE() {
  // The vorbisfile only borrows the stream, so it goes before the base cleans up.
  Vorbis.Reset();
  Decoded.Reset();
  TWavConverter::DISPOSE();
}

bool TOggConverter::INITIALIZE(const TMediaInfo& info) {
  TWavConverter::INITIALIZE(info);
  Vorbis.Reset(new TOggVorbisFile(Stream, false));
  if (!Vorbis->OPEN()) return false;
  // The decoded bytes are what the stream holds; the base converts them to the promised format.
  TWaveFormatEx decoded = PcmFormat(static_cast<uint16_t>(Vorbis->Channels()),
                                    static_cast<uint32_t>(Vorbis->Rate()));
  TWaveFormatEx target = info.WaveFormat;
  target.cbSize = 0;
  // Only PCM with one or two channels, 8 or 16 bits and a rate other than 0 is taken as the
  // target. A request for six channels, for example, gets DEFWAVEFORMAT instead.
  if (target.wFormatTag != 1 || target.nChannels == 0 || target.nChannels > 2 ||
      (target.wBitsPerSample != 8 && target.wBitsPerSample != 16) || target.nSamplesPerSec == 0)
    target = DEFWAVEFORMAT;
  // Both buffers start in the decoded format and any earlier resampler is dropped, so equal
  // formats pass without one.
  Input->Format = decoded;
  Output->Format = decoded;
  Resampler.reset();
  if (!SameWaveFormat(decoded, target)) SETRESAMPLEFORMAT(target);
  Decoded.Reset(new TLocalBuffer);
  Decoded->Format = decoded;
  Decoded->ADDDATA(ReadBlock);
  Position = 0;
  // No link has this number, so the first decoded block looks up its link's format.
  Link = -1;
  return true;
}

void TOggConverter::FollowLinkFormat(int link) {
  if (link == Link) return;
  Link = link;
  TWaveFormatEx format = Vorbis->LinkFormat(link);
  // An unusable link format, reported with 0 channels, leaves the current conversion in place.
  if (format.nChannels == 0 || SameWaveFormat(format, Decoded->Format)) return;
  // The output keeps its format; the link's PCM is converted to it from now on.
  Decoded->Format = format;
  Input->Format = format;
  // There is no resampler while the links so far matched the output. If the output is 44100 Hz
  // stereo and the next link 22050 Hz mono, one is set up here; a later link then only gives it a
  // new input format.
  if (Resampler)
    Resampler->SETUP(format, Output->Format);
  else if (!SameWaveFormat(format, Output->Format))
    SETRESAMPLEFORMAT(Output->Format);
}

bool TOggConverter::CONVERTBUFFER(TLocalBuffer*) {
  if (!Vorbis || !Vorbis->GetOpened()) return false;
  Decoded->SetCount(0);
  for (int holes = 0; holes < kMaxHoles; ++holes) {
    int link = 0;
    long got = Vorbis->DECODE(Decoded->GETDATA(), static_cast<int32_t>(Decoded->Capacity()), link);
    if (got > 0) {
      // Comes before the conversion, so that the base converts this block from its own link's
      // format and not the previous one's.
      FollowLinkFormat(link);
      Decoded->SetCount(got);
      return TWavConverter::CONVERTBUFFER(Decoded.get());
    }
    // A hole is a gap in the data, after which decoding can go on, so it is tried again. An answer
    // of 0 or another error ends the conversion.
    if (got != OV_HOLE) return false;
  }
  return false;
}

void TOggConverter::SETPOSITION(double ms) {
  if (!Vorbis || !Vorbis->GetOpened()) {
    TWavConverter::SETPOSITION(ms);
    return;
  }
  // PCM still buffered belongs to the old place and must not be heard after the jump. Link can
  // stay as it is, since the next decoded block reports its own.
  EmptyBuffers();
  Vorbis->TIMESEEK(ms / 1000.0);
  Position = ms;
}

namespace oggConverter {

namespace {
WavConverter::TAllocWavConverter gPreviousAllocator = nullptr;
MediaInfoExtractor3::TGetMediaInfoFunc gPreviousInfo = nullptr;
}  // namespace

TWavConverter* ALLOCOGGCONVERTER(TStream* stream, const std::u16string& name,
                                 const TMediaInfo& info) {
  if (info.Kind != kMediaOgg)
    return gPreviousAllocator ? gPreviousAllocator(stream, name, info) : nullptr;
  // The reference releases the converter when INITIALIZE fails; Detach hands it to the caller on
  // success.
  TRef<TOggConverter> converter(new TOggConverter(stream));
  if (!converter->INITIALIZE(info)) return nullptr;
  return converter.Detach();
}

bool GETOGGMEDIAINFO(TStream* stream, const std::u16string& name, TMediaInfo& info) {
  TRef<TOggVorbisFile> vorbis(new TOggVorbisFile(stream, false));
  if (vorbis->OPEN()) {
    info.Kind = kMediaOgg;
    // The promised format is the default one, whatever the stream's own; INITIALIZE takes it as
    // the target and converts to it.
    info.WaveFormat = DEFWAVEFORMAT;
    // Rounded to milliseconds and capped at the 32-bit maximum: 2.5 seconds give 2500.
    info.Duration = static_cast<int32_t>(
        std::min<double>(std::llround(vorbis->TOTALTIME() * 1000.0), std::numeric_limits<int32_t>::max()));
    info.DataSize = static_cast<int32_t>(
        std::min<int64_t>(vorbis->RAWTOTAL(), std::numeric_limits<int32_t>::max()));
    return true;
  }
  // The vorbisfile is let go and the info emptied before the previous hook gets the stream.
  vorbis.Reset();
  info = TMediaInfo();
  return gPreviousInfo && gPreviousInfo(stream, name, info);
}

// Call once before DoneUnit: a second call would save these functions as their own predecessors,
// and they would call themselves without end.
void InitUnit() {
  gPreviousInfo = MediaInfoExtractor3::GETMEDIAINFOFUNC;
  MediaInfoExtractor3::GETMEDIAINFOFUNC = GETOGGMEDIAINFO;
  gPreviousAllocator = WavConverter::ALLOCWAVCONVERTER;
  WavConverter::ALLOCWAVCONVERTER = ALLOCOGGCONVERTER;
}

// Writes back the saved hooks, so units must finish in the reverse order of their InitUnit calls,
// or hooks installed later drop out of the chain.
void DoneUnit() {
  WavConverter::ALLOCWAVCONVERTER = gPreviousAllocator;
  MediaInfoExtractor3::GETMEDIAINFOFUNC = gPreviousInfo;
  gPreviousAllocator = nullptr;
  gPreviousInfo = nullptr;
}

}  // namespace oggConverter
}  // namespace sp
