// The print button through the scripted print dialog to a PDF file written by GTK's "Print to
// File" printer, read back with poppler's tools.
#include "app/dialogs/macPrintDialogs.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "GifWriter.h"
#include "PdfPages.h"
#include "ShellShowFixture.h"
#include "imaging/images/mvImage.h"
#include "platform/cairo/macBitmap.h"
#include "platform/printing/macFramePrinter.h"
#include "platform/printing/macPrinter.h"
#include "ui/dialogs/TesDialogUtils2.h"
#include "ui/dialogs/mvPrintDialogs.h"
#include "ui/dialogs/mvShellDialogs.h"
// Last: Xlib's macros (None among them) would clash with the names of the headers above.
#include "ModalWindowDriver.h"

namespace sp {
namespace {

const bool kX11 = (setenv("GDK_BACKEND", "x11", 0), true);

using test::ProjectTextBuilder;

// Printers only from GTK's file back end; the printed files stay out of the user's recent files.
void FilePrinterOnly() {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  macPrinter::USEFILEBACKENDONLY();
  g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
// The quadrants of every test picture: top left, top right, bottom left, bottom right.
constexpr uint32_t kQuadrants[4] = {kRed, kGreen, kBlue, 0x000000};

TRef<TImage> QuadrantSnapshot(int32_t w, int32_t h) {
  TMacBitmap* bitmap = ALLOCMACBITMAP(w, h);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y));
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = kQuadrants[(y >= h / 2) * 2 + (x >= w / 2)];
      row[x] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255};
    }
  }
  return TRef<TImage>(ALLOCMACIMAGEWRAPPER(bitmap, true, u"snapshot"));
}

