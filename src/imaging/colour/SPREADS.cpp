/*
 * Holds the preset curves as readable point lists and serves them as encoded byte records.
 * SPREADRECORD encodes all of them on its first call and hands out references into that one set,
 * so a preset goes through the same stream reader as a stored curve.
 */
#include "imaging/colour/SPREADS.h"

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace sp {

namespace {

struct TPreset {
  std::string_view Name;
  std::initializer_list<std::pair<uint16_t, uint16_t>> Points;
};

// The order must match the index constants in SPREADS.h, since a record is found by position
// alone. X rises within each list, and the first and last pairs become the curve's end points.
const TPreset kPresets[SPREADCOUNT] = {
    {"Linear", {{0, 0}, {255, 255}}},
    {"Cone", {{0, 0}, {128, 255}, {255, 0}}},
    {"Cone - Inverted", {{0, 255}, {128, 0}, {255, 255}}},
    {"Cove - Deep", {{1, 63}, {148, 110}, {192, 255}}},
    {"Cove - Shallow", {{0, 127}, {83, 174}, {128, 255}}},
    {"Gaussian", {{0, 0}, {63, 11}, {113, 63}, {146, 194}, {191, 241}, {255, 255}}},
    {"Half Round", {{0, 0}, {27, 84}, {81, 178}, {173, 236}, {255, 255}}},
    {"Ring", {{0, 0}, {86, 255}, {172, 0}, {255, 255}}},
    {"Ring - Double", {{0, 0}, {48, 255}, {105, 0}, {158, 253}, {214, 1}, {255, 255}}},
    {"Tooth", {{0, 0}, {64, 127}, {128, 1}, {193, 127}, {255, 0}}},
};

void PutWordBE(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Cone takes 22 bytes: 4 for the length, 4 for the name, 2 for the point count and 3 × 4 for the
// points.
std::vector<uint8_t> EncodeRecord(const TPreset& preset) {
  std::vector<uint8_t> out;
  const auto len = static_cast<uint32_t>(preset.Name.size());
  // Low byte first, unlike the curve fields after the name: a length of 4 is stored as 4, 0, 0, 0.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(len >> shift));
  out.insert(out.end(), preset.Name.begin(), preset.Name.end());
  PutWordBE(out, static_cast<uint16_t>(preset.Points.size()));
  for (const auto& [x, y] : preset.Points) {
    PutWordBE(out, x);
    PutWordBE(out, y);
  }
  return out;
}

}  // namespace

const std::vector<uint8_t>& SPREADRECORD(int32_t index) {
  static const auto records = [] {
    std::array<std::vector<uint8_t>, SPREADCOUNT> r;
    for (int32_t i = 0; i < SPREADCOUNT; ++i) r[static_cast<size_t>(i)] = EncodeRecord(kPresets[i]);
    return r;
  }();
  // The index is not checked here; the caller has to keep it in range, as SETSPREADINDEX does.
  return records[static_cast<size_t>(index)];
}

}  // namespace sp
