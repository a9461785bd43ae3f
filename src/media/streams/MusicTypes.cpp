/*
 * Opens a media name as a stream, from a caller's event or from a file, and passes reads, seeks
 * and size queries to it under one shared lock. The callback functions take the stream as an
 * untyped handle and go through STREAMWRAPPER, so InitUnit has to run before the first of them is
 * called and DoneUnit after the last. A stream opened with a shift is seen through a view that
 * moves positions by that shift, and RELEASESTREAM takes such a pair apart.
 */
#include "media/streams/MusicTypes.h"

#include <limits>

#include "base/files/wpFileStream.h"

namespace sp {

TMp3ShiftStream::TMp3ShiftStream(TStream* inner, int64_t shift) : Inner(inner), Shift(shift) {
  // Position 0 of the view is byte Shift of the inner stream: with a shift of 100 and an inner
  // size of 1000, the view starts at inner byte 100 and reports a size of 900.
  Inner->SETPOSITION(Shift);
}

int64_t TMp3ShiftStream::GETPOSITION() { return Inner->GETPOSITION() - Shift; }

void TMp3ShiftStream::SETPOSITION(int64_t position) { Inner->SETPOSITION(position + Shift); }

int64_t TMp3ShiftStream::GETSIZE() { return Inner->GETSIZE() - Shift; }

void TMp3ShiftStream::SETSIZE(int64_t) { SP_ASSERT(false, "TMp3ShiftStream.SetSize"); }

int32_t TMp3ShiftStream::READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return Inner->READ(buffer, offset, count);
}

int32_t TMp3ShiftStream::WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  return Inner->WRITE(buffer, offset, count);
}

TStreamWrapperClass::TStreamWrapperClass() : Lock(new TSafeCriticalSection) {}

void TStreamWrapperClass::DISPOSE() {
  Lock.Reset();
  TRefObject::DISPOSE();
}

TRef<TStream> TStreamWrapperClass::GETSTREAM(TObject* owner, const std::u16string& name,
                                             const TOnGetStream& event) {
  TCriticalSectionHold hold(*Lock);
  if (event) return event(owner, name);
  if (MusicTypes::CHECKSTREAMNAME && MusicTypes::CHECKSTREAMNAME(name)) return {};
  return TRef<TStream>(new TFileStream(MusicTypes::GETRIGHTFILENAME(name), 0, 2, 2));
}

TRef<TStream> TStreamWrapperClass::GETSTREAM2(TObject* owner, const std::u16string& name,
                                              const TOnGetStream& event, int64_t shift) {
  // GETSTREAM takes the same lock again, so it has to be one its holder can re-enter.
  TCriticalSectionHold hold(*Lock);
  TRef<TStream> inner = GETSTREAM(owner, name, event);
  if (!inner) return inner;
  // The view keeps a bare pointer to the detached stream, so the pair has to come back through
  // RELEASESTREAM or the inner stream is never released.
  return TRef<TStream>(new TMp3ShiftStream(inner.Detach(), shift));
}

void TStreamWrapperClass::RELEASESTREAM(TObject* owner, TStream* stream,
                                        const TOnReleaseStream& event) {
  TCriticalSectionHold hold(*Lock);
  if (!stream) return;
  auto release = [&](TStream* s) {
    if (event)
      event(owner, s);
    else
      Free(s);
  };
  // The event gets back the stream it gave, not the view, so the inner stream is taken out before
  // the view is freed.
  if (auto* shifted = dynamic_cast<TMp3ShiftStream*>(stream)) {
    release(shifted->GetInner());
    Free(shifted);
    return;
  }
  release(stream);
}

int64_t TStreamWrapperClass::READ(TStream* stream, void* buffer, int64_t count) {
  TCriticalSectionHold hold(*Lock);
  auto* bytes = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // The stream's own READ counts in 32 bits, so a large read goes in pieces: 2.5 GiB takes
    // three. A piece that comes back short ends the loop, and the bytes so far are the answer.
    int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count - done, 1 << 30));
    int32_t got = stream->READ(std::span<uint8_t>(bytes + done, chunk), chunk);
    if (got <= 0) break;
    done += got;
    if (got < chunk) break;
  }
  return done;
}

