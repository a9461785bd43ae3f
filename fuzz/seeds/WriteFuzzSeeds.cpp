// Writes the seed corpora of the image-loader fuzz targets with the fixture writers. Built on
// request and run by hand: cmake --build --preset default --target write_fuzz_seeds, then
//   build/default/fuzz/seeds/write_fuzz_seeds fuzz/corpus

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BmpWriter.h"
#include "ContainerWriter.h"
#include "GfxWriter.h"
#include "GifWriter.h"
#include "ProjectTextBuilder.h"

namespace sp {
namespace {

using namespace test;

// Besides filling its own corpus, this map supplies pictures to the GFX, container and whole-show
// seeds, which look them up by file name; renaming a key here would make their operator[] lookups
// yield empty strings.
std::map<std::string, std::string> BmpSeeds() {
  TBmpFixture pal8(5, 3, 8);
  pal8.Palette = {{1, 2, 3, 0}, {200, 100, 50, 0}, {9, 9, 9, 0}};
  pal8.Pixels = PackBmpRows(8, {{0, 1, 2, 1, 0}, {2, 2, 1, 1, 0}, {0, 0, 0, 1, 2}});
  // The negative height means top-down rows, here joined with 4-bit run-length coding. Run(3,
  // 0x12) alternates the two nibbles as 1, 2, 1; three literal pixels make six of seven, and the
  // line ends one short.
  TBmpFixture rle4(7, -2, 4, 2);
  rle4.Palette = pal8.Palette;
  rle4.Pixels = TRleWriter(true).Run(3, 0x12).Absolute({2, 1, 0}).EndOfLine().Delta(1, 0)
                    .Run(4, 0x21).EndOfBitmap().Bytes;
  TBmpFixture rle8(6, 3, 8, 1);
  rle8.Palette = pal8.Palette;
  // The first row stops after five of six pixels. Delta(2, 1) then skips two columns and a whole
  // row, so the middle row gets no pixels and the last run covers columns 2 to 4 of the third.
  rle8.Pixels = TRleWriter(false).Run(2, 1).Absolute({2, 0, 1}).EndOfLine().Delta(2, 1)
                    .Run(3, 2).EndOfBitmap().Bytes;
  // Three 16-bit pixels take 6 bytes, so each row needs 2 bytes of padding to reach the 4-byte
  // boundary of the BMP format.
  TBmpFixture bits565(3, 2, 16, 3);
  bits565.Masks = {0xF800, 0x7E0, 0x1F};
  bits565.Pixels = PackBmpRows(16, {{0xF800, 0x7E0, 0x1F}, {0, 0xFFFF, 0x1234}});
  TBmpFixture argb(2, 2, 32);
  // The top bytes 0x80, 0x00 and 0xFF cover partial, zero and full alpha, including a coloured
  // pixel whose alpha is zero.
  argb.Pixels = PackBmpRows(32, {{0x80FF0000, 0x0000FF00}, {0xFF0000FF, 0}});
  TBmpFixture mono(9, 2, 1);
  mono.Palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  // Nine pixels at one bit each spill a single bit into a second byte.
  mono.Pixels = PackBmpRows(1, {{1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 0}});
  return {{"pal8.bmp", WriteBmp(pal8)},   {"rle4.bmp", WriteBmp(rle4)},
          {"rle8.bmp", WriteBmp(rle8)},   {"bits565.bmp", WriteBmp(bits565)},
          {"argb32.bmp", WriteBmp(argb)}, {"mono.bmp", WriteBmp(mono)}};
}

std::map<std::string, std::string> GifSeeds() {
  const std::vector<TFColorA> palette = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}};
  TGifSpec still;
  still.Width = 4, still.Height = 4, still.GlobalPalette = palette;
  TGifFrameSpec f;
  f.Width = 4, f.Height = 4, f.Interlaced = true;
  for (int i = 0; i < 16; ++i) f.Indices.push_back(uint8_t(i % 3));
  still.Frames = {f};
  // The copy keeps the interlaced 4x4 frame as the first of the animation; the frames added below
  // differ in size, palette and disposal.
  TGifSpec anim = still;
  anim.LoopCount = 0, anim.Comment = "seed";
  TGifFrameSpec g;
  // Five columns from Left 1 reach column 5 of a screen whose last column is 3. The ten indices
  // must equal Width times Height.
  g.Left = 1, g.Top = 1, g.Width = 5, g.Height = 2, g.Indices = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
  // Index 3 lies beyond the three palette colours and appears only as the transparent one.
  // Disposal 2 restores the background, and a delay of 7 is 70 ms.
  g.Transparent = true, g.TransparentIndex = 3, g.Disposal = 2, g.Delay = 7;
  g.LocalPalette = palette;
  anim.Frames.push_back(g);
  // push_back copied the frame, so g can be altered and added again: disposal 3 restores the
  // previous picture, and columns 0 to 4 still pass the edge by one.
  g.Disposal = 3, g.Left = 0;
  anim.Frames.push_back(g);
  std::string atlas = WriteGif(anim);
  std::string atlasOdd = atlas + '\x01';  // an odd last byte picks the atlas loader
  TGifSpec old = still;
  old.Version = "87a";
  return {{"still.gif", WriteGif(still)}, {"anim.gif", atlasOdd}, {"old.gif", WriteGif(old)}};
}

