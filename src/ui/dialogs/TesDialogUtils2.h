// The dialogs that the main form opens: the error message through which every failure reaches
// the viewer, the show path's correction for a translocated player, the open dialog for a show
// file, the show's password gate, and the window that offers to print or save a slide. They build
// their texts from the current show's project text and reach the platform's windows through the
// seam of mvShellDialogs and mvFrameDialogs.
//
// Threads: main thread only; each routine returns when its dialog has closed.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/SysObj2.h"
#include "ui/dialogs/mvShellDialogs.h"

namespace sp {

class TImage;
class TIniFile;
class TMvForm;
class TStream;
class TTesShowLocator;

// The password of a show that asks for one but stores none.
inline constexpr std::u16string_view DEFAULTSHOWPASSWORD = u"kqzt71mwpreyvbxhn38Ufao";

// A message box with an empty title showing text; returns when it is dismissed.
void TESERRORMESSAGE(TMvForm* form, const std::u16string& text);
// When the player runs translocated, path (a file beside the bundle) moves beside the
// untranslocated outer bundle and the result is true; otherwise path is unchanged.
bool ISTRANSLOCATED(std::u16string& path);
// True with fileName set when the viewer chose a file; false leaves fileName alone.
bool TESOPENDIALOG(std::u16string& fileName);
// True when the show may not be shown: no project text, or a password that the viewer did not
// give exactly (nothing is trimmed or folded; the typed text is never logged).
bool TESPASSWORDWRONG(TIniFile* ini);
// The show gate: false for a nil locator or a wrong password.
bool TESPROTECTION(TMvForm* form, TTesShowLocator* locator);
// Offers to print the snapshot, or to save it (or the slide's own picture) when the show allows.
// The full screen is given up while the window is open.
void TESPRINTDIALOG(TMvForm* form, TImage* image, int32_t slideIndex);

// The state of one print dialog.
class TPrintDialogCallback : public TRefObject {
 public:
  // The image is not owned; the show is the current show. Makes the print job through the
  // print seam (none when the seam is empty).
  TPrintDialogCallback(TImage* image, int32_t slideIndex);

  // The picture (the snapshot, or the slide's own with the check box ticked) on one page, at the
  // printable area's top-left corner and as large as fits it whole. A slide whose picture is not
  // named or not in the show prints nothing and shows no print dialog.
  void ONPRINTCLICK();
  void ONSAVECLICK();
  // [slideN] picture of the show's project text; empty when missing.
  std::u16string MAINIMAGENAME();
  // The slide's own picture into stream: a JPEG's bytes unchanged (isJpeg set), any other picture
  // as a BMP. False when there is no picture.
  bool READMAINIMAGESTREAM(TStream* stream, bool& isJpeg);

  TImage* Image = nullptr;
  int32_t SlideIndex = 0;
  // The window and its "Only Main Image" check box (-1: none).
  TMultibuttonWindow* Window = nullptr;
  int32_t MainImageCheckBox = -1;
  TTesShowLocator* Show = nullptr;
  // The platform's print job, freed with the callback.
  TRef<TRefObject> Job;

 private:
  bool OnlyMainImage();
};

// Appends the image's full-size level as a BMP file to stream; nothing when it cannot be had.
void GETIMAGESTREAM(TImage* image, TStream* stream);
// The lower-cased extension is ".jpg", ".jpeg", ".jpe" or ".jfif".
bool ISJPG(const std::u16string& fileName);
// Writes bytes to fileName through a temporary file in the same folder renamed into place, so a
// failure leaves any earlier file as it was; false with reason set on failure.
bool SAVEFILEREPLACING(const std::u16string& fileName, const uint8_t* bytes, size_t count,
                       std::u16string& reason);

}  // namespace sp
