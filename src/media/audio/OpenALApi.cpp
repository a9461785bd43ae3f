/*
 * Forwards the play loop's calls one for one to the OpenAL library, and adds two timing queries
 * that rest on optional extensions. Their entry points are looked up at run time and kept for the
 * life of the process; a missing one becomes a false result, on which the caller takes another
 * way. The adapter holds no state of its own: source and buffer calls act on whichever context is
 * current.
 */
#include "media/audio/OpenALApi.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace sp {

namespace {

// The header repeats these values so that its users need not include OpenAL's; a differing one
// stops the build here.
static_assert(al::LOOPING == AL_LOOPING && al::BUFFER == AL_BUFFER && al::GAIN == AL_GAIN &&
              al::SOURCE_STATE == AL_SOURCE_STATE && al::STOPPED == AL_STOPPED &&
              al::PLAYING == AL_PLAYING && al::BUFFERS_PROCESSED == AL_BUFFERS_PROCESSED &&
              al::SAMPLE_OFFSET == AL_SAMPLE_OFFSET && al::BYTE_OFFSET == AL_BYTE_OFFSET &&
              al::FORMAT_MONO8 == AL_FORMAT_MONO8 && al::FORMAT_STEREO16 == AL_FORMAT_STEREO16);

class TSystemOpenAL final : public TOpenALApi {
public:
  // Reading the error also clears it, so a caller must ask right after a call to know which one
  // failed.
  int32_t GetError() override { return alGetError(); }
  void GenSources(int32_t n, uint32_t* s) override { alGenSources(n, s); }
  void DeleteSources(int32_t n, const uint32_t* s) override { alDeleteSources(n, s); }
  void GenBuffers(int32_t n, uint32_t* b) override { alGenBuffers(n, b); }
  void DeleteBuffers(int32_t n, const uint32_t* b) override { alDeleteBuffers(n, b); }
  void BufferData(uint32_t b, int32_t format, const void* data, int32_t size, int32_t rate) override {
    alBufferData(b, format, data, size, rate);
  }
  void SourceQueueBuffers(uint32_t s, int32_t n, const uint32_t* b) override {
    alSourceQueueBuffers(s, n, b);
  }
  void SourceUnqueueBuffers(uint32_t s, int32_t n, uint32_t* b) override {
    alSourceUnqueueBuffers(s, n, b);
  }
  void SourcePlay(uint32_t s) override { alSourcePlay(s); }
  void SourceStop(uint32_t s) override { alSourceStop(s); }
  void SourcePause(uint32_t s) override { alSourcePause(s); }
  void SourceRewind(uint32_t s) override { alSourceRewind(s); }
  void Sourcei(uint32_t s, int32_t param, int32_t value) override { alSourcei(s, param, value); }
  void Sourcef(uint32_t s, int32_t param, float value) override { alSourcef(s, param, value); }
  void GetSourcei(uint32_t s, int32_t param, int32_t* value) override {
    alGetSourcei(s, param, value);
  }
  bool GetSourceOffsetLatency(uint32_t s, double* offset, double* latency) override {
    const LPALGETSOURCEDVSOFT get = SourceLatencyQuery();
    if (!get) return false;
    // On an error OpenAL writes nothing, so the zeros go out with a true result; only GetError
    // tells the failure.
    double values[2] = {0, 0};
    get(s, AL_SEC_OFFSET_LATENCY_SOFT, values);
    *offset = values[0];
    *latency = values[1];
    return true;
  }
  bool GetDeviceClock(double* ms) override {
    // The context read stays current, and its device open, until the clock was read.
    std::lock_guard<std::mutex> hold(OpenALContextLock());
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    // No current context ends here too, with ms left untouched.
    if (!device) return false;
    const LPALCGETINTEGER64VSOFT get = DeviceClockQuery(device);
    if (!get) return false;
    // The clock counts in nanoseconds: 1500000 become 1.5 ms.
    ALCint64SOFT nanoseconds = 0;
    get(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
    *ms = static_cast<double>(nanoseconds) / 1.0e6;
    return true;
  }
  void DistanceModel(int32_t model) override { alDistanceModel(model); }

private:
  // The process opens one device: looked up once, on it.
  static LPALCGETINTEGER64VSOFT DeviceClockQuery(ALCdevice* device) {
    // The initialiser runs on the first call only, and a null result is kept as well.
    static const LPALCGETINTEGER64VSOFT query = [device] {
      if (!alcIsExtensionPresent(device, "ALC_SOFT_device_clock")) return LPALCGETINTEGER64VSOFT{};
      return reinterpret_cast<LPALCGETINTEGER64VSOFT>(
          alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    }();
    return query;
  }
  // Looked up once, at the first question, when a context is current.
  static LPALGETSOURCEDVSOFT SourceLatencyQuery() {
    // Asked without a current context, the extension would seem absent, and that null would stay
    // for good.
    static const LPALGETSOURCEDVSOFT query = [] {
      if (!alIsExtensionPresent("AL_SOFT_source_latency")) return LPALGETSOURCEDVSOFT{};
      return reinterpret_cast<LPALGETSOURCEDVSOFT>(alGetProcAddress("alGetSourcedvSOFT"));
    }();
    return query;
  }
};

}  // namespace

// Built at first use, so it is ready whatever the order of static initialisers. It is not
// recursive: a holder must not call GetDeviceClock.
std::mutex& OpenALContextLock() {
  static std::mutex lock;
  return lock;
}

// The object is static and shared: callers never delete it.
TOpenALApi* SystemOpenAL() {
  static TSystemOpenAL api;
  return &api;
}

}  // namespace sp
