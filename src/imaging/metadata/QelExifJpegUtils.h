// The marker segments of a JPEG stream, walked one by one, and the Photoshop image-resource
// blocks inside an APP13 segment (where photo tools keep IPTC data).
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "base/streams/mvStream.h"

namespace sp {

// Marker codes 0..255; the walker stops at the markers in the set.
using TJPEGMarkers = std::bitset<256>;
TJPEGMarkers JPEGMARKERS(std::initializer_list<uint8_t> markers);

enum class TStreamOwnership : uint8_t { soReference, soOwned };

inline constexpr uint8_t JPEGFILEHEADER[2] = {0xFF, 0xD8};
inline constexpr uint8_t JM_SOI = 0xD8, JM_EOI = 0xD9, JM_SOS = 0xDA;
inline constexpr uint8_t JM_APP0 = 0xE0, JM_APP1 = 0xE1, JM_APP2 = 0xE2, JM_APP13 = 0xED;
inline constexpr char AdobeHeader[] = "Photoshop 3.0";  // 13 characters and the terminator
inline constexpr char OldAdobeHeader[] = "Adobe_Photoshop2.5:";
inline constexpr uint16_t IPTCTYPEID = 0x0404;
inline constexpr uint8_t NEWIPTCTAGMARKER = 0x1C;

// True for markers that carry no length field (TEM, RSTn, SOI, EOI).
bool JPEGMARKERHASNOLENGTH(uint8_t marker);

// One Photoshop image-resource block.
class TAdobeBlock : public TRefObject {
 public:
  TAdobeBlock() = default;
  // Reads one block from the stream's position; raises EStreamReadError when it is cut short.
  explicit TAdobeBlock(TStream* stream);

  void LOADFROMSTREAM(TStream* stream);
  void SAVETOSTREAM(TStream* stream);
  bool HASIPTCDATA();

  std::string GETSIGNATURE() const { return Signature; }
  void SETSIGNATURE(const std::string& value) { Signature = GETVALIDSIGNATURE(value); }
  uint16_t GETTYPEID() const { return TypeID; }
  void SETTYPEID(uint16_t value) { TypeID = value; }
  std::string GETNAME() const { return Name; }
  void SETNAME(const std::string& value) { Name = value.substr(0, 255); }
  // Padded with spaces or cut to 4 characters.
  static std::string GETVALIDSIGNATURE(const std::string& value);

  TRef<TMemoryStream> Data{new TMemoryStream};

 private:
  std::string Signature = "8BIM";
  uint16_t TypeID = 0;
  std::string Name;
};

// The resource blocks of an APP13 payload after its Photoshop header.
class TAdobeApp13Enumerator {
 public:
  TAdobeApp13Enumerator(TStream* data, int64_t start);
  bool MOVENEXT();
  TAdobeBlock* GETCURRENT() const { return Current.get(); }

 private:
  TStream* DataStream;
  int64_t DataSize;
  int64_t NextPos;
  TRef<TAdobeBlock> Current;
};

class TUserJPEGSegment : public TRefObject {
 public:
  explicit TUserJPEGSegment(uint8_t marker) : MarkerNum(marker) {}
  bool ISADOBEAPP13();
  // Only after ISADOBEAPP13 answered true.
  TAdobeApp13Enumerator GETENUMERATOR();
  TMemoryStream* GETDATA() const { return Data.get(); }
  uint8_t GETMARKERNUM() const { return MarkerNum; }

  uint8_t MarkerNum;
  // The payload without marker and length.
  TRef<TMemoryStream> Data{new TMemoryStream};
  int32_t AdobeHeaderSize = 0;
};

class TFoundJPEGSegment : public TUserJPEGSegment {
 public:
  // Reads dataSize payload bytes from the stream's position; raises when they are not there.
  TFoundJPEGSegment(uint8_t marker, TStream* stream, int32_t dataSize);
  int64_t GETOFFSET() const { return Offset; }
  int64_t GETOFFSETOFDATA() const { return Offset + 4; }
  int64_t GETTOTALSIZE() const { return TotalSize; }

  int64_t Offset = 0;
  int64_t TotalSize = 0;
};

// Walks the segments of a JPEG stream and stops at the wanted markers.
class TJPEGHeaderParser : public TRefObject {
 public:
  TJPEGHeaderParser(TStream* stream, const TJPEGMarkers& markers, TStreamOwnership ownership);
  bool MOVENEXT();
  TFoundJPEGSegment* GETCURRENT() const { return Current.get(); }

 protected:
  void DISPOSE() override;

 private:
  bool WalkSegments();
  bool ScanForEOI();
  bool MakeSegment(uint8_t marker, int64_t markerPos, int32_t payload);

  TStream* Stream;
  TStreamOwnership Ownership;
  TJPEGMarkers Markers;
  TRef<TFoundJPEGSegment> Current;
  int32_t LastMarker = -1;
  int64_t SavedPos = 0;
  bool Finished = false;
};

// A parser over the stream from its start.
TRef<TJPEGHeaderParser> JPEGHEADER(TStream* stream, const TJPEGMarkers& markers,
                                   TStreamOwnership ownership);

}  // namespace sp