std::string QuadrantGif(int32_t w, int32_t h) {
  test::TGifSpec gif;
  gif.Width = w;
  gif.Height = h;
  for (uint32_t c : kQuadrants)
    gif.GlobalPalette.push_back({uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
  test::TGifFrameSpec frame;
  frame.Width = w;
  frame.Height = h;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      frame.Indices.push_back(uint8_t((y >= h / 2) * 2 + (x >= w / 2)));
  gif.Frames = {frame};
  return test::WriteGif(gif);
}

enum class TPicture { Snapshot, Main, NotNamed, Missing };

struct PrintCase {
  const char* Name;
  TPicture Picture;
  int32_t Width, Height;  // the picture's pixels
  bool Accept;
  double Margin;  // on every side, in points
  // Expected: a document, and the picture's size on the page in points.
  bool Printed;
  double PrintedWidth, PrintedHeight;
  const char* StatusLine;  // the start of the print dialog's line; empty when it is not shown
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.Name; }

// A4: 595.28 × 841.89 points.
constexpr double kPaperW = 595.28, kPaperH = 841.89;

class PrintToFile : public test::ShellShowTest, public testing::WithParamInterface<PrintCase> {
 protected:
  void SetUp() override {
    FilePrinterOnly();
    // The page setup of each case goes onto the job before its dialog runs.
    OldDialog = static_cast<const mvPrintDialogs::TPrinterDialogProc&>(mvPrintDialogs::PRINTERDIALOG);
    mvPrintDialogs::PRINTERDIALOG = [this](TRefObject* job) -> uint8_t {
      if (auto* session = dynamic_cast<TPrinterSession*>(job)) session->SETPAGESETUP(PageSetup);
      return OldDialog(job);
    };
    PageSetup = gtk_page_setup_new();
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(PageSetup, a4);
    gtk_paper_size_free(a4);
  }
  void TearDown() override {
    mvPrintDialogs::PRINTERDIALOG = OldDialog;
    g_object_unref(PageSetup);
    ShellShowTest::TearDown();
  }
  void SetMargins(double m) {
    gtk_page_setup_set_left_margin(PageSetup, m, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(PageSetup, m, GTK_UNIT_POINTS);
    gtk_page_setup_set_top_margin(PageSetup, m, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(PageSetup, m, GTK_UNIT_POINTS);
  }

  mvPrintDialogs::TPrinterDialogProc OldDialog;
  GtkPageSetup* PageSetup = nullptr;
};

TEST_P(PrintToFile, OnePageWithThePictureAtThePrintableAreasCorner) {
  const PrintCase& c = GetParam();
  SetMargins(c.Margin);
  const std::string pdf = Folder.Path() + "/out.pdf";
  ProjectTextBuilder project;
  project.Section("Main");
  if (c.Picture == TPicture::Main) {
    Folder.Put("pic.gif", QuadrantGif(c.Width, c.Height));
    project.Section("Slide1").Key("picture", Folder.Path() + "/pic.gif");
  } else if (c.Picture == TPicture::Missing) {
    project.Section("Slide1").Key("picture", Folder.Path() + "/missing.gif");
  }
  OpenShow(project);
  TRef<TImage> snapshot = QuadrantSnapshot(c.Picture == TPicture::Snapshot ? c.Width : 8,
                                           c.Picture == TPicture::Snapshot ? c.Height : 8);
  TDialogAnswer window;
  window.Clicks = {0};
  if (c.Picture != TPicture::Snapshot) window.Ticks = {1};
  Dialogs.ANSWER(window);
  TDialogAnswer print;
  print.Accept = c.Accept;
  if (c.Accept) print.Files = {UTF8TOWIDESTRING(pdf)};
  Dialogs.ANSWER(print);

  test::CaptureStdout capture;
  TESPRINTDIALOG(nullptr, snapshot.get(), 0);
  const std::string out = capture.Finish();

  const bool dialogShown = *c.StatusLine != 0;
  ASSERT_EQ(Dialogs.Records.size(), dialogShown ? 2u : 1u) << c.Name;
  if (dialogShown) {
    EXPECT_EQ(Dialogs.Records[1].Kind, "print");
    EXPECT_EQ(out.rfind(c.StatusLine, 0), 0u) << out;
  } else {
    EXPECT_EQ(out, "sending screen restore!\n");
  }
  EXPECT_NE(out.find("sending screen restore!\n"), std::string::npos);
  EXPECT_EQ(std::filesystem::exists(pdf), c.Printed) << c.Name;
  if (!c.Printed) return;

  const test::TPdfInfo info = test::ReadPdfInfo(pdf);
  EXPECT_EQ(info.Pages, 1) << info.Text;
  EXPECT_NEAR(info.Width, kPaperW, 0.01) << info.Text;
  EXPECT_NEAR(info.Height, kPaperH, 0.01) << info.Text;
  // One embedded picture of the printed image's own pixel size.
  const std::vector<test::TPdfImageSize> images = test::ReadPdfImageSizes(pdf);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Width, c.Width);
  EXPECT_EQ(images[0].Height, c.Height);

  const test::TPdfPageImage page(pdf, Folder.Path() + "/page");
  ASSERT_TRUE(page.Ok());
  // The paper's size in whole points, rounded either way.
  ASSERT_NEAR(page.Width(), kPaperW, 1);
  ASSERT_NEAR(page.Height(), kPaperH, 1);
  const double left = c.Margin, top = c.Margin, w = c.PrintedWidth, h = c.PrintedHeight;
  // Each quadrant's centre, and the paper just outside the picture.
  EXPECT_EQ(page.At(left + w / 4, top + h / 4), kQuadrants[0]) << c.Name;
  EXPECT_EQ(page.At(left + 3 * w / 4, top + h / 4), kQuadrants[1]) << c.Name;
  EXPECT_EQ(page.At(left + w / 4, top + 3 * h / 4), kQuadrants[2]) << c.Name;
  EXPECT_EQ(page.At(left + 3 * w / 4, top + 3 * h / 4), kQuadrants[3]) << c.Name;
  EXPECT_EQ(page.At(left + 2, top + h - 3), kQuadrants[2]) << c.Name;
  EXPECT_EQ(page.At(left - 3, top + 3), kWhite) << c.Name;
  EXPECT_EQ(page.At(left + 3, top - 3), kWhite) << c.Name;
  if (left + w + 3 < 595) {
    EXPECT_EQ(page.At(left + w + 3, top + 3), kWhite) << c.Name;
  }
  if (top + h + 3 < 842) {
    EXPECT_EQ(page.At(left + 3, top + h + 3), kWhite) << c.Name;
  }
}

constexpr double kM = 36;
constexpr double kAreaW = kPaperW - 2 * kM, kAreaH = kPaperH - 2 * kM;

INSTANTIATE_TEST_SUITE_P(
    , PrintToFile,
    testing::Values(
        PrintCase{"snapshot", TPicture::Snapshot, 40, 20, true, kM, true, kAreaW, kAreaW / 2,
                  "print session = "},
        PrintCase{"main picture", TPicture::Main, 30, 10, true, kM, true, kAreaW, kAreaW / 3,
                  "print session = "},
        // Taller than the page at the area's width: as high as the area, whole.
        PrintCase{"tall picture", TPicture::Main, 20, 60, true, kM, true, kAreaH / 3, kAreaH,
                  "print session = "},
        PrintCase{"no picture named", TPicture::NotNamed, 0, 0, true, kM, false, 0, 0, ""},
        PrintCase{"picture missing", TPicture::Missing, 0, 0, true, kM, false, 0, 0, ""},
        PrintCase{"cancelled", TPicture::Snapshot, 40, 20, false, kM, false, 0, 0,
                  "PMSessionPrintDialog = 0\n"},
        // Margins that meet leave no printable area: no document.
        PrintCase{"no printable area", TPicture::Snapshot, 40, 20, true, 430, false, 0, 0,
                  "print session = "}),
    [](const testing::TestParamInfo<PrintCase>& info) {
      std::string name = info.param.Name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// The print window GTK shows, before the scripted dialogs take its place.
struct GtkPrintWindow {
  const mvShellDialogs::TAllocMultibuttonProc Maker =
      static_cast<const mvShellDialogs::TAllocMultibuttonProc&>(
          mvShellDialogs::ALLOCMULTIBUTTONDIALOG);
};

// The real print window, ticked and clicked through the X server as a user does; the print
// dialog after it stays scripted (it prints to a PDF file).
class RealPrintWindow : public GtkPrintWindow,
                        public test::ShellShowTest,
                        public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FilePrinterOnly();
    mvShellDialogs::ALLOCMULTIBUTTONDIALOG = Maker;
  }
};

// The first widget inside the window that matches.
GtkWidget* FindWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  if (match(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next)
    found = FindWidget(GTK_WIDGET(child->data), match);
  g_list_free(children);
  return found;
}

// Clicks the middle of a widget of the window.
void ClickOn(GtkWindow* window, GtkWidget* widget) {
  ASSERT_NE(widget, nullptr);
  int x = 0, y = 0, left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
  gtk_widget_translate_coordinates(widget, GTK_WIDGET(window), 0, 0, &left, &top);
  test::ClickAt(x + left + gtk_widget_get_allocated_width(widget) / 2,
                y + top + gtk_widget_get_allocated_height(widget) / 2);
}

TEST_P(RealPrintWindow, OnlyMainImageTickedByTheUserPrintsTheSlidesOwnPicture) {
  const bool tick = GetParam();
  const std::string pdf = Folder.Path() + "/out.pdf";
  Folder.Put("pic.gif", QuadrantGif(30, 10));
  ProjectTextBuilder project;
  project.Section("Main");
  project.Section("Slide1").Key("picture", Folder.Path() + "/pic.gif");
  OpenShow(project);
  TRef<TImage> snapshot = QuadrantSnapshot(8, 8);
  TDialogAnswer print;
  print.Files = {UTF8TOWIDESTRING(pdf)};
  Dialogs.ANSWER(print);

  test::WhenShown user(
      tick ? "print-window-ticked" : "print-window",
      [](GtkWindow* w) { return g_strcmp0(gtk_window_get_title(w), "Print") == 0; },
      [tick](GtkWindow* window) {
        GtkWidget* box = FindWidget(GTK_WIDGET(window), [](GtkWidget* w) {
          return GTK_IS_CHECK_BUTTON(w) &&
                 g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), "Only Main Image") == 0;
        });
        GtkWidget* button = FindWidget(GTK_WIDGET(window), [](GtkWidget* w) {
          return GTK_IS_BUTTON(w) && !GTK_IS_TOGGLE_BUTTON(w) &&
                 g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), "Print") == 0;
        });
        if (tick) ClickOn(window, box);
        ClickOn(window, button);
        // The print runs inside the click; the window is closed once it has.
        g_timeout_add(
            500,
            [](gpointer) -> gboolean {
              test::Key(XK_Escape);
              return G_SOURCE_REMOVE;
            },
            nullptr);
      });
  test::CaptureStdout capture;
  TESPRINTDIALOG(nullptr, snapshot.get(), 0);
  capture.Finish();
  EXPECT_TRUE(user.Acted);
  EXPECT_FALSE(user.TimedOut);
  ASSERT_EQ(Dialogs.Records.size(), 1u) << "the print dialog alone is scripted";
  EXPECT_EQ(Dialogs.Records[0].Kind, "print");
  // The slide's own 30 x 10 picture when ticked, the 8 x 8 snapshot otherwise.
  const std::vector<test::TPdfImageSize> images = test::ReadPdfImageSizes(pdf);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Width, tick ? 30 : 8);
  EXPECT_EQ(images[0].Height, tick ? 10 : 8);
}

