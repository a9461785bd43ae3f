// Composite sounds: several audio files laid on one timeline, each with its volume envelopes,
// under optional master envelopes, described as an INI document behind a fixed prefix. This unit
// recognises and parses such names and decodes them: TCompositeConverter opens each member when
// it is due, decodes it through its own converter and mixes the members into 16-bit stereo PCM
// at 44100 Hz.
//
// Threads: a description or a converter is used by one thread at a time (its channel's play
// thread, or the channel's creator before playing starts). A converter and its members hold the
// output player they open streams through: it lives as long as they do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini/mvIni.h"
#include "media/composite/ChannelList.h"
#include "media/convert/WavConverter.h"
#include "media/output/wpMusic3.h"

namespace sp {

// Every composite name begins with these 36 characters.
inline constexpr std::u16string_view kCompositePrefix = u"9213AB40-17BB-458F-9C4C-1806F44BEB65";
// Bytes mixed per block: 2500 frames of the output format.
inline constexpr int32_t kCompositeBlockBytes = 10000;

// One envelope point.
struct TVolumeItem {
  int32_t Time = 0;   // ms from the member's (or the composite's) start
  int32_t Level = 0;  // thousandths: 1000 leaves the sound unchanged
};

// One prepared step of an envelope: the way to one point.
struct TVolumeItem2 {
  int64_t BytePos = 0;  // output byte position of the point
  double Delta = 0;     // gain change per frame on the way to it
  bool IsLast = false;
  double Gain = 0;      // the point's level as a factor
  bool Flat = false;    // the level does not change on the way
};

// The output byte position of a time: whole frames of the output format.
int64_t CompositeBytePos(int64_t ms);

class TVolumeParams : public TRefObject {
public:
  std::vector<TVolumeItem> Points;
  std::vector<TVolumeItem2> Steps;
  double Volume = 1.0;
  // The automatic fade, never saved.
  bool Temp = false;
  int32_t CurStep = 0;
  bool Unity = true;

  void ADDPOINT(int32_t time, int32_t level);
  int32_t GETCOUNT() const { return static_cast<int32_t>(Points.size()); }
  // Points from sections name_0, name_1, ... until a level is missing or negative.
  void LOADFROMINI(const TIniFile& ini, const std::u16string& name);
  void SAVETOINI(TIniFile& ini, const std::u16string& name) const;
  void CLEAR();
  // Builds the steps; the last point is held until `length` ms.
  void FORMAT(int32_t length);
  // The first point's level; 1000 without points.
  int32_t GETFIRSTVOLUME() const;
  // The gain change for the frame at byte `pos`; a negative pos restarts at the first level.
  double GETDELTA(int64_t pos, bool& ended, bool& flat);
  void SETAVOLUME(double gain);
  // The gain at byte `pos`, evaluated from the steps alone; 0 past the last point.
  void SETVOLUME(int64_t pos);
};

class TVolumeParamsList : public TRefObject {
public:
  explicit TVolumeParamsList(bool autoFade) : AutoFade(autoFade) {}

  std::vector<TRef<TVolumeParams>> Items;
  // Adds a 10 ms fade-in and fade-out when formatted.
  bool AutoFade;

  TVolumeParams* ADD();
  void CLEAR();
  // [name] "FadeCount" envelopes, each from "Vol_" name "_" index; false for a count outside
  // 0..1000000.
  bool LOADFROMINI(const TIniFile& ini, const std::u16string& name);
  void SAVETOINI(TIniFile& ini, const std::u16string& name);
  void FORMAT(int32_t length);
  // Advances every envelope by one frame; allEnded when each is past its last point.
  void GETDELTA(int64_t pos, bool& allEnded);
  // The product of the gains that are not unity; unity when all are.
  double GETVOLUME(bool& unity) const;
  void SETVOLUME(int64_t pos);
  void DELETETEMPITEMS();
  // True when a formatted envelope has points.
  bool HasShaping() const { return !Shaping.empty(); }

private:
  // The formatted envelopes that have points: the ones that shape the sound.
  std::vector<TVolumeParams*> Shaping;
};

class TCompositeItem : public TRefObject {
public:
  TCompositeItem() : Volumes(new TVolumeParamsList(true)) {}

  std::u16string FileName;
  int32_t TimeLine = 0;   // ms on the composite timeline where the member begins
  int32_t BeginTime = 0;  // ms inside its file where playing begins
  int32_t Duration = 0;   // ms it plays; 0: until its file ends
  TRef<TVolumeParamsList> Volumes;

