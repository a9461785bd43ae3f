// The IPTC-IIM datasets that photo tools keep in a JPEG's APP13 segment (caption, keywords,
// by-line, dates...), parsed into records and answered as texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/core/wpExceptions.h"
#include "base/streams/mvStream.h"
#include "base/text/mvStrings.h"
#include "base/time/MVDATETIMEUTILS.h"

namespace sp {

SP_DECLARE_EXCEPTION(EInvalidIPTCData, TCommonException);

inline constexpr const char* SInvalidIPTCRecordNumber = "Invalid IPTC record number (%d)";
inline constexpr const char* SInvalidIPTCTagSizeField = "Invalid IPTC tag size field (%d)";
inline constexpr uint8_t UTF8Marker[3] = {0x1B, '%', 'G'};

using TIPTCSectionID = uint8_t;  // record number 1..9
using TIPTCTagID = uint8_t;      // dataset number

enum class TIPTCTagDataType : uint8_t { idString = 0, idBinary = 1 };

// Urgency and envelope priority: "1" (most urgent) to "8", "9" user-defined, "0" reserved.
enum class TIPTCPriority : uint8_t {
  ipNone, ipHighest, ipVeryHigh, ipHigherThanNormal, ipNormal, ipLowerThanNormal, ipVeryLow,
  ipLowest, ipUserDefined, ipReserved
};
// Action advised: "01" kill, "02" replace, "03" append, "04" reference.
enum class TIPTCActionAdvised : uint8_t { iaNone, iaKill, iaReplace, iaAppend, iaReference };
// Image orientation: "L" landscape, "P" portrait, "S" square.
enum class TIPTCImageOrientation : uint8_t { ioNone, ioLandscape, ioPortrait, ioSquare };

class TIPTCData;
class TIPTCSection;

class TIPTCTag : public TRefObject {
 public:
  TIPTCTag(TIPTCSection* section, TIPTCTagID id) : Section(section), ID(id) {}
  // Replaces the data with size bytes of the stream; raises when they are not there.
  void UPDATEDATA(int64_t size, TStream* stream);
  // The data as text: UTF-8 decoded when the data set declares UTF-8, else one character a byte.
  std::u16string READSTRING() const;
  // Text datasets as text, numbers of 1, 2 or 4 bytes in decimal, other numbers in hexadecimal.
  std::u16string GETASSTRING() const;
  TIPTCTagDataType GETDATATYPE() const;

  TIPTCSection* Section;
  TIPTCTagID ID;
  std::vector<uint8_t> Data;
};

class TIPTCSection {
 public:
  TIPTCSection(TIPTCData* owner, TIPTCSectionID id) : Owner(owner), ID(id) {}
  ~TIPTCSection() { CLEAR(); }
  TIPTCSection(const TIPTCSection&) = delete;
  TIPTCSection& operator=(const TIPTCSection&) = delete;

  TIPTCTag* APPEND(TIPTCTagID id);
  TIPTCTag* INSERT(int32_t index, TIPTCTagID id);
  void DELETE(int32_t index);
  void CLEAR();
  bool FIND(TIPTCTagID id, TIPTCTag*& tag) const;
  TIPTCTag* GETTAG(int32_t index) const { return Tags.at(size_t(index)); }
  int32_t GETTAGCOUNT() const { return int32_t(Tags.size()); }

  std::u16string GETSTRINGVALUE(TIPTCTagID id) const;
  // CCYYMMDD as a date; all zero when missing or not a valid date.
  TDATECOMPONENTS GETDATEVALUE(TIPTCTagID id) const;
  TIPTCPriority GETPRIORITYVALUE(TIPTCTagID id) const;
  std::vector<std::u16string> GETREPEATABLEVALUE(TIPTCTagID id) const;
  void GETREPEATABLEVALUE(TIPTCTagID id, TStringList* list, bool clearFirst) const;
  // Lines "key=value" pairing the n-th values of the two datasets.
  void GETREPEATABLEPAIRS(TIPTCTagID keyId, TIPTCTagID valueId, TStringList* list,
                          bool clearFirst) const;

  TIPTCData* Owner;
  TIPTCSectionID ID;

 private:
  std::vector<TIPTCTag*> Tags;
};

class TIPTCData : public TRefObject {
 public:
  TIPTCData();

  void CLEAR();
  bool GETEMPTY() const;
  // The first IPTC block of the stream's APP13 segments; any failure leaves the data empty.
  void LOADFROMJPEG(TStream* stream);
  void LOADFROMSTREAM(TStream* stream);
  // Parses datasets from the position; raises EInvalidIPTCData on malformed data.
  void ADDFROMSTREAM(TStream* stream);

  TIPTCSection& Section(TIPTCSectionID id) { return *Sections.at(size_t(id) - 1); }
  const TIPTCSection& Section(TIPTCSectionID id) const { return *Sections.at(size_t(id) - 1); }

  std::u16string GETAPPLICATIONSTRING(TIPTCTagID id) const;
  std::vector<std::u16string> GETAPPLICATIONSTRINGS(TIPTCTagID id) const;
  std::u16string GETENVELOPESTRING(TIPTCTagID id) const;
  TDATECOMPONENTS GETDATE(TIPTCTagID id) const;
  void GETKEYWORDS(TStringList* list) const;
  void GETBYLINEVALUES(TStringList* list) const;
  void GETCONTENTLOCATIONVALUES(TStringList* list) const;
  TIPTCPriority GETURGENCY() const;
  TIPTCPriority GETENVELOPEPRIORITY() const;
  TIPTCActionAdvised GETACTIONADVISED() const;
  TIPTCImageOrientation GETIMAGEORIENTATION() const;

  bool UTF8Encoded = false;

 protected:
  void DISPOSE() override;

 private:
  std::vector<std::unique_ptr<TIPTCSection>> Sections;
};

TIPTCTagDataType FINDPROPERDATATYPE(const TIPTCTag* tag);
std::u16string BINTOHEXSTR(const std::vector<uint8_t>& bytes);
bool TRYENCODEDATE(int32_t year, int32_t month, int32_t day, TDATECOMPONENTS& date);

}  // namespace sp