int64_t TStreamWrapperClass::GETPOINTER(TStream* stream) {
  TCriticalSectionHold hold(*Lock);
  return stream->GETPOSITION();
}

int64_t TStreamWrapperClass::SETPOINTER(TStream* stream, int64_t offset, int32_t origin) {
  TCriticalSectionHold hold(*Lock);
  int64_t target = 0;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = stream->GETPOSITION() + offset;
      break;
    case 2:
      // The offset counts back from the end, unlike C's SEEK_END: size 1000 and offset 100 give
      // 900.
      target = stream->GETSIZE() - offset;
      break;
    default:
      SP_ASSERT(false, "SetPointer: unknown origin");
      break;
  }
  stream->SETPOSITION(target);
  return stream->GETPOSITION();
}

int64_t TStreamWrapperClass::GETSIZE(TStream* stream) {
  TCriticalSectionHold hold(*Lock);
  return stream->GETSIZE();
}

namespace MusicTypes {

TStreamWrapperClass* STREAMWRAPPER = nullptr;
TCheckStreamName CHECKSTREAMNAME = nullptr;

namespace {

TStream* AsStream(void* handle) { return static_cast<TStream*>(handle); }

// A cast alone would turn a 3 GiB size negative; the clamp gives 2147483647.
int32_t ClampTo32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int64_t READSTREAM2(void* handle, void* buffer, int64_t count) {
  SP_ASSERT(count <= kLargeReadLimit, "ReadStream2: large read");
  if (count <= 0) return 0;
  return STREAMWRAPPER->READ(AsStream(handle), buffer, count);
}
int64_t GETSTREAMPOINTER2(void* handle) { return STREAMWRAPPER->GETPOINTER(AsStream(handle)); }
int64_t SETSTREAMPOINTER2(void* handle, int64_t offset, int32_t origin) {
  return STREAMWRAPPER->SETPOINTER(AsStream(handle), offset, origin);
}
int64_t GETSTREAMSIZE2(void* handle) { return STREAMWRAPPER->GETSIZE(AsStream(handle)); }

int32_t READSTREAM(void* handle, void* buffer, int32_t count) {
  if (count <= 0) return 0;
  return ClampTo32(STREAMWRAPPER->READ(AsStream(handle), buffer, count));
}
int32_t GETSTREAMPOINTER(void* handle) { return ClampTo32(GETSTREAMPOINTER2(handle)); }
int32_t SETSTREAMPOINTER(void* handle, int32_t offset, int32_t origin) {
  return ClampTo32(SETSTREAMPOINTER2(handle, offset, origin));
}
int32_t GETSTREAMSIZE(void* handle) { return ClampTo32(GETSTREAMSIZE2(handle)); }

}  // namespace

// Filled by position, so the order must stay that of TStreamCallbacks' members.
const TStreamCallbacks GLOBAL_STREAMCALLBACKS = {
    READSTREAM,  GETSTREAMPOINTER,  SETSTREAMPOINTER,  GETSTREAMSIZE,
    READSTREAM2, GETSTREAMPOINTER2, SETSTREAMPOINTER2, GETSTREAMSIZE2,
};

std::u16string GETRIGHTFILENAME(const std::u16string& name) {
  size_t mark = name.rfind(u'?');
  return mark == std::u16string::npos ? name : name.substr(0, mark);
}

int32_t GETAUDIOSTREAMINDEXFROMFILENAME(const std::u16string& name) {
  size_t mark = name.rfind(u'?');
  if (mark == std::u16string::npos || mark + 1 >= name.size()) return 0;
  int64_t value = 0;
  for (size_t i = mark + 1; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c < u'0' || c > u'9') return 0;
    // "film.mkv?12" gives 1, then 12. Testing after each digit keeps the value far below the
    // 64-bit limit however long the suffix is.
    value = value * 10 + (c - u'0');
    if (value > std::numeric_limits<int32_t>::max()) return 0;
  }
  return static_cast<int32_t>(value);
}

void InitUnit() { STREAMWRAPPER = new TStreamWrapperClass; }

void DoneUnit() { FreeAndNil(STREAMWRAPPER); }

}  // namespace MusicTypes
}  // namespace sp