std::map<std::string, std::string> GfxSeeds() {
  auto bmp = BmpSeeds();
  // The fields repeat the size of the packed bitmap, 2x2 for argb32.bmp and 6x3 for rle8.bmp. The
  // last seed has a payload that is no deflate stream.
  return {{"argb.mvgfx", WriteGfx(GfxFields(2, 2), RawDeflateText(bmp["argb32.bmp"]))},
          {"rle8.mvgfx", WriteGfx(GfxFields(6, 3, {{"Extra", "x"}}), RawDeflateText(bmp["rle8.bmp"]))},
          {"green.mvgfx", WriteGfx(GfxFields(3, 1), "not deflate")}};
}

// Show containers: both trailers, every pack method, a moved container, odd stored names and a
// project text with a file map and rotations.
std::map<std::string, std::string> ContainerSeeds() {
  // The map entries for x.gif and y.gif point at each other, so following them repeatedly would
  // never end. The rotation entry names IMG\A.BMP in capitals while the container stores
  // img\a.bmp, which only a case-insensitive lookup matches.
  const std::string project = ProjectTextBuilder()
                                  .Section("Main")
                                  .Key("TesVersion", "7.1")
                                  .Key("ColorManagement", "*")
                                  .Section("FileMap")
                                  .Line(";\"My Photo.bmp\"=\"img\\a.bmp\"")
                                  .Line(";x.gif=y.gif")
                                  .Line(";y.gif=x.gif")
                                  .Section("RotationState")
                                  .Line(";\"IMG\\A.BMP\"=6")
                                  .Text();
  auto bmp = BmpSeeds();
  auto gif = GifSeeds();
  std::map<std::string, std::string> seeds;
  ContainerWriter plain;
  plain.Add("Project.tes", project, 1).Add("img\\a.bmp", bmp["pal8.bmp"]);
  plain.Add("x.gif", gif["still.gif"], 2).Add("sound.ogg", "OggS not really", 7);
  seeds["plain.show"] = plain.Build();
  ContainerWriter appended = plain;
  appended.Appended = true;
  appended.Prefix = "#!/bin/sh\n";
  // The shift is derived from the prefix, 10 bytes here, so changing the prefix text keeps the two
  // in step.
  appended.PositionShift = int64_t(appended.Prefix.size());
  appended.AllowModify = "1";
  seeds["appended.show"] = appended.Build();
  ContainerWriter names;
  // Brackets and a tab in stored names are characters that a reader of bracketed, line-based text
  // could mistake for structure.
  names.Add("Project.tes", "[Main]\r\n").Add("a[1].mvgfx", GfxSeeds()["argb.mvgfx"], 1);
  names.Add("tab\there.bmp", bmp["rle4.bmp"], 2);
  names.StrucPos = ContainerWriter::kAuto32;
  seeds["names.show"] = names.Build();
  // Damaging a copy leaves the valid container as the base. One entry gets a negative size;
  // another is marked as method 1 with bytes 0xFF 0xFF, whose first deflate block has the reserved
  // type 3.
  ContainerWriter damaged = plain;
  damaged.File(1).Sz = "-1";
  damaged.File(2).Packed = "\xff\xff";
  damaged.File(2).Method = 1;
  seeds["damaged.show"] = damaged.Build();
  return seeds;
}

