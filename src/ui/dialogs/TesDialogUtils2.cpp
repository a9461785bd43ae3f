/*
 * Asks the user for files, passwords and consent, and prints or saves one slide. The dialogs are
 * reached through replaceable hooks that are tested before use, so a hook that is not installed
 * turns the action into a refusal, a log line or nothing. For a slide, TESPRINTDIALOG opens a
 * window whose buttons call TPrintDialogCallback; its check box chooses between the image handed
 * in and the picture that the show's settings name for the slide. Saving turns that choice into
 * bytes, settles the file name, and only then touches the disk.
 */
#include "ui/dialogs/TesDialogUtils2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/files/FileNameText.h"
#include "base/files/WPFILEUTILS.h"
#include "base/ini/mvIni.h"
#include "base/log/wpLog.h"
#include "base/streams/mvStream.h"
#include "base/text/mvUTF8.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "presentation/show/mvTesLoader2.h"
#include "render/egl/MACOPENGLEVENTS.h"
#include "ui/dialogs/BmpImageWriter.h"
#include "ui/controls/mvDrawSurface.h"
#include "ui/dialogs/mvFrameDialogs.h"
#include "ui/dialogs/mvPrintDialogs.h"

namespace sp {
namespace {

constexpr std::u16string_view kMain = u"main";
// In lower case because it is searched for in a path that went through AsciiLower.
constexpr std::u16string_view kViewerBundleTail = u"/contents/resources/viewer.app";

// Changes only A to Z and keeps the length, so a position found in the result is valid in the
// original string too.
std::u16string AsciiLower(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
  }
  return s;
}

// The folder of path with its trailing '/', searching back from the second-last character so
// that a trailing '/' of path itself is skipped; empty when there is none.
std::u16string FolderOf(const std::u16string& path) {
  if (path.size() < 2) return {};
  // For "/a/b/" the search starts at 'b' and finds the '/' before it, which gives "/a/".
  const size_t slash = path.find_last_of(u'/', path.size() - 2);
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string FileNamePart(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string ReadMainString(TIniFile* ini, std::u16string_view key, std::u16string_view def) {
  return ini ? ini->READSTRING(kMain, key, def) : std::u16string(def);
}

TIniFile* CurrentProjectText() {
  TTesShowLocator* show = mvTesLoader2::CURRENTSHOW.load();
  return show ? show->Ini : nullptr;
}

// Slides count from 0 in the code and from 1 in names and settings; widening before the addition
// keeps the largest index from overflowing.
std::u16string SlideNumberText(int32_t slideIndex) {
  return UTF8TOWIDESTRING(std::to_string(static_cast<int64_t>(slideIndex) + 1));
}

std::u16string ErrnoText(int error) { return UTF8TOWIDESTRING(std::strerror(error)); }

// A write may take only part of the bytes, so the loop goes on from where it stopped, and one
// interrupted by a signal is retried. error is set only when the result is False.
bool WriteAll(int fd, const uint8_t* bytes, size_t count, int& error) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

void TESERRORMESSAGE(TMvForm* /*form*/, const std::u16string& text) {
  // The file names in a message may hold bytes that are no text.
  const std::u16string shown = FILENAMEFORDISPLAY(text);
  if (mvShellDialogs::SHOWMESSAGE) {
    mvShellDialogs::SHOWMESSAGE(std::u16string(), shown);
  } else {
    LOG()->STR(u"TesErrorMessage: no message box: " + shown);
  }
}

// On True, path becomes its own file name in the folder that holds the player bundle. If the hook
// gives "/Apps/Show.app/Contents/Resources/Viewer.app", the cut leaves "/Apps/Show.app/", its
// folder is "/Apps/", and the name is added to that. Without a match only the bare name remains.
// On False path is unchanged, because the hook works on a copy.
bool ISTRANSLOCATED(std::u16string& path) {
  const std::u16string name = FileNamePart(path);
  std::u16string bundle = path;
  if (!mvShellDialogs::ISTRANSLOCATED || !mvShellDialogs::ISTRANSLOCATED(bundle)) return false;
  const size_t match = AsciiLower(bundle).find(kViewerBundleTail);
  // Up to and including the '/' that starts the match; nothing when the player bundle has
  // another name.
  bundle = match == std::u16string::npos ? std::u16string() : bundle.substr(0, match + 1);
  path = FolderOf(bundle) + name;
  return true;
}

bool TESOPENDIALOG(std::u16string& fileName) {
  if (!ALLOCOPENDIALOG) return false;
  TRef<TFrameFormOpenDialog> dialog(ALLOCOPENDIALOG(nullptr, nullptr));
  if (!dialog || !dialog->EXECUTE()) return false;
  fileName = dialog->FileName;
  return true;
}

// True means refused: no settings, no way to ask and a cancelled prompt all count as a wrong
// password. Only a show that does not ask for one, or an exact, case-sensitive match, gives False.
bool TESPASSWORDWRONG(TIniFile* ini) {
  if (!ini) return true;
  if (!ini->READBOOL(kMain, u"opt_usepass", false)) return false;
  if (!mvShellDialogs::QUERYPASSWORD) return true;
  const std::u16string caption =
      ini->READSTRING(kMain, u"opt_lng_password_caption", u"Password required");
  const std::u16string label =
      ini->READSTRING(kMain, u"opt_lng_password_label", u"Enter password:");
  std::u16string typed;
  if (!mvShellDialogs::QUERYPASSWORD(caption, label, typed)) return true;
  return typed != ini->READSTRING(kMain, u"opt_pass", DEFAULTSHOWPASSWORD);
}

bool TESPROTECTION(TMvForm* /*form*/, TTesShowLocator* locator) {
  return locator && !TESPASSWORDWRONG(locator->Ini);
}

void TESPRINTDIALOG(TMvForm* /*form*/, TImage* image, int32_t slideIndex) {
  SENDAPPRELEASESCREENREQUEST(true);
  TIniFile* ini = CurrentProjectText();
  // Without a current show there is no Save button, and the captions fall back to their English
  // defaults.
  const bool canSave = ini && ini->READBOOL(kMain, u"CanRestore", false);
  if (mvShellDialogs::ALLOCMULTIBUTTONDIALOG) {
    TRef<TMultibuttonWindow> window(mvShellDialogs::ALLOCMULTIBUTTONDIALOG());
    TRef<TPrintDialogCallback> callback(new TPrintDialogCallback(image, slideIndex));
    if (window) {
      // The buttons hold a plain pointer; the callback object lives until after EXECUTE returns,
      // so it is valid for each click.
      TPrintDialogCallback* target = callback.get();
      callback->Window = window.get();
      window->SETCAPTION(ReadMainString(ini, u"opt_lng_print_caption", u"Print"));
      window->ADDBUTTON(ReadMainString(ini, u"opt_lng_print_button5", u"Print"),
                        [target] { target->ONPRINTCLICK(); });
      if (canSave) {
        window->ADDBUTTON(ReadMainString(ini, u"opt_lng_print_button6", u"Save"),
                          [target] { target->ONSAVECLICK(); });
      }
      callback->MainImageCheckBox =
          window->ADDCHECKBOX(ReadMainString(ini, u"opt_lng_print_button7", u"Only Main Image"));
      window->EXECUTE();
      // The callback only borrows the window; once this is cleared, OnlyMainImage answers False
      // instead of asking a closed window.
      callback->Window = nullptr;
    }
  }
  std::fputs("sending screen restore!\n", stdout);
  std::fflush(stdout);
  SENDAPPRESTORESCREENREQUEST();
}

// The show is picked once here, so printing and saving from one dialog read the same show even if
// another becomes current. Job stays empty without a printer session, and ONPRINTCLICK then stops
// before its dialog.
TPrintDialogCallback::TPrintDialogCallback(TImage* image, int32_t slideIndex)
    : Image(image), SlideIndex(slideIndex), Show(mvTesLoader2::CURRENTSHOW.load()) {
  if (mvPrintDialogs::ALLOCPRINTERSESSION) Job.Reset(mvPrintDialogs::ALLOCPRINTERSESSION());
}

bool TPrintDialogCallback::OnlyMainImage() {
  return Window && MainImageCheckBox >= 0 && Window->GETCHECKED(MainImageCheckBox);
}

void TPrintDialogCallback::ONPRINTCLICK() {
  // Keeps a picture fetched here alive until the drawing at the end; image itself only points at
  // this one or at the caller's.
  TRef<TImage> ownImage;
  TImage* image = Image;
  if (OnlyMainImage()) {
    const std::u16string name = MAINIMAGENAME();
    // The accessor answers a placeholder for a missing picture, which must not be printed.
    TRef<TStream> probe(name.empty() || !Show || !Show->Accessor
                            ? nullptr
                            : Show->Accessor->GETSTREAM(name));
    if (!probe) {
      LOG()->STR(u"TPrintDialogCallback: the slide has no picture to print");
      return;
    }
    probe.Reset();
    ownImage.Reset(Show->Accessor->GETIMAGE(name));
    image = ownImage.get();
  }
  if (!image) return;
  if (!Job || !mvPrintDialogs::PRINTERDIALOG || mvPrintDialogs::PRINTERDIALOG(Job.get()) != 1) {
    return;
  }
  TRect area;
  TRef<TDrawSurface> surface(
      mvPrintDialogs::ALLOCPRINTERSURFACE ? mvPrintDialogs::ALLOCPRINTERSURFACE(Job.get(), area)
                                          : nullptr);
  const int32_t width = image->Params.Width;
  const int32_t height = image->Params.Height;
  // The size test also keeps the scale below from dividing by zero.
  if (!surface || area.IsEmpty() || width <= 0 || height <= 0) return;
  // The whole picture on the page: a tall picture is as high as the area, not cut off at its foot.
  const float scale = std::min(float(area.Width()) / float(width),
                               float(area.Height()) / float(height));
  // The picture starts at the area's top left corner and is not centred. A 1200 x 800 picture on a
  // 600 x 800 area has the ratios 0.5 and 1; the smaller one is used, so it prints as 600 x 400.
  TBasis basis;
  basis.Origin = {float(area.Left), float(area.Top)};
  basis.X = {scale, 0};
  basis.Y = {0, scale};
  surface->DRAWTRANSFORMEDIMAGE(image, basis, {0, 0, width, height}, 1);
}

void TPrintDialogCallback::ONSAVECLICK() {
  // The bytes come first, so that the panel can offer the name with its final extension and
  // nothing is created when there is nothing to save.
  TRef<TMemoryStream> stream(new TMemoryStream);
  bool isJpeg = false;
  if (OnlyMainImage()) {
    READMAINIMAGESTREAM(stream.get(), isJpeg);
  } else {
    GETIMAGESTREAM(Image, stream.get());
  }
  // The size decides, not the reader's result: both ways of filling the stream report failure by
  // leaving it empty.
  if (stream->GETSIZE() <= 0) {
    LOG()->STR(u"TPrintDialogCallback: nothing to save");
    return;
  }
  if (!ALLOCSAVEDIALOG) return;
  // The extension follows the bytes: a main picture that is not a JPEG was re-encoded, so it is
  // saved as a BMP whatever its own name says.
  const std::u16string ext = isJpeg ? u".jpg" : u".bmp";
  TRef<TFrameFormSaveDialog> dialog(ALLOCSAVEDIALOG(nullptr, nullptr));
  if (!dialog) return;
  dialog->FileName = u"Slide " + SlideNumberText(SlideIndex) + ext;
  if (!dialog->EXECUTE() || dialog->FileName.empty()) return;
  const std::u16string confirmed = dialog->FileName;
  const std::u16string target = CHANGEFILEEXT(confirmed, ext);
  // The panel only confirmed replacing the name it showed; another existing file needs its own
  // consent.
  if (target != confirmed && FILEEXISTS(target)) {
    const std::u16string question =
        u"\"" + EXTRACTFILENAME(target) + u"\" already exists. Do you want to replace it?";
    // With no way to ask, the existing file is kept and nothing is saved.
    if (!mvShellDialogs::ASKQUESTION || !mvShellDialogs::ASKQUESTION(u"Save", question)) return;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(stream->GETSIZE()));
  // Filling the stream can leave its position at the end, where a read would find nothing.
  stream->SETPOSITION(0);
  stream->READ(bytes, static_cast<int32_t>(bytes.size()));
  std::u16string reason;
  if (!SAVEFILEREPLACING(target, bytes.data(), bytes.size(), reason)) {
    TESERRORMESSAGE(nullptr, u"The slide could not be saved to \"" + target + u"\": " + reason);
  }
}

// Slide index 0 reads the key "picture" of the section "slide1"; empty when there is no show or no
// such entry.
std::u16string TPrintDialogCallback::MAINIMAGENAME() {
  if (!Show || !Show->Ini) return {};
  return Show->Ini->READSTRING(u"slide" + SlideNumberText(SlideIndex), u"picture", u"");
}

// A JPEG is copied byte for byte, so it loses no quality; other formats are decoded and written as
// BMP.
bool TPrintDialogCallback::READMAINIMAGESTREAM(TStream* stream, bool& isJpeg) {
  isJpeg = false;
  const std::u16string name = MAINIMAGENAME();
  if (name.empty() || !Show || !Show->Accessor) return false;
  TRef<TStream> source(Show->Accessor->GETSTREAM(name));
  if (!source) return false;
  try {
    if (ISJPG(name)) {
      source->SETPOSITION(0);
      stream->COPY(source.get(), source->GETSIZE());
      stream->SETPOSITION(0);
      isJpeg = true;
    } else {
      TRef<TImage> image(LOADIMAGE(source.get(), name));
      if (!image) return false;
      GETIMAGESTREAM(image.get(), stream);
    }
  } catch (const std::exception& error) {
    LOG()->STR(u"TPrintDialogCallback: cannot read " + name + u": " +
               UTF8TOWIDESTRING(error.what()));
    // A copy that failed half-way may have left bytes behind; emptying the stream keeps
    // ONSAVECLICK from saving them.
    stream->SETSIZE(0);
    isJpeg = false;
    return false;
  }
  return stream->GETSIZE() > 0;
}

void GETIMAGESTREAM(TImage* image, TStream* stream) {
  if (!image || !image->Store || !stream) return;
  try {
    // PF_BGRA8 gives the 4-byte pixels without which ENCODEBMP returns nothing.
    const std::vector<uint8_t> bytes = ENCODEBMP(image->Store->GETBITMAP(0, PF_BGRA8, nullptr));
    if (bytes.empty() || bytes.size() >= static_cast<size_t>(TMemoryStream::SIZELIMIT)) return;
    stream->WRITE(bytes, static_cast<int32_t>(bytes.size()));
  } catch (const std::exception& error) {
    LOG()->STR(u"GetImageStream: " + UTF8TOWIDESTRING(error.what()));
  }
}

// Goes by the name alone, ignoring case; the content is not looked at.
bool ISJPG(const std::u16string& fileName) {
  const std::u16string ext = AsciiLower(EXTRACTFILEEXT(fileName));
  return ext == u".jpg" || ext == u".jpeg" || ext == u".jpe" || ext == u".jfif";
}

// Writes a temporary file beside the target and renames it over the target as the last step, so a
// failure before that leaves an existing file as it was. Being in the same folder keeps both names
// on one file system, which rename needs. reason is set only on False.
bool SAVEFILEREPLACING(const std::u16string& fileName, const uint8_t* bytes, size_t count,
                       std::u16string& reason) {
  const std::string target = WIDESTRINGTOUTF8(fileName);
  std::string temporary = target + ".XXXXXX";
  // mkstemp replaces the X's in the string itself, so temporary holds the real name from here on.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    reason = ErrnoText(errno);
    return false;
  }
  int error = 0;
  bool ok = WriteAll(fd, bytes, count, error);
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  if (ok && ::fsync(fd) != 0) ok = false, error = errno;
  // The descriptor is closed even after an earlier failure, but the first error is the one
  // reported.
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  // mkstemp makes the file for its owner only; a saved picture gets the usual permissions.
  if (ok) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary.c_str(), 0666 & ~mask);
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) ok = false, error = errno;
  // The cause is already held in error, so the clean-up cannot overwrite it through errno.
  if (!ok) {
    ::unlink(temporary.c_str());
    reason = ErrnoText(error);
  }
  return ok;
}

}  // namespace sp
