// Writes show containers for tests, fuzz seeds and benchmarks: stored files (kept as they are,
// deflated, or through the key stream), the raw-deflate directory, either trailer, the
// container after other bytes or after a sparse hole, the protection section, and any field
// damaged on request. Header-only.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sp::test {

inline constexpr const char* kContainerKey = "7C1E94B03DA25F6E81B7C40D2E9A5F13";

// Raw deflate (no header, no checksum) of the bytes.
inline std::string RawDeflate(const std::string& data, int level = 6) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The key stream: byte p combined with key character p mod 32.
inline std::string KeyStream(std::string data, uint64_t firstOffset = 0) {
  const size_t keyLength = std::strlen(kContainerKey);
  for (size_t p = 0; p < data.size(); ++p)
    data[p] = static_cast<char>(data[p] ^ kContainerKey[(firstOffset + p) % keyLength]);
  return data;
}

// A stored name as its directory section is called.
inline std::string StoredSectionName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20) {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += c == '[' ? '<' : c == ']' ? '>' : static_cast<char>(c);
    }
  }
  return out;
}

inline void PutInt64(std::string& bytes, size_t at, int64_t value) {
  for (int i = 0; i < 8; ++i)
    bytes[at + i] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
}

struct StoredFile {
  std::string Name;
  std::string Data;
  // 0 stored, 1 deflate, 2 key stream; any other value is written as it is and stored plainly.
  int Method = 0;
  // The text written for a key instead of the right one; Omit drops the key.
  std::optional<std::string> Ps, Sz, Pm;
  bool OmitPs = false, OmitSz = false, OmitPm = false;
  // Stored instead of the packed data when set (damaged deflate data, for example).
  std::optional<std::string> Packed;
};

// Where Build put things, in positions of the whole file.
struct ContainerLayout {
  std::vector<int64_t> Positions;
  int64_t DirectoryStart = 0;
  int64_t DirectoryEnd = 0;
  int64_t FileSize = 0;
};

class ContainerWriter {
 public:
  // The marker for StrucPos: the real directory offset, as 64-bit or as 32-bit signed decimal.
  static constexpr const char* kAuto =
      "\x01"
      "auto";
  static constexpr const char* kAuto32 =
      "\x01"
      "auto32";

  ContainerWriter& Add(std::string name, std::string data, int method = 0) {
    StoredFile file;
    file.Name = std::move(name);
    file.Data = std::move(data);
    file.Method = method;
    Files.push_back(std::move(file));
    return *this;
  }
  StoredFile& File(size_t i) { return Files.at(i); }

  std::vector<StoredFile> Files;
  // Other data before the container.
  std::string Prefix;
  // The trailer with the container's length after the magic.
  bool Appended = false;
  // Subtracted from every position written (stored positions and the automatic "strucpos"):
  // the container as written before it was moved by that many bytes.
  int64_t PositionShift = 0;
  bool WriteProtection = true;
  std::string StrucPos = kAuto;
  std::optional<std::string> AllowModify;
  std::string TesVersion = "7.1.0.42";
  // Further directory lines, written as they are.
  std::string ExtraDirectory;
  // Stored instead of the deflated directory.
  std::optional<std::string> RawDirectory;
  // Trailer values written instead of the right ones.
  std::optional<int64_t> DirectoryOffset;
  std::optional<int64_t> Length;

  mutable ContainerLayout Layout;

  // The file's bytes from startOffset on (a sparse hole of that size comes before them).
  std::string Build(int64_t startOffset = 0) const {
    Layout = {};
    std::string out = Prefix;
    const int64_t containerStart = startOffset + static_cast<int64_t>(Prefix.size());
    std::string directory = "\xEF\xBB\xBF";
    for (const StoredFile& f : Files) {
      const std::string packed = f.Packed        ? *f.Packed
                                 : f.Method == 1 ? RawDeflate(f.Data)
                                 : f.Method == 2 ? KeyStream(f.Data)
                                                 : f.Data;
      const int64_t position = startOffset + static_cast<int64_t>(out.size());
      Layout.Positions.push_back(position);
      out += packed;
      directory += "[" + StoredSectionName(f.Name) + "]\r\n";
      if (!f.OmitPs)
        directory += "_ps=" + f.Ps.value_or(std::to_string(position - PositionShift)) + "\r\n";
      if (!f.OmitSz) directory += "_sz=" + f.Sz.value_or(std::to_string(packed.size())) + "\r\n";
      if (!f.OmitPm) directory += "_pm=" + f.Pm.value_or(std::to_string(f.Method)) + "\r\n";
    }
    const int64_t directoryStart = startOffset + static_cast<int64_t>(out.size());
    if (WriteProtection) {
      const int64_t written = directoryStart - PositionShift;
      std::string strucpos = StrucPos;
      if (strucpos == kAuto) strucpos = std::to_string(written);
      if (strucpos == kAuto32) strucpos = std::to_string(static_cast<int32_t>(written));
      directory += "[$protection$]\r\nstrucpos=" + strucpos + "\r\n";
      if (AllowModify) directory += "allowmodify=" + *AllowModify + "\r\n";
      directory += "tesversion=" + TesVersion + "\r\n";
    }
    directory += ExtraDirectory;
    out += RawDirectory ? *RawDirectory : RawDeflate(directory);
    Layout.DirectoryStart = directoryStart;
    Layout.DirectoryEnd = startOffset + static_cast<int64_t>(out.size());
    const int64_t base = Appended ? containerStart : 0;
    std::string trailer(Appended ? 20 : 12, '\0');
    PutInt64(trailer, 0, DirectoryOffset.value_or(directoryStart - base));
    std::memcpy(trailer.data() + 8, ".dne", 4);
    out += trailer;
    if (Appended) {
      const int64_t end = startOffset + static_cast<int64_t>(out.size()) - 8;
      PutInt64(out, out.size() - 8, Length.value_or(end - containerStart));
    }
    Layout.FileSize = startOffset + static_cast<int64_t>(out.size());
    return out;
  }

  // Writes the container into a file, after a sparse hole of hole bytes.
  void WriteFile(const std::string& path, int64_t hole = 0) const {
    const std::string bytes = Build(hole);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(hole + static_cast<int64_t>(done)));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != bytes.size()) throw std::runtime_error("cannot write " + path);
  }
};

}  // namespace sp::test