  // False for a missing or empty file name or an envelope list that does not load.
  bool LOADFROMINI(const TIniFile& ini, int32_t index);
  void SAVETOINI(TIniFile& ini, int32_t index, int32_t shift);
  TVolumeParams* ADDVOLUMEPARAMS() { return Volumes->ADD(); }
  // "frames:level" pairs separated by ",", frames at 44100 Hz and levels in 1/65536, as points
  // of one new envelope, `offset` ms earlier.
  void ADDSTRINGVOLUMEPARAMS(std::u16string_view text, int32_t offset);
};

class TCompositeItem2 : public TCompositeItem {
public:
  // The player the member's stream goes back through. Its converter holds the same player and
  // frees its members before it lets go of it, so this count is not what keeps the player alive;
  // it is kept so that a member releases its stream through a live player whoever frees it.
  TRef<TMusicPlayer> Player;
  TRef<TWavConverter> Converter;
  TMediaInfo Info;
  bool Opened = false;
  TStream* Stream = nullptr;
  // Byte offset in the current block where the member starts; -1 when it does not start there.
  int32_t PendingOffset = -1;

  // Opens the member's stream and decoder (once); false, with everything released, on failure.
  bool INITIALIZE(TMusicPlayer* player);
  // Releases the decoder and the stream.
  void CLOSE();

protected:
  void DISPOSE() override;
};

class TCompositeParams : public TRefObject {
public:
  std::vector<TRef<TCompositeItem>> Items;
  int32_t Duration = 0;
  TRef<TVolumeParamsList> MainVolume;

  TCompositeItem* ADD(const std::u16string& fileName, int32_t timeLine);
  void DELETEITEM(TCompositeItem* item);
  void CLEAR();
  // A master envelope; the master list is made on first use.
  TVolumeParams* ADDVOLUMEPARAMS();
  // The composite name: prefix and value string; empty when the document cannot be written.
  std::u16string GETPARAMSTR();
  // True when the name gives a duration of at least 1 ms and at least one member.
  bool SETPARAMSTR(const std::u16string& name);
  void GETMEDIAINFO(TMediaInfo& info) const;

protected:
  virtual TCompositeItem* NewItem() const { return new TCompositeItem(); }
};

class TCompositeParams2 : public TCompositeParams {
protected:
  TCompositeItem* NewItem() const override { return new TCompositeItem2(); }
};

class TCompositeConverter : public TWavConverter {
public:
  TCompositeConverter(TMusicPlayer* player, const std::u16string& name);

  bool INITIALIZE(const TMediaInfo& info) override;
  void SETPOSITION(double ms) override;
  bool CONVERTBUFFER(TLocalBuffer* input) override;
  bool READBUFFER() override { return true; }
  static int64_t GETBYTESPOSITION(double ms);
  void CLEARMUSICS();

  // For tests: members per list.
  int32_t WaitingCount() const { return Waiting->GetCount(); }
  int32_t ScheduledCount() const { return Scheduled->GetCount(); }
  int32_t ActiveCount() const { return Active->GetCount(); }
  int32_t FinishedCount() const { return Finished->GetCount(); }

protected:
  void DISPOSE() override;

private:
  // Mixes the next block into the input buffer; true while the timeline goes on.
  bool DECODEBUFFER();
  // Opens a member, positions its decoder `skipMs` into its part, and sets its envelopes.
  bool OpenMember(TCompositeItem2* item, int64_t localBytes, double skipMs);
  void ActivateStarting();
  void MixActive();
  void MixMember(TCompositeItem2* item, bool& finished);
  void ApplyMasterAndStore();
  void ScheduleWaiting();
  // Moves the member at index i of `from` to the end of `to`.
  static void MoveItem(TChannelList* from, int32_t i, TChannelList* to);
  int32_t MemberLength(const TCompositeItem2* item) const;

  TRef<TChannelList> Waiting;
  TRef<TChannelList> Scheduled;
  TRef<TChannelList> Active;
  TRef<TChannelList> Finished;
  TRef<TCompositeParams2> Params;
  std::u16string Name;
  // Counted: a sound instance decoding the composite may be freed by the channel killer after its
  // channel and the music player let go of the player, and a member due meanwhile opens through
  // it on the play thread.
  TRef<TMusicPlayer> Player;
  int64_t Pos = 0;
  // One block of sums, 64 bits each so that no level overflows them.
  std::vector<int64_t> Mix;
  bool Positioned = false;
  TRef<TVolumeParamsList> Master;
};

namespace CompositeDecoder {
// Not empty and beginning with the prefix.
bool ISCOMPOSITENAME(const std::u16string& name);
// Kind 9, the composite's duration and the output format, when the description loads.
bool COMPOSITEDECODER_GETMEDIAINFO(const std::u16string& name, TMediaInfo& info);
TWavConverter* COMPOSITE_ALLOCCOMPOSITECONVERTER(TMusicPlayer* player, const std::u16string& name,
                                                 const TMediaInfo& info);
// The document of a name of one or more parts joined end to end; nil for no parts.
TIniFile* CREATEINIFILEFROMFILENAME(const std::u16string& name);
// Installs the three routines in the audio units' hooks.
void InitUnit();
void DoneUnit();
}  // namespace CompositeDecoder

}  // namespace sp