INSTANTIATE_TEST_SUITE_P(, RealPrintWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Ticked" : "Unticked");
                         });

TEST(PrinterSession, TwoPagesThroughEndPageAndBeginPage) {
  FilePrinterOnly();
  test::TempFolder folder;
  const std::string pdf = folder.Path() + "/two.pdf";
  TScriptedDialogs dialogs;
  TDialogAnswer print;
  print.Files = {UTF8TOWIDESTRING(pdf)};
  dialogs.ANSWER(print);
  TRef<TPrinterSession> session(new TPrinterSession);
  EXPECT_EQ(session->GETPRINTER(), nullptr);  // making a session asks no printer
  test::CaptureStdout capture;
  ASSERT_EQ(session->PRINTERDIALOG(), 1);
  EXPECT_EQ(capture.Finish().rfind("print session = ", 0), 0u);
  EXPECT_EQ(session->BEGINPAGE(), nullptr);  // no document yet
  cairo_t* first = session->BEGINPRINT();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(session->BEGINPAGE(), nullptr);  // the first page is still open
  cairo_rectangle(first, 0, 0, 10, 10);
  cairo_fill(first);
  session->ENDPAGE();
  cairo_t* second = session->BEGINPAGE();
  ASSERT_NE(second, nullptr);
  cairo_rectangle(second, 0, 0, 10, 10);
  cairo_fill(second);
  session->ENDPRINT();
  EXPECT_TRUE(session->GETSENT());
  EXPECT_FALSE(session->GETPRINTING());
  session->ENDPRINT();  // ends only what BEGINPRINT began
  EXPECT_EQ(test::ReadPdfInfo(pdf).Pages, 2);
}

}  // namespace
}  // namespace sp
