/*
 * Turns interleaved float samples into a complete Ogg Vorbis stream held in a string. Encode sends
 * the three header packets first, then feeds the samples in pieces; after each piece Drain moves
 * what the encoder has finished into pages, and Append copies their bytes to Out. An encoder
 * object serves one Encode call, since that call ends the stream and moves Out away.
 */
#include "OggVorbisWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace sp::demo {
namespace {

// The encoder's state, released in the reverse order of its making.
class TVorbisEncoder {
 public:
  TVorbisEncoder(const TSound& sound, float quality, int serial) {
    vorbis_info_init(&Info);
    if (vorbis_encode_init_vbr(&Info, sound.Channels, sound.Rate, quality) != 0) {
      // A constructor that throws gets no destructor call, so Info is cleared here; the other
      // states are not yet made.
      vorbis_info_clear(&Info);
      throw std::runtime_error("libvorbis refused the encoding settings");
    }
    vorbis_comment_init(&Comment);
    vorbis_comment_add_tag(&Comment, "TITLE", "Dawn chords");
    vorbis_analysis_init(&Dsp, &Info);
    vorbis_block_init(&Dsp, &Block);
    ogg_stream_init(&Stream, serial);
  }
  ~TVorbisEncoder() {
    ogg_stream_clear(&Stream);
    vorbis_block_clear(&Block);
    vorbis_dsp_clear(&Dsp);
    vorbis_comment_clear(&Comment);
    vorbis_info_clear(&Info);
  }
  // The libvorbis states point to one another and own heap memory, so a copy would release the
  // same memory twice.
  TVorbisEncoder(const TVorbisEncoder&) = delete;
  TVorbisEncoder& operator=(const TVorbisEncoder&) = delete;

  std::string Encode(const TSound& sound) {
    ogg_packet identification, comment, codebooks;
    vorbis_analysis_headerout(&Dsp, &Comment, &identification, &comment, &codebooks);
    ogg_stream_packetin(&Stream, &identification);
    ogg_stream_packetin(&Stream, &comment);
    ogg_stream_packetin(&Stream, &codebooks);
    // The headers end a page of their own, as players expect.
    ogg_page page;
    while (ogg_stream_flush(&Stream, &page) != 0) Append(page);

    constexpr int64_t kPiece = 4096;
    const int64_t frames = sound.Frames();
    for (int64_t done = 0; done < frames;) {
      // The last piece is shorter: 661500 frames make 161 full pieces and one of 2044.
      const int64_t n = std::min(kPiece, frames - done);
      float** buffer = vorbis_analysis_buffer(&Dsp, static_cast<int>(n));
      // libvorbis wants one array per channel: in stereo, frame 5 takes sample 10 for buffer[0]
      // and sample 11 for buffer[1].
      for (int64_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < sound.Channels; ++c)
          buffer[c][i] = sound.Samples[static_cast<size_t>((done + i) * sound.Channels + c)];
      vorbis_analysis_wrote(&Dsp, static_cast<int>(n));
      done += n;
      Drain();
    }
    // Zero frames tell libvorbis that the input is over; the Drain after it collects the blocks
    // still held back.
    vorbis_analysis_wrote(&Dsp, 0);
    Drain();
    return std::move(Out);
  }

 private:
  void Append(const ogg_page& page) {
    Out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    Out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
  }
  // Every block the analysis has ready, packed into full pages; the last packet carries the
  // end-of-stream mark, which lets the last, partial page out.
  void Drain() {
    while (vorbis_analysis_blockout(&Dsp, &Block) == 1) {
      vorbis_analysis(&Block, nullptr);
      vorbis_bitrate_addblock(&Block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&Dsp, &packet) == 1) {
        ogg_stream_packetin(&Stream, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&Stream, &page) != 0) Append(page);
      }
    }
  }

  vorbis_info Info;
  vorbis_comment Comment;
  vorbis_dsp_state Dsp;
  vorbis_block Block;
  ogg_stream_state Stream;
  std::string Out;
};

}  // namespace

std::string EncodeOggVorbis(const TSound& sound, float quality, int serial) {
  TVorbisEncoder encoder(sound, quality, serial);
  return encoder.Encode(sound);
}

}  // namespace sp::demo
