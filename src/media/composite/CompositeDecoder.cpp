/*
 * Mixes several sound files, placed on one timeline, into a single 16-bit stereo stream, and reads
 * and writes the text form that describes such a mix. The converter parses a name into members,
 * formats their volume envelopes and sorts them by start. As blocks are decoded, members go from
 * waiting to scheduled to active to finished; the active ones are summed in 64 bits, the master
 * envelope is applied, and the base converter takes the result on. A seek puts the members back
 * into waiting and distributes them again.
 */
#include "media/composite/CompositeDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "base/log/wpLog.h"
#include "base/text/mvByteString.h"
#include "media/output/MusicClasses.h"
#include "media/output/wpMusic3.h"
#include "media/streams/MusicTypes.h"

namespace sp {

namespace {

constexpr int32_t kFrameBytes = 4;
constexpr int32_t kBlockFrames = kCompositeBlockBytes / kFrameBytes;
// Members are opened this long before they sound, and only then.
constexpr int32_t kOpenAheadMs = 5000;
// The ramp at each end of an automatic fade, 441 frames long.
constexpr int32_t kAutoFadeMs = 10;

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

std::u16string Decimal(int64_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// sample × gain rounded, kept within 64 bits however large the gain.
int64_t Scaled(int64_t sample, double gain) {
  const double v = std::round(static_cast<double>(sample) * gain);
  if (std::isnan(v)) return 0;
  // Below 2^63, about 9.22e18, so that the cast back to an integer is defined even for an infinite
  // product.
  constexpr double kLimit = 9.0e18;
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  // Two addends overflow only when their signs agree, so the sign of b alone tells which limit was
  // passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max()
                                                     : std::numeric_limits<int64_t>::min();
  return r;
}

// A member's contribution by its gain: unchanged near 1, silent near 0.
int64_t MemberSample(int16_t sample, double gain, bool unity) {
  if (unity || (gain >= 0.99 && gain < 1.01)) return sample;
  if (gain >= 1.01 || gain > 0.00001) return Scaled(sample, gain);
  return 0;
}

int64_t MasterSample(int64_t sum, double gain, bool unity) {
  if (unity || (gain >= 0.99 && gain < 1.01)) return sum;
  // 0.001 itself is scaled like its neighbours, not passed at full level.
  if (gain >= 0.001) return Scaled(sum, gain);
  return 0;
}

// Parses a whole signed decimal number; false for anything else.
bool ParseInt(std::u16string_view text, int64_t& value) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  // Eighteen digits stay below 10^18 and fit in 64 bits; longer text is refused rather than left
  // to overflow.
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

int64_t CompositeBytePos(int64_t ms) {
  // 4 × floor(ms × 176400 / 4000), in integers so that whole milliseconds map exactly.
  const int64_t tenths = ms * 441;
  int64_t frames = tenths / 10;
  // Division truncates toward zero, so a negative remainder takes one more frame off to reach the
  // floor: -5 ms gives -2205, then -220, then -221 frames or -884 bytes, while +5 ms gives 220
  // frames or 880 bytes.
  if (tenths % 10 != 0 && tenths < 0) --frames;
  return frames * kFrameBytes;
}

// ---- TVolumeParams

void TVolumeParams::ADDPOINT(int32_t time, int32_t level) { Points.push_back({time, level}); }

// Points are sections numbered from 0, with the time under key 0 and the level under key 1. The
// first one without a level, or with a negative one, ends the envelope, so a gap in the numbering
// drops the points behind it.
void TVolumeParams::LOADFROMINI(const TIniFile& ini, const std::u16string& name) {
  for (int32_t j = 0;; ++j) {
    const std::u16string section = name + u"_" + Decimal(j);
    const int32_t level = ini.READINTEGER(section, u"1", -1);
    if (level < 0) break;
    ADDPOINT(ini.READINTEGER(section, u"0", -1), level);
  }
}

void TVolumeParams::SAVETOINI(TIniFile& ini, const std::u16string& name) const {
  for (size_t j = 0; j < Points.size(); ++j) {
    const std::u16string section = name + u"_" + Decimal(static_cast<int64_t>(j));
    ini.WRITEINTEGER(section, u"0", Points[j].Time);
    ini.WRITEINTEGER(section, u"1", Points[j].Level);
  }
}

void TVolumeParams::CLEAR() {
  Points.clear();
  Steps.clear();
  CurStep = 0;
}

// Turns the points into steps at byte positions, each with the gain reached there and the change
// per frame on the way to it. Playback follows the steps, so this must run again after points were
// added. It works on a copy, and Points stays as SAVETOINI should write it.
void TVolumeParams::FORMAT(int32_t length) {
  Steps.clear();
  CurStep = 0;
  std::vector<TVolumeItem> points = Points;
  if (points.empty()) return;
  auto byTime = [](const TVolumeItem& a, const TVolumeItem& b) { return a.Time < b.Time; };
  // The level of the latest point holds until the end, whatever order the points came in.
  std::stable_sort(points.begin(), points.end(), byTime);
  points.push_back({length, points.back().Level});
  std::stable_sort(points.begin(), points.end(), byTime);
  // Of points at one time only the last in sorted order stays.
  std::vector<TVolumeItem> kept;
  for (size_t i = 0; i < points.size(); ++i)
    if (i + 1 == points.size() || points[i + 1].Time != points[i].Time) kept.push_back(points[i]);
  int64_t previousPos = 0;
  int32_t previousLevel = kept.front().Level;
  for (size_t i = 0; i < kept.size(); ++i) {
    TVolumeItem2 step;
    step.BytePos = CompositeBytePos(kept[i].Time);
    const int32_t level = kept[i].Level;
    if (step.BytePos == previousPos) {
      step.Flat = true;
    } else {
      // Levels are thousandths and a frame is four bytes, so the change per frame is the level
      // difference / 1000 / (bytes / 4). From 0 to 1000 in 10 ms, or 1764 bytes, that is 1000 /
      // (250 × 1764) = 1/441.
      step.Delta = (static_cast<double>(level) - previousLevel) /
                   (250.0 * static_cast<double>(step.BytePos - previousPos));
    }
    if (level == previousLevel) step.Flat = true;
    step.Gain = level / 1000.0;
    step.IsLast = i + 1 == kept.size();
    Steps.push_back(step);
    previousPos = step.BytePos;
    previousLevel = level;
  }
}

int32_t TVolumeParams::GETFIRSTVOLUME() const { return Points.empty() ? 1000 : Points[0].Level; }

// Returns the gain change per frame on the stretch that holds pos; ended is set once pos lies past
// the last step, or when there are no steps. CurStep remembers the stretch, since the mixer asks
// frame after frame, and a search is needed only when pos leaves it.
double TVolumeParams::GETDELTA(int64_t pos, bool& ended, bool& flat) {
  ended = false;
  flat = false;
  if (Steps.empty()) {
    ended = true;
    return 0;
  }
  // Before the start no ramp runs: the gain is held at the level of the first point added.
  if (pos < 0) {
    SETAVOLUME(GETFIRSTVOLUME() / 1000.0);
    return 0;
  }
  const int32_t n = static_cast<int32_t>(Steps.size());
  if (CurStep >= 0 && CurStep + 1 < n && Steps[CurStep].BytePos < pos &&
      pos < Steps[CurStep + 1].BytePos) {
    flat = Steps[CurStep + 1].Flat;
    return Steps[CurStep + 1].Delta;
  }
  if (pos > Steps.back().BytePos) {
    ended = Steps.back().IsLast;
    return 0;
  }
  // The last step before pos: the way from it to the next one holds pos.
  auto below = std::lower_bound(Steps.begin(), Steps.end(), pos,
                                [](const TVolumeItem2& s, int64_t p) { return s.BytePos < p; });
  const int32_t count = static_cast<int32_t>(below - Steps.begin());
  if (count == 0) return 0;
  CurStep = count - 1;
  flat = Steps[CurStep + 1].Flat;
  return Steps[CurStep + 1].Delta;
}

void TVolumeParams::SETAVOLUME(double gain) {
  Volume = gain;
  Unity = gain > 0.99 && gain < 1.01;
}

// Computes the gain at pos directly, going back from the next step along its slope. In a 10 ms
// fade-in, position 880 lies 884 bytes or 221 frames before the step at 1764, so the gain is 1 -
// 221/441 = 220/441. From the last step on there is no next one and the gain is 0.
void TVolumeParams::SETVOLUME(int64_t pos) {
  double gain = 0;
  auto next = std::upper_bound(Steps.begin(), Steps.end(), pos,
                               [](int64_t p, const TVolumeItem2& s) { return p < s.BytePos; });
  if (next != Steps.end())
    gain = next->Gain - static_cast<double>(next->BytePos - pos) * next->Delta / 4.0;
  SETAVOLUME(gain);
}

// ---- TVolumeParamsList

TVolumeParams* TVolumeParamsList::ADD() {
  Items.emplace_back(new TVolumeParams());
  return Items.back().get();
}

void TVolumeParamsList::CLEAR() {
  Items.clear();
  Shaping.clear();
}

// Fails only for a FadeCount below 0 or above a million; a missing one counts as 0 and loads no
// envelopes.
bool TVolumeParamsList::LOADFROMINI(const TIniFile& ini, const std::u16string& name) {
  CLEAR();
  const int32_t count = ini.READINTEGER(name, u"FadeCount", 0);
  if (count < 0 || count > 1000000) return false;
  // An envelope without points leaves the sound as it is, so only envelopes that have point
  // sections are made: found from the document's sections, not by trying every index.
  const std::u16string prefix = u"Vol_" + name + u"_";
  // An envelope has a section for each point, so its index turns up repeatedly; the set keeps it
  // once, in rising order.
  std::set<int32_t> present;
  if (ini.Sections) {
    for (TIniList* section : ini.Sections->Items) {
      const std::u16string sectionName = GETNAME(section);
      if (sectionName.size() <= prefix.size() || sectionName.compare(0, prefix.size(), prefix) != 0)
        continue;
      std::u16string_view rest(sectionName);
      rest.remove_prefix(prefix.size());
      // In Vol_3_0_1, point 1 of envelope 0 of member 3, the prefix is Vol_3_ and the text up to
      // the next underscore is the envelope's index.
      const size_t cut = rest.find(u'_');
      int64_t index;
      if (cut == std::u16string_view::npos || !ParseInt(rest.substr(0, cut), index)) continue;
      // Comparing with the index written out again refuses spellings such as 01, whose sections
      // the loading below would not find.
      if (index >= 0 && index < count && Decimal(index) == rest.substr(0, cut))
        present.insert(static_cast<int32_t>(index));
    }
  }
  for (int32_t index : present) {
    TRef<TVolumeParams> envelope(new TVolumeParams());
    envelope->LOADFROMINI(ini, prefix + Decimal(index));
    if (envelope->GETCOUNT() > 0) Items.push_back(std::move(envelope));
  }
  return true;
}

// FORMAT makes the temporary fades anew, so they are removed before counting. This also empties
// Shaping: after a save the list shapes nothing until FORMAT runs again.
void TVolumeParamsList::SAVETOINI(TIniFile& ini, const std::u16string& name) {
  DELETETEMPITEMS();
  ini.WRITEINTEGER(name, u"FadeCount", static_cast<int32_t>(Items.size()));
  for (size_t i = 0; i < Items.size(); ++i)
    Items[i]->SAVETOINI(ini, u"Vol_" + name + u"_" + Decimal(static_cast<int64_t>(i)));
}

// Needed before mixing. Earlier temporary fades go first, so that repeated calls do not stack
// them; Shaping is filled last, with bare pointers to the envelopes that Items owns.
void TVolumeParamsList::FORMAT(int32_t length) {
  DELETETEMPITEMS();
  for (auto& envelope : Items) envelope->FORMAT(length);
  if (AutoFade) {
    // For a length of 1000 the points are 0:0, 10:1000, 990:1000 and 1000:0.
    TVolumeParams* fade = ADD();
    fade->Temp = true;
    fade->ADDPOINT(0, 0);
    fade->ADDPOINT(kAutoFadeMs, 1000);
    fade->ADDPOINT(length - kAutoFadeMs, 1000);
    fade->ADDPOINT(length, 0);
    fade->FORMAT(length);
  }
  Shaping.clear();
  for (auto& envelope : Items)
    if (!envelope->Steps.empty()) Shaping.push_back(envelope.get());
}

// Moves the envelopes' gains on by one frame. allEnded needs at least one shaping envelope and
// every one of them past its last step; a list that shapes nothing never reports an end.
void TVolumeParamsList::GETDELTA(int64_t pos, bool& allEnded) {
  allEnded = !Shaping.empty();
  for (TVolumeParams* envelope : Shaping) {
    bool ended;
    bool flat;
    // The search takes the last step strictly before the position given. One byte more puts a
    // frame that lies exactly on a step into the stretch after it, and makes the frame on the last
    // step count as ended.
    const double delta = envelope->GETDELTA(pos + 1, ended, flat);
    if (delta != 0) envelope->SETAVOLUME(envelope->Volume + delta);
    if (!ended) allEnded = false;
  }
}

// Envelopes multiply: two at 0.5 give 0.25. Those flagged Unity are left out, and when none
// remains, unity tells the caller to pass samples unscaled.
double TVolumeParamsList::GETVOLUME(bool& unity) const {
  double gain = 1.0;
  unity = true;
  for (const TVolumeParams* envelope : Shaping) {
    if (envelope->Unity) continue;
    gain *= envelope->Volume;
    unity = false;
  }
  return gain;
}

void TVolumeParamsList::SETVOLUME(int64_t pos) {
  for (TVolumeParams* envelope : Shaping) envelope->SETVOLUME(pos);
}

void TVolumeParamsList::DELETETEMPITEMS() {
  std::erase_if(Items, [](const TRef<TVolumeParams>& v) { return v->Temp; });
  // Its bare pointers may lead to envelopes just freed.
  Shaping.clear();
}

// ---- TCompositeItem

bool TCompositeItem::LOADFROMINI(const TIniFile& ini, int32_t index) {
  const std::u16string section = Decimal(index);
  FileName = ini.READSTRING(section, u"FileName", u"");
  if (FileName.empty()) return false;
  TimeLine = ini.READINTEGER(section, u"TimeLine", 0);
  BeginTime = ini.READINTEGER(section, u"BeginTime", 0);
  Duration = std::max(0, ini.READINTEGER(section, u"Duration", 0));
  // A refused FadeCount fails the whole member, and for the loops that read a document this ends
  // the members just as a missing FileName does.
  return Volumes->LOADFROMINI(ini, section);
}

void TCompositeItem::SAVETOINI(TIniFile& ini, int32_t index, int32_t shift) {
  const std::u16string section = Decimal(index);
  ini.WRITESTRING(section, u"FileName", FileName);
  ini.WRITEINTEGER(section, u"TimeLine", Clamp32(int64_t{TimeLine} + shift));
  ini.WRITEINTEGER(section, u"BeginTime", BeginTime);
  ini.WRITEINTEGER(section, u"Duration", Duration);
  Volumes->SAVETOINI(ini, section);
}

// Reads frame:value pairs at 44100 frames per second, with 65536 as full level: 44100:32768
// becomes 1000 ms at level 500. offset, in ms, is taken off each time. Pairs that do not parse are
// skipped, and the envelope is made at the first good one, so unusable text adds none.
void TCompositeItem::ADDSTRINGVOLUMEPARAMS(std::u16string_view text, int32_t offset) {
  TVolumeParams* envelope = nullptr;
  bool havePair = false;
  int64_t previousPairTime = 0;
  while (!text.empty()) {
    const size_t comma = text.find(u',');
    const std::u16string_view pair = text.substr(0, comma);
    text = comma == std::u16string_view::npos ? std::u16string_view() : text.substr(comma + 1);
    const size_t colon = pair.find(u':');
    int64_t frames;
    int64_t value;
    if (colon == std::u16string_view::npos || !ParseInt(pair.substr(0, colon), frames) ||
        !ParseInt(pair.substr(colon + 1), value))
      continue;
    int64_t time = std::llround(1000.0 * static_cast<double>(frames) / 44100.0);
    // Close pairs can round to the same millisecond, of which FORMAT would keep only one. Frames 0
    // and 20 both round to 0 ms, so the second moves to 1. The interpolation below also divides by
    // the distance between two times.
    if (havePair && time <= previousPairTime) time = previousPairTime + 1;
    havePair = true;
    previousPairTime = time;
    const int64_t level = std::llround(1000.0 * static_cast<double>(value) / 65536.0);
    const int64_t pointTime = time - offset;
    if (!envelope) envelope = ADDVOLUMEPARAMS();
    // A member that plays to the end of its file has no end to cut its points at.
    if (Duration > 0 && pointTime >= Duration) {
      // Cuts the ramp at the member's end, at the level it has there: with Duration 1000, a point
      // 500:1000 followed by 1500:0 gives 1000 - 1000 × 500 / 1000 = 500. The pairs behind it are
      // dropped.
      double endLevel = static_cast<double>(level);
      if (envelope->GETCOUNT() > 0) {
        const TVolumeItem& previous = envelope->Points.back();
        endLevel = previous.Level + (static_cast<double>(level) - previous.Level) *
                                        (Duration - static_cast<double>(previous.Time)) /
                                        static_cast<double>(pointTime - previous.Time);
      }
      envelope->ADDPOINT(Duration, Clamp32(std::llround(endLevel)));
      break;
    }
    // A time before the member's start stays negative, so that a ramp crossing the start keeps its
    // slope.
    envelope->ADDPOINT(Clamp32(pointTime), Clamp32(level));
  }
}

// ---- TCompositeItem2

bool TCompositeItem2::INITIALIZE(TMusicPlayer* player) {
  PendingOffset = -1;
  // An open member keeps its stream and converter; OpenMember then only repositions them.
  if (Opened) return true;
  Player = TRef<TMusicPlayer>::Share(player);
  const TOnGetStream getStream = player ? player->GETONGETSTREAM() : TOnGetStream();
  try {
    TRef<TStream> stream =
        Info.Kind == kMediaMpeg && Info.DataOffset > 0
            ? MusicTypes::STREAMWRAPPER->GETSTREAM2(player, FileName, getStream, Info.DataOffset)
            : MusicTypes::STREAMWRAPPER->GETSTREAM(player, FileName, getStream);
    if (!stream) return false;
    // From here the item holds the stream itself and must hand it back through RELEASESTREAM,
    // which is why the failures below go through CLOSE.
    Stream = stream.Detach();
    Opened = true;
    TMediaInfo info;
    if (!TMediaInfoExtractor::GETMEDIAINFO(Stream, FileName, info) || info.Kind == kMediaOther) {
      CLOSE();
      return false;
    }
    Info = info;
    // Reading the media info may have moved the stream, so it is rewound before the converter gets
    // it.
    MusicTypes::STREAMWRAPPER->SETPOINTER(Stream, 0, 0);
    if (WavConverter::ALLOCWAVCONVERTER)
      Converter.Reset(WavConverter::ALLOCWAVCONVERTER(Stream, FileName, Info));
    if (!Converter) {
      CLOSE();
      return false;
    }
  } catch (...) {
    // A file that cannot be opened or read leaves the member silent.
    CLOSE();
    return false;
  }
  return true;
}

// The converter was made over the stream and so goes first. Works at any stage of a failed
// opening. Info is kept: SETPOSITION uses it to tell where a member without its own duration ends.
void TCompositeItem2::CLOSE() {
  Converter.Reset();
  if (Stream) {
    const TOnReleaseStream release = Player ? Player->GETONRELEASESTREAM() : TOnReleaseStream();
    MusicTypes::STREAMWRAPPER->RELEASESTREAM(Player.get(), Stream, release);
    Stream = nullptr;
  }
  Opened = false;
}

void TCompositeItem2::DISPOSE() {
  CLOSE();
  TCompositeItem::DISPOSE();
}

// ---- TCompositeParams

TCompositeItem* TCompositeParams::ADD(const std::u16string& fileName, int32_t timeLine) {
  TRef<TCompositeItem> item(NewItem());
  item->FileName = fileName;
  item->TimeLine = timeLine;
  Items.push_back(item);
  return item.get();
}

void TCompositeParams::DELETEITEM(TCompositeItem* item) {
  std::erase_if(Items, [item](const TRef<TCompositeItem>& i) { return i.get() == item; });
}

void TCompositeParams::CLEAR() {
  Items.clear();
  Duration = 0;
  MainVolume.Reset();
}

TVolumeParams* TCompositeParams::ADDVOLUMEPARAMS() {
  if (!MainVolume) MainVolume.Reset(new TVolumeParamsList(false));
  return MainVolume->ADD();
}

// The counterpart of SETPARAMSTR: members go into sections numbered from 0, and the encoded
// document follows the prefix. Gives an empty string when encoding fails.
std::u16string TCompositeParams::GETPARAMSTR() {
  TRef<TIniFile> ini(new TIniFile());
  ini->WRITEINTEGER(u"Main", u"Duration", Duration);
  for (size_t i = 0; i < Items.size(); ++i)
    Items[i]->SAVETOINI(*ini, static_cast<int32_t>(i), 0);
  if (MainVolume) {
    MainVolume->DELETETEMPITEMS();
    if (!MainVolume->Items.empty()) MainVolume->SAVETOINI(*ini, u"MainVolume");
  }
  TByteString value;
  if (!ini->SAVETOVALUESTRING(value)) return {};
  return std::u16string(kCompositePrefix) + value.TOSTRING(0, value.GETLEN());
}

// Replaces the whole content, and after a failure may leave part of the new one. Members are read
// from section 0 up until one does not load; a usable composite has a duration of at least 1 ms
// and at least one member.
bool TCompositeParams::SETPARAMSTR(const std::u16string& name) {
  CLEAR();
  TRef<TIniFile> ini(CompositeDecoder::CREATEINIFILEFROMFILENAME(name));
  if (!ini) return false;
  Duration = ini->READINTEGER(u"Main", u"Duration", 0);
  for (int32_t i = 0;; ++i) {
    TRef<TCompositeItem> item(NewItem());
    if (!item->LOADFROMINI(*ini, i)) break;
    Items.push_back(std::move(item));
  }
  if (ini->FINDSECTION(u"MainVolume")) {
    MainVolume.Reset(new TVolumeParamsList(false));
    // A master envelope that does not load is dropped, and the composite plays without it.
    if (!MainVolume->LOADFROMINI(*ini, u"MainVolume")) MainVolume.Reset();
  }
  return Duration >= 1 && !Items.empty();
}

void TCompositeParams::GETMEDIAINFO(TMediaInfo& info) const {
  info = TMediaInfo();
  info.Kind = kMediaComposite;
  info.Duration = Duration;
  info.WaveFormat = DEFWAVEFORMAT;
}

// ---- TCompositeConverter

TCompositeConverter::TCompositeConverter(TMusicPlayer* player, const std::u16string& name)
    : TWavConverter(nullptr),
      Waiting(new TChannelList),
      Scheduled(new TChannelList),
      Active(new TChannelList),
      Finished(new TChannelList),
      Params(new TCompositeParams2),
      Name(name),
      Player(TRef<TMusicPlayer>::Share(player)) {}

int64_t TCompositeConverter::GETBYTESPOSITION(double ms) {
  if (!std::isfinite(ms)) return 0;
  ms = std::clamp(ms, -1.0e12, 1.0e12);
  return static_cast<int64_t>(std::floor(ms * 441.0 / 10.0)) * kFrameBytes;
}

int32_t TCompositeConverter::MemberLength(const TCompositeItem2* item) const {
  // A member without its own duration plays until its file ends, at most to the composite's end.
  const int64_t untilEnd = int64_t{Params->Duration} - item->TimeLine;
  // In a composite of 10000 ms a member at 3000 gets at most 7000; one that starts past the end
  // gets a negative rest, which becomes 0 below.
  const int64_t length = item->Duration > 0 ? std::min<int64_t>(item->Duration, untilEnd) : untilEnd;
  return Clamp32(std::max<int64_t>(length, 0));
}

// Prepares buffers, envelopes and lists without opening a member's file. The first files are
// opened by SETPOSITION, which DECODEBUFFER calls itself when nobody has set a position.
bool TCompositeConverter::INITIALIZE(const TMediaInfo& info) {
  Info = info;
  Info.WaveFormat = DEFWAVEFORMAT;
  Input->Format = DEFWAVEFORMAT;
  Output->Format = DEFWAVEFORMAT;
  ReadBlock = kCompositeBlockBytes;
  Input->ADDDATAIFNEED(kCompositeBlockBytes);
  Output->ADDDATAIFNEED(kCompositeBlockBytes);
  // One 64-bit sum for each 16-bit sample of a block.
  Mix.assign(kCompositeBlockBytes / 2, 0);
  if (!Params->SETPARAMSTR(Name)) return false;
  for (auto& item : Params->Items) {
    auto* member = static_cast<TCompositeItem2*>(item.get());
    member->Volumes->FORMAT(MemberLength(member));
    // Ownership passes to the list as a bare pointer, which CLEARMUSICS frees.
    Waiting->ADD(item.Detach());
  }
  Params->Items.clear();
  Master = Params->MainVolume;
  if (Master) Master->FORMAT(Params->Duration);
  Waiting->SORT();
  Positioned = false;
  Pos = 0;
  Position = 0;
  return true;
}

void TCompositeConverter::MoveItem(TChannelList* from, int32_t i, TChannelList* to) {
  // Taking the member out before adding it keeps it in one list only, so that CLEARMUSICS frees it
  // once.
  to->ADD(from->EXTRACT(i));
}

// localBytes is the envelopes' position relative to the member's start, skipMs how far into its
// part of the file decoding begins. A member yet to start has a skipMs of 0 and a localBytes of 0
// or less.
bool TCompositeConverter::OpenMember(TCompositeItem2* item, int64_t localBytes, double skipMs) {
  // A member that does not open stays silent for its whole span: told, since nothing else shows it.
  auto notOpened = [item] {
    LOG()->STR(u"TCompositeConverter: a member of the music list could not be opened, it stays "
               u"silent: " +
               item->FileName);
    return false;
  };
  if (!item->INITIALIZE(Player.get())) return notOpened();
  item->Converter->SETRESAMPLEFORMAT(DEFWAVEFORMAT);
  // The mixer reads 16-bit stereo frames only.
  if (item->Converter->GetOutFormat() != DEFWAVEFORMAT) {
    item->CLOSE();
    return notOpened();
  }
  item->Converter->SETPOSITION(std::max(0.0, item->BeginTime + skipMs));
  item->Volumes->SETVOLUME(localBytes);
  return true;
}

// Distributes the members by where ms falls. At 12000, one that played from 9000 to 11000 is
// finished, one of 5000 ms from 9000 becomes active 3000 ms in, one at 15000 is opened and
// scheduled, and one at 17500 keeps waiting.
void TCompositeConverter::SETPOSITION(double ms) {
  EmptyBuffers();
  Position = ms;
  Positioned = true;
  for (TChannelList* list : {Scheduled.get(), Active.get(), Finished.get()})
    while (list->GetCount() > 0) MoveItem(list, 0, Waiting.get());
  for (int32_t i = 0; i < Waiting->GetCount(); ++i) Waiting->Item(i)->PendingOffset = -1;
  Waiting->SORT();
  Pos = GETBYTESPOSITION(ms);
  int32_t i = 0;
  // The index can stay put: each pass either takes the item at it out of the list or ends the
  // loop.
  while (i < Waiting->GetCount()) {
    TCompositeItem2* item = Waiting->Item(i);
    // The end of a member that plays to the end of its file is known once its file was read.
    const bool endKnown = item->Duration > 0 || item->Info.Kind != kMediaOther;
    // Without a duration of its own, a member is set aside only ten seconds past the length its
    // file reported.
    const double end = item->Duration > 0
                           ? static_cast<double>(item->TimeLine) + item->Duration
                           : static_cast<double>(item->TimeLine) + item->Info.Duration + 10000.0;
    if (endKnown && end <= ms) {
      MoveItem(Waiting.get(), i, Finished.get());
    } else if (item->TimeLine - static_cast<double>(kOpenAheadMs) <= ms && ms <= item->TimeLine) {
      const bool opened = OpenMember(item, GETBYTESPOSITION(ms - item->TimeLine), 0);
      MoveItem(Waiting.get(), i, opened ? Scheduled.get() : Finished.get());
    } else if (item->TimeLine > ms + kOpenAheadMs) {
      break;
    } else {
      // Taken from the rounded Pos, as MixMember does, so that the envelopes count on the same
      // frame grid.
      const int64_t local = Pos - CompositeBytePos(item->TimeLine);
      const bool opened = OpenMember(item, local, ms - item->TimeLine);
      MoveItem(Waiting.get(), i, opened ? Active.get() : Finished.get());
    }
  }
}

// Members that start within the block about to be mixed become active, and PendingOffset says at
// which byte of it: a start 880 bytes past Pos leaves the block's first 220 frames without them.
void TCompositeConverter::ActivateStarting() {
  int32_t i = 0;
  while (i < Scheduled->GetCount()) {
    TCompositeItem2* item = Scheduled->Item(i);
    const int64_t start = CompositeBytePos(item->TimeLine);
    if (start < Pos + kCompositeBlockBytes) {
      item->PendingOffset = static_cast<int32_t>(std::max<int64_t>(start - Pos, 0));
      MoveItem(Scheduled.get(), i, Active.get());
    } else {
      ++i;
    }
  }
}

// PendingOffset serves once. In its first block a member is decoded only for the part from there
// on, with its own position at 0; in later blocks it fills the whole block, and its position is
// Pos less its start.
void TCompositeConverter::MixMember(TCompositeItem2* item, bool& finished) {
  finished = false;
  const bool starting = item->PendingOffset >= 0;
  const int32_t offset = starting ? item->PendingOffset : 0;
  item->PendingOffset = -1;
  const int32_t bytes = kCompositeBlockBytes - offset;
  const int64_t localStart = starting ? 0 : Pos - CompositeBytePos(item->TimeLine);
  const bool sourceEnded = !item->Converter->FILLOUTBUFFER(bytes);
  TLocalBuffer* decoded = item->Converter->GetOutput();
  const uint8_t* data = decoded->GETDATA();
  TVolumeParamsList* volumes = item->Volumes.get();
  // Computing the gain afresh for each block keeps the rounding errors of the per-frame additions
  // from building up over a long ramp.
  volumes->SETVOLUME(localStart);
  int64_t local = localStart;
  // A frame has two sums: an offset of 880 bytes is frame 220, so the first sum is at index 440.
  int64_t* sums = Mix.data() + (offset / kFrameBytes) * 2;
  for (int32_t f = 0; f < bytes / kFrameBytes; ++f, local += kFrameBytes) {
    bool allEnded;
    volumes->GETDELTA(local, allEnded);
    // This is how a member stops before its file does: its envelopes have run out, and the rest of
    // the block gets nothing from it.
    if (allEnded) {
      finished = true;
      break;
    }
    bool unity;
    double gain = volumes->GETVOLUME(unity);
    if (gain > 10.0) {
      volumes->SETVOLUME(localStart);
      gain = volumes->GETVOLUME(unity);
    }
    for (int c = 0; c < 2; ++c) {
      int16_t sample;
      std::memcpy(&sample, data + f * kFrameBytes + c * 2, 2);
      sums[f * 2 + c] = SaturatingAdd(sums[f * 2 + c], MemberSample(sample, gain, unity));
    }
  }
  decoded->DELETEDATA(bytes);
  if (sourceEnded) finished = true;
}

void TCompositeConverter::MixActive() {
  int32_t i = 0;
  // The index moves on only past members that stay, since removing one brings the next to the same
  // place.
  while (i < Active->GetCount()) {
    TCompositeItem2* item = Active->Item(i);
    bool finished;
    MixMember(item, finished);
    if (finished) {
      // Its decoder and stream go at once; a new position opens it again when needed.
      item->CLOSE();
      MoveItem(Active.get(), i, Finished.get());
    } else {
      ++i;
    }
  }
}

// Sums are clipped to 16 bits only after the master gain, so that it can bring a loud mix back
// into range: two samples of 30000 make 60000, and at gain 0.5 they leave as 30000. The block is
// appended to Input for the base converter.
void TCompositeConverter::ApplyMasterAndStore() {
  const bool hasMaster = Master && Master->HasShaping();
  if (hasMaster) Master->SETVOLUME(Pos);
  Input->ADDDATAIFNEED(kCompositeBlockBytes);
  uint8_t* out = Input->GETDATAEND();
  for (int32_t f = 0; f < kBlockFrames; ++f) {
    double gain = 1.0;
    bool unity = true;
    if (hasMaster) {
      bool ended;
      Master->GETDELTA(Pos + int64_t{f} * kFrameBytes, ended);
      gain = Master->GETVOLUME(unity);
    }
    for (int c = 0; c < 2; ++c) {
      const int64_t sum = MasterSample(Mix[f * 2 + c], gain, !hasMaster || unity);
      const auto sample = static_cast<int16_t>(std::clamp<int64_t>(sum, -32768, 32767));
      std::memcpy(out + f * kFrameBytes + c * 2, &sample, 2);
    }
  }
  Input->Grow(kCompositeBlockBytes);
}

// Opens the members that start within the next five seconds, 882000 bytes. Waiting is sorted by
// start, so only its front is looked at.
void TCompositeConverter::ScheduleWaiting() {
  const int64_t horizon = Pos + CompositeBytePos(kOpenAheadMs);
  while (Waiting->GetCount() > 0) {
    TCompositeItem2* item = Waiting->Item(0);
    const int64_t start = CompositeBytePos(item->TimeLine);
    if (start < Pos || start > horizon) break;
    // A member that does not open is set aside, so that the members after it still play.
    const bool opened = OpenMember(item, Pos - start, 0);
    MoveItem(Waiting.get(), 0, opened ? Scheduled.get() : Finished.get());
  }
}

// Makes one block. Activation, mixing and the master envelope work on the same Pos, so it moves on
// only after them, and starting members must be active before the mix. False means that the
// composite's end is reached with this block.
bool TCompositeConverter::DECODEBUFFER() {
  if (!Positioned) SETPOSITION(0);
  std::fill(Mix.begin(), Mix.end(), 0);
  ActivateStarting();
  MixActive();
  ApplyMasterAndStore();
  Pos += kCompositeBlockBytes;
  ScheduleWaiting();
  return CompositeBytePos(Params->Duration) > Pos;
}

// The answer is returned only after the base class has converted the block, so that the last one
// is passed on too.
bool TCompositeConverter::CONVERTBUFFER(TLocalBuffer* input) {
  const bool more = DECODEBUFFER();
  TWavConverter::CONVERTBUFFER(input);
  return more;
}

// The members are freed one by one through the lists' bare pointers; a list already reset is
// passed over.
void TCompositeConverter::CLEARMUSICS() {
  for (TChannelList* list : {Waiting.get(), Scheduled.get(), Active.get(), Finished.get()}) {
    if (!list) continue;
    while (list->GetCount() > 0) {
      auto* item = static_cast<TCompositeItem2*>(list->EXTRACT(list->GetCount() - 1));
      Free(item);
    }
  }
}

void TCompositeConverter::DISPOSE() {
  // Must come first, while the lists that lead to the members still exist.
  CLEARMUSICS();
  Waiting.Reset();
  Scheduled.Reset();
  Active.Reset();
  Finished.Reset();
  Params.Reset();
  Master.Reset();
  TWavConverter::DISPOSE();
}

// ---- Unit

namespace CompositeDecoder {

bool ISCOMPOSITENAME(const std::u16string& name) {
  return !name.empty() && std::u16string_view(name).starts_with(kCompositePrefix);
}

// Parses the whole description to learn its duration; info is left untouched when that fails.
bool COMPOSITEDECODER_GETMEDIAINFO(const std::u16string& name, TMediaInfo& info) {
  if (!ISCOMPOSITENAME(name)) return false;
  TRef<TCompositeParams> params(new TCompositeParams);
  if (!params->SETPARAMSTR(name)) return false;
  params->GETMEDIAINFO(info);
  return true;
}

TWavConverter* COMPOSITE_ALLOCCOMPOSITECONVERTER(TMusicPlayer* player, const std::u16string& name,
                                                 const TMediaInfo&) {
  return new TCompositeConverter(player, name);
}

// A name may hold several composites one after another, each with its prefix; they are joined to
// play in sequence. After a first part of 3000 ms with two members, the second part's member 0 at
// 500 becomes member 2 at 3500. The caller owns the result, which is null for a name without the
// prefix.
TIniFile* CREATEINIFILEFROMFILENAME(const std::u16string& name) {
  if (!ISCOMPOSITENAME(name)) return nullptr;
  TRef<TIniFile> result(new TIniFile());
  int64_t shift = 0;
  int32_t outIndex = 0;
  std::u16string_view rest(name);
  while (rest.starts_with(kCompositePrefix)) {
    rest.remove_prefix(kCompositePrefix.size());
    const size_t next = rest.find(kCompositePrefix);
    const std::u16string_view part = rest.substr(0, next);
    rest = next == std::u16string_view::npos ? std::u16string_view() : rest.substr(next);
    TRef<TIniFile> document(new TIniFile());
    if (document->LOADFROMVALUESTRING(
            STRINGTOBYTESTRING(part, 1, static_cast<int32_t>(part.size())))) {
      for (int32_t i = 0;; ++i) {
        TRef<TCompositeItem> item(new TCompositeItem());
        if (!item->LOADFROMINI(*document, i)) break;
        item->SAVETOINI(*result, outIndex++, Clamp32(shift));
      }
    }
    // Added only after the part's own members are written, since they are shifted by the parts
    // before them. The running total is also the joined duration.
    shift = Clamp32(shift + document->READINTEGER(u"Main", u"Duration", 0));
    result->WRITEINTEGER(u"Main", u"Duration", Clamp32(shift));
    if (document->FINDSECTION(u"MainVolume")) {
      TRef<TVolumeParamsList> master(new TVolumeParamsList(false));
      if (master->LOADFROMINI(*document, u"MainVolume")) master->SAVETOINI(*result, u"MainVolume");
    }
  }
  return result.Detach();
}

// Installs the hooks through which the general music code reaches composites; DoneUnit clears them
// in reverse order.
void InitUnit() {
  MusicClasses::COMPOSITEGETMEDIAINFO = COMPOSITEDECODER_GETMEDIAINFO;
  MusicTypes::CHECKSTREAMNAME = ISCOMPOSITENAME;
  WavConverter::ALLOCCOMPOSITECONVERTER = COMPOSITE_ALLOCCOMPOSITECONVERTER;
}

void DoneUnit() {
  WavConverter::ALLOCCOMPOSITECONVERTER = nullptr;
  MusicTypes::CHECKSTREAMNAME = nullptr;
  MusicClasses::COMPOSITEGETMEDIAINFO = nullptr;
}

}  // namespace CompositeDecoder
}  // namespace sp