// Whole shows: two slides of a picture from the container, a box and a text, the second coming in
// with a dissolve; one stored plainly, one with the project text deflated and a GIF picture.
std::map<std::string, std::string> WholeShowSeeds() {
  // Appends one slide to the builder it is given and returns that builder. The slide number goes
  // into the section name and the GUIDs, giving p1, b1 and t1 for slide 1, so objects of the two
  // slides don't collide.
  auto slide = [](ProjectTextBuilder& b, int number, const std::string& picture,
                  const std::string& transition) -> ProjectTextBuilder& {
    b.Section("Slide" + std::to_string(number)).Key("bstyle", "1").Key("bcolor", "255");
    b.Object("TheEffect", "AnEffect").Key("ref", transition).Key("time", "300").End();
    // Each Object must be closed by its own End: key frames close inside their object, and the
    // last End closes Root. A missing one would nest the following objects a level too deep.
    return b.Object("Root", "Container")
        .Object("photo", "Image")
        .Key("GUID", "p" + std::to_string(number))
        .Key("ImageName", picture)
        .Object("kf", "KeyPoint").Key("Time", "0").Key("ScaleX", "50").End()
        .Object("kf", "KeyPoint").Key("Time", "900").Key("Opacity", "40").End()
        .End()
        .Object("box", "Box")
        .Key("GUID", "b" + std::to_string(number))
        .Key("Size", "160,120")
        .Key("Color1", "10,200,30")
        .Object("kf", "KeyPoint").Key("Time", "0").Key("Position", "20,-20").End()
        .End()
        .Object("words", "Text")
        .Key("GUID", "t" + std::to_string(number))
        .Key("Text", "Hi")
        .Object("kf", "KeyPoint").Key("Time", "0").End()
        .End()
        .End();
  };
  auto project = [&](const std::string& picture) {
    ProjectTextBuilder b;
    b.Section("Main").Key("TesVersion", "7.1").Key("opt_scr_width", "320")
        .Key("opt_scr_height", "240");
    // The slide count must match the number of slide calls below. The photo's second key frame at
    // 900 falls before the first sync position of 1000.
    b.Section("Times").Key("opt_slidescount", "2").Key("opt_synchpos1", "1000")
        .Key("opt_synchpos2", "2000");
    slide(b, 1, picture, "quick");
    slide(b, 2, picture, "dissolve");
    return b.Text();
  };
  std::map<std::string, std::string> seeds;
  ContainerWriter plain;
  // The name passed to project must equal the name of the stored picture, or the slides would
  // refer to a file the container lacks.
  plain.Add("Project.tes", project("pic.bmp")).Add("pic.bmp", BmpSeeds()["pal8.bmp"]);
  seeds["pictures.show"] = plain.Build();
  ContainerWriter packed;
  packed.Add("Project.tes", project("a.gif"), 1).Add("a.gif", GifSeeds()["still.gif"], 1);
  seeds["deflated.show"] = packed.Build();
  return seeds;
}

// Animations for the GIF frame source: past a key frame, with chains of disposals, frames reaching
// off the screen, zero delays and a counted loop. The last bytes choose the order of the jumps.
std::map<std::string, std::string> GifSourceSeeds() {
  const std::vector<TFColorA> palette = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255},
                                         {255, 255, 255, 255}};
  TGifSpec chain;
  chain.Width = 6, chain.Height = 5, chain.GlobalPalette = palette, chain.LoopCount = 0;
  for (int i = 0; i < 14; ++i) {
    TGifFrameSpec f;
    // The four moduli differ in phase, so some frames leave the 6x5 screen: frame 7 covers columns
    // 3 to 6, and frame 11 covers rows 2 to 5.
    f.Left = i % 4, f.Top = i % 3, f.Width = 2 + i % 5, f.Height = 1 + i % 4;
    // Starting the pattern at i makes neighbouring frames differ even where they overlap; the
    // indices stay within the four colours.
    for (int p = 0; p < f.Width * f.Height; ++p) f.Indices.push_back(uint8_t((p + i) % 4));
    // Disposal changes every two frames and transparency every frame, so each disposal from 0 to 3
    // occurs both with and without transparency.
    f.GraphicControl = true, f.Disposal = (i / 2) % 4, f.Transparent = i % 2 == 1;
    f.TransparentIndex = 3, f.Delay = uint16_t(i % 3 == 0 ? 0 : 5);
    chain.Frames.push_back(f);
  }
  TGifSpec counted = chain;
  counted.LoopCount = 2;
  counted.Frames.resize(4);
  // The extra bytes follow the finished GIF data; as numbers they are 5, 11, 2 and 13, all below
  // the 14 frames of the chain.
  return {{"chain.gif", WriteGif(chain) + "\x05\x0b\x02\x0d"}, {"counted.gif", WriteGif(counted)}};
}

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  using namespace sp;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const char* root = argv[1];
  // The list is built in full before the loop starts, so every seed exists in memory before the
  // first file is written. The first of each pair becomes the corpus subfolder.
  for (auto [dir, seeds] : {std::pair{"bmp_loader", BmpSeeds()}, std::pair{"gif_loader", GifSeeds()},
                             std::pair{"gif_source", GifSourceSeeds()},
                             std::pair{"gfx_loader", GfxSeeds()},
                             std::pair{"show_container", ContainerSeeds()},
                             std::pair{"whole_show", WholeShowSeeds()}}) {
    std::filesystem::path folder = std::filesystem::path(root) / dir;
    // An existing folder is accepted, so the program can be run again over the same corpus.
    std::filesystem::create_directories(folder);
    // Binary mode keeps newline bytes unchanged on Windows. The temporary stream closes at the end
    // of the statement; a seed of the same name is overwritten and other files in the folder
    // remain.
    for (const auto& [name, bytes] : seeds) std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  return 0;
}
