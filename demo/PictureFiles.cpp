/*
 * Compresses raw pixels into JPEG and PNG files held in strings. The JPEG path drives libjpeg into
 * a memory buffer and turns its error callback, through a long jump, into a C++ exception. The PNG
 * path filters the rows, packs them with zlib and wraps the result in checksummed chunks. Both
 * read the rows as stored one after another without padding.
 */
#include "PictureFiles.h"

// libjpeg's header uses FILE without including its header.
#include <cstdio>

#include <jpeglib.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace sp::demo {
namespace {

// libjpeg reports errors through a callback that must not return: jump back to the encoder.
struct TJpegError {
  // Must stay the first member: OnJpegError casts libjpeg's pointer to it back to the whole
  // TJpegError.
  jpeg_error_mgr Manager;
  std::jmp_buf Back;
};

void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Back, 1);
}

// Most significant byte first, as PNG stores integers: 1280 becomes 00 00 05 00.
void PutBigEndian32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers the type and the data.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBigEndian32(out, static_cast<uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace

std::string EncodeJpeg(const TPicture& picture, int quality) {
  if (picture.Channels != 3) throw std::runtime_error("a JPEG is written from RGB pixels");
  // Everything the error path needs lives on the heap: locals changed after setjmp would be
  // indeterminate once libjpeg jumps back.
  struct TJob {
    jpeg_compress_struct Info{};
    TJpegError Error{};
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
  };
  const std::unique_ptr<TJob> job = std::make_unique<TJob>();
  jpeg_compress_struct& info = job->Info;
  info.err = jpeg_std_error(&job->Error.Manager);
  job->Error.Manager.error_exit = OnJpegError;
  // Set before jpeg_create_compress, because that call can already report an error. The job starts
  // zeroed, so the clean-up works even then: nothing to destroy yet, and free accepts a null
  // pointer.
  if (setjmp(job->Error.Back)) {
    jpeg_destroy_compress(&job->Info);
    std::free(job->Buffer);
    throw std::runtime_error("libjpeg could not compress the picture");
  }
  jpeg_create_compress(&info);
  // libjpeg allocates the buffer itself and grows it as needed; Buffer and Size are final after
  // jpeg_finish_compress, and the caller frees the memory.
  jpeg_mem_dest(&info, &job->Buffer, &job->Size);
  info.image_width = static_cast<JDIMENSION>(picture.Width);
  info.image_height = static_cast<JDIMENSION>(picture.Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
  // jpeg_set_quality follows.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(picture.Width) * 3;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.Pixels.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(job->Buffer), job->Size);
  std::free(job->Buffer);
  return out;
}

std::string EncodePng(const TPicture& picture) {
  if (picture.Channels != 3 && picture.Channels != 4)
    throw std::runtime_error("a PNG is written from RGB or RGBA pixels");
  const size_t stride = static_cast<size_t>(picture.Width) * picture.Channels;
  // Filter "Up": each byte minus the one above it; gradients and flat areas shrink to zeros.
  std::string filtered;
  filtered.reserve((stride + 1) * picture.Height);
  for (int32_t y = 0; y < picture.Height; ++y) {
    const uint8_t* row = picture.Pixels.data() + y * stride;
    const uint8_t* above = y > 0 ? row - stride : nullptr;
    filtered += static_cast<char>(2);
    // The difference wraps modulo 256: 10 below 12 is stored as 254, and the reader's addition
    // wraps back to 10. The first row has nothing above it and is stored unchanged.
    for (size_t i = 0; i < stride; ++i)
      filtered += static_cast<char>(above ? static_cast<uint8_t>(row[i] - above[i]) : row[i]);
  }
  // packedSize goes in as the room available and comes back as the bytes used, hence the resize.
  uLongf packedSize = compressBound(filtered.size());
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(filtered.data()), filtered.size(), 9) != Z_OK)
    throw std::runtime_error("zlib could not pack the picture");
  packed.resize(packedSize);

  std::string header;
  PutBigEndian32(header, static_cast<uint32_t>(picture.Width));
  PutBigEndian32(header, static_cast<uint32_t>(picture.Height));
  header += static_cast<char>(8);                               // bits a channel
  header += static_cast<char>(picture.Channels == 4 ? 6 : 2);  // truecolour, with alpha or not
  header.append(3, '\0');                                       // deflate, adaptive, no interlace
  std::string out("\x89PNG\r\n\x1a\n", 8);
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace sp::demo
