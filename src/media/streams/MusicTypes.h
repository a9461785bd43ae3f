// Stream access of every audio and video reader: one shared wrapper that opens the stream of a
// media name and serialises each read, seek and size query behind one lock, the same operations
// as a record of C functions for the video wrapper library, and the "?n" audio-stream suffix of
// media names.
//
// Threads: every function may be called from any thread; each stream operation holds the
// wrapper's lock for itself only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/streams/mvStream.h"
#include "base/threads/wpThreads2.h"

namespace sp {

// A view of another stream that starts `shift` bytes into it. It does not own the inner stream:
// RELEASESTREAM releases both.
class TMp3ShiftStream : public TStream {
public:
  using TStream::READ;
  using TStream::WRITE;

  // Moves the inner stream to the shift.
  TMp3ShiftStream(TStream* inner, int64_t shift);
  int64_t GETPOSITION() override;
  void SETPOSITION(int64_t position) override;
  int64_t GETSIZE() override;
  // The size of a view cannot change: writes an assertion line only.
  void SETSIZE(int64_t size) override;
  int32_t READ(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t WRITE(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  TStream* GetInner() const { return Inner; }

private:
  TStream* Inner;
  int64_t Shift;
};

// Opens the stream of a media name for its owner; nil when it has none.
using TOnGetStream = std::function<TRef<TStream>(TObject* owner, const std::u16string& name)>;
// Takes back a stream the matching TOnGetStream gave.
using TOnReleaseStream = std::function<void(TObject* owner, TStream* stream)>;

// C-convention calls of the video wrapper library; the handle is the TStream itself.
struct TStreamCallbacks {
  int32_t (*READSTREAM)(void* handle, void* buffer, int32_t count);
  int32_t (*GETSTREAMPOINTER)(void* handle);
  int32_t (*SETSTREAMPOINTER)(void* handle, int32_t offset, int32_t origin);
  int32_t (*GETSTREAMSIZE)(void* handle);
  int64_t (*READSTREAM2)(void* handle, void* buffer, int64_t count);
  int64_t (*GETSTREAMPOINTER2)(void* handle);
  int64_t (*SETSTREAMPOINTER2)(void* handle, int64_t offset, int32_t origin);
  int64_t (*GETSTREAMSIZE2)(void* handle);
};

class TStreamWrapperClass : public TRefObject {
public:
  TStreamWrapperClass();

  // The event's stream when an event is given; otherwise nil for a name CHECKSTREAMNAME claims,
  // else the file named before any "?" suffix, opened for reading (EFileOpenError when missing).
  TRef<TStream> GETSTREAM(TObject* owner, const std::u16string& name, const TOnGetStream& event);
  // GETSTREAM, then a view that starts `shift` bytes into the stream.
  TRef<TStream> GETSTREAM2(TObject* owner, const std::u16string& name, const TOnGetStream& event,
                           int64_t shift);
  // Takes the caller's reference: a shift view releases its inner stream first (to the event or
  // freed), then itself; any other stream goes to the event or is freed.
  void RELEASESTREAM(TObject* owner, TStream* stream, const TOnReleaseStream& event);

  // Answers the bytes read (0 on failure).
  int64_t READ(TStream* stream, void* buffer, int64_t count);
  int64_t GETPOINTER(TStream* stream);
  // Origin 0 from the start, 1 from the position, 2 back from the end (size - offset); any other
  // origin is reported and seeks to 0. Answers the position after the move.
  int64_t SETPOINTER(TStream* stream, int64_t offset, int32_t origin);
  int64_t GETSIZE(TStream* stream);

protected:
  void DISPOSE() override;

private:
  // Guards every stream operation, so that decoders on several threads can share streams.
  TRef<TSafeCriticalSection> Lock;
};

namespace MusicTypes {

// The shared wrapper; lives from InitUnit to DoneUnit.
extern TStreamWrapperClass* STREAMWRAPPER;
extern const TStreamCallbacks GLOBAL_STREAMCALLBACKS;

// True for names that are no files (composite sounds); nil until that unit installs it.
using TCheckStreamName = bool (*)(const std::u16string& name);
extern TCheckStreamName CHECKSTREAMNAME;

// A single 64-bit read larger than this through the callbacks is reported (and still done).
constexpr int64_t kLargeReadLimit = 104857600;

// The name before its last "?", or the whole name.
std::u16string GETRIGHTFILENAME(const std::u16string& name);
// The decimal number after the last "?" when that "?" is not the final character; 0 otherwise.
int32_t GETAUDIOSTREAMINDEXFROMFILENAME(const std::u16string& name);

void InitUnit();
void DoneUnit();

}  // namespace MusicTypes
}  // namespace sp
