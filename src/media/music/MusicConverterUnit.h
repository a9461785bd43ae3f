// The music options of a project turned into composite descriptions: the show-wide music (its
// tracks of items laid on one timeline with pauses, fades, cross-fades, volume points and links
// to slides) and a slide's sound comment together with the sound of the slide's video clips.
//
// Threads: one thread at a time (the music source's builder); the project text is only read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ini/mvIni.h"
#include "media/composite/CompositeDecoder.h"
#include "media/music/MVGUIDSTORE.h"
#include "media/music/MusicConverterUtils.h"

namespace sp {

// Master volume over ranges of the music's timeline, sampled every 100 ms.
struct TVolumeOptions {
  struct TRange {
    int32_t From = 0;  // ms
    int32_t To = 0;    // ms
    // The level at a time, 1.0 = unchanged.
    std::function<double(double ms)> Level;
  };
  std::vector<TRange> Ranges;
};

class TMusicOptionsReader : public TRefObject {
 public:
  // Reads the slides' start times and their links ("LinkedAudio") from the project.
  explicit TMusicOptionsReader(TIniFile* project);

  // Builds the show-wide music (MusicName, MusicDuration, MusicRepeat, IsRandom, MuteVolume) and
  // the comment (CommentName, CommentDuration) of a music object; nil reads as an empty one.
  void SETOPTIONS(const TIniObject* musicObject, bool disableRandom,
                  const TVolumeOptions* volumeOptions, const TExtraMusic* extras);
  // The comment of a "TSoundComment" object (nil: none) and the clips' sound.
  void LOADCOMMENT(const TIniObject* commentObject, const TExtraMusic* extras);
  // One of 256 random numbers, each drawn once, taken in turn.
  double GETRANDOM();
  // The start (ms) of the slide an item is linked to, moved by its cross-fade or pause; -1
  // when the item is not linked.
  static int32_t READLINKPOS(const TIniList* item, const TGuidStore& guidStore,
                             const std::vector<double>& slideStarts);

  TRef<TGuidStore> GuidStore;
  std::vector<double> SlideStarts;
  int32_t SlideCount = 0;
  // The source names of the items read, in order.
  std::vector<std::u16string> FileNames;
  // Per item of the flattened list: the linked start or -1, and the latest allowed end.
  std::vector<int32_t> Links;
  std::vector<int32_t> Limits;
  // The longest a comment may last, ms; 0 or less: no limit.
  int32_t CommentLimit = 0;

  std::u16string MusicName;
  int32_t MusicDuration = 0;
  bool MusicRepeat = false;
  bool IsRandom = false;
  int32_t MuteVolume = 100;
  std::u16string CommentName;
  int32_t CommentDuration = 0;

 private:
  struct TTrackPos {
    int32_t P = 0;       // where the next item starts
    int32_t Length = 0;  // end of the track so far
  };
  // Appends one item of a track to the description.
  void LOADFROMINT(TCompositeParams* params, const TIniObject* item, const TIniObject* next,
                   int32_t link, int32_t limit, TTrackPos& track);
  // The music object's tracks, each the items of one "TMusicTrack" (or of none) in order.
  void LOADFROMINT2(const TIniList* list, std::vector<const TIniObject*>& entries,
                    const TIniObject*& comment);

  std::vector<double> RandomTable;
  int32_t RandomCounter = 0;
};

// Key order of the random sort.
bool RANDOMSORT(double a, double b);

}  // namespace sp
