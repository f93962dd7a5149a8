#include "tests/support/HostileMedia.h"

#include "tests/support/AtomPatch.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

namespace testsupport {

namespace {

// Bits first to last into bytes, most significant bit first (H.264).
class MsbBits {
 public:
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) PutBit((value >> i) & 1);
  }
  // Exp-Golomb, unsigned and signed.
  void Ue(uint32_t value) {
    const uint64_t coded = uint64_t{value} + 1;
    int length = 0;
    while ((coded >> (length + 1)) != 0) ++length;
    Put(0, length);
    for (int i = length; i >= 0; --i) PutBit(static_cast<int>((coded >> i) & 1));
  }
  void Se(int32_t value) { Ue(value <= 0 ? static_cast<uint32_t>(-2 * int64_t{value}) : 2 * value - 1); }
  // rbsp_trailing_bits: a one, then zeros to the byte's end.
  Bytes Finish() {
    PutBit(1);
    while (used_ != 0) PutBit(0);
    return bytes_;
  }

 private:
  void PutBit(int bit) {
    if (used_ == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
    used_ = (used_ + 1) % 8;
  }
  Bytes bytes_;
  int used_ = 0;
};

// Least significant bit first (WebP lossless, GIF's LZW).
class LsbBits {
 public:
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1 << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  const Bytes& Result() const { return bytes_; }

 private:
  Bytes bytes_;
  int used_ = 0;
};

// Reads bits most significant first, as MsbBits writes them.
class MsbReader {
 public:
  explicit MsbReader(const Bytes& bytes) : bytes_(bytes) {}
  uint32_t Get(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 1) | Bit();
    return value;
  }
  uint32_t Ue() {
    int zeros = 0;
    while (Bit() == 0 && zeros < 32) ++zeros;
    return ((uint32_t{1} << zeros) - 1) + Get(zeros);
  }
  bool AtEnd() const { return position_ >= bytes_.size() * 8; }

 private:
  uint32_t Bit() {
    if (AtEnd()) return 0;
    const uint32_t bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
    ++position_;
    return bit;
  }
  const Bytes& bytes_;
  size_t position_ = 0;
};

void PutLe16(Bytes& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLe32(Bytes& bytes, uint32_t value) {
  PutLe16(bytes, value & 0xFFFF);
  PutLe16(bytes, value >> 16);
}

void PutBe32(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void Append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

// Raw deflate data of count zeros, ending with a sync flush (more blocks may
// follow) or as the last block.
Bytes DeflateZeros(uint64_t count, bool last) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  const Bytes zeros(static_cast<size_t>(count), 0);
  // Zeros shrink a thousandfold; the bound only keeps the room finite.
  const size_t room = static_cast<size_t>(std::min<uint64_t>(count, uint64_t{1} << 26)) / 64 + 4096;
  Bytes out(room);
  stream.next_in = const_cast<Bytef*>(zeros.data());
  stream.avail_in = static_cast<uInt>(zeros.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(stream.total_out), out.end());
  deflateEnd(&stream);
  return out;
}

// H.264's emulation prevention: no 00 00 0x (x <= 3) in a NAL unit.
Bytes Escaped(const Bytes& header, const Bytes& payload) {
  Bytes nal = header;
  int zeros = 0;
  for (uint8_t byte : payload) {
    if (zeros >= 2 && byte <= 3) {
      nal.push_back(3);
      zeros = 0;
    }
    nal.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return nal;
}

Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes chunk;
  PutBe32(chunk, static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  Append(chunk, data);
  const uLong crc =
      crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(), static_cast<uInt>(data.size()));
  PutBe32(chunk, static_cast<uint32_t>(crc));
  return chunk;
}

Bytes FullBox(const char* type, std::initializer_list<uint32_t> fields) {
  AtomBuilder box(type);
  box.U32(0);  // version and flags
  for (uint32_t field : fields) box.U32(field);
  return box.Build();
}

}  // namespace

Bytes DeclareManySamples(const Bytes& mp4, uint32_t samples) {
  return PatchAtoms(mp4, InTracks("vide", [&](const std::string& path, const Bytes& atom) {
                      if (path == "trak/mdia/minf/stbl/stsz") return FullBox("stsz", {1, samples});
                      if (path == "trak/mdia/minf/stbl/stts") return FullBox("stts", {1, samples, 1});
                      if (path == "trak/mdia/minf/stbl/stsc") return FullBox("stsc", {1, 1, samples, 1});
                      if (path == "trak/mdia/minf/stbl/stss") return Bytes();
                      return atom;
                    }));
}

Bytes ZlibOfZeros(uint64_t count) {
  // A block made from zeros refers only to zeros, so one block repeated
  // stands for any multiple of its length.
  constexpr uint64_t kBlockBytes = uint64_t{16} << 20;
  Bytes out = {0x78, 0xDA};
  const Bytes block = count > kBlockBytes ? DeflateZeros(kBlockBytes, false) : Bytes();
  uint64_t left = count;
  for (; left > kBlockBytes; left -= kBlockBytes) Append(out, block);
  Append(out, DeflateZeros(left, true));
  // Adler-32 of zeros: the first sum stays 1, the second counts the bytes.
  PutBe32(out, static_cast<uint32_t>(((count % 65521) << 16) | 1));
  return out;
}

Bytes MakeFreePixelsWebp(uint32_t width, uint32_t height) {
  LsbBits bits;
  bits.Put(0x2F, 8);  // signature
  bits.Put(width - 1, 14);
  bits.Put(height - 1, 14);
  bits.Put(0, 1);                         // no alpha
  bits.Put(0, 3);                         // version
  bits.Put(0, 1);                         // no transform
  bits.Put(0, 1);                         // no colour cache
  bits.Put(0, 1);                         // one prefix code group for the whole picture
  for (int code = 0; code < 5; ++code) {  // green, red, blue, alpha, distance
    bits.Put(1, 1);                       // simple code
    bits.Put(0, 1);                       // of one symbol
    bits.Put(0, 1);                       // given in one bit
    bits.Put(0, 1);                       // symbol 0: a code of no bits
  }
  Bytes data = bits.Result();
  if (data.size() % 2 != 0) data.push_back(0);
  Bytes file = {'R', 'I', 'F', 'F'};
  PutLe32(file, static_cast<uint32_t>(12 + data.size()));
  file.insert(file.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  PutLe32(file, static_cast<uint32_t>(bits.Result().size()));
  Append(file, data);
  return file;
}

Bytes MakeInterlacedDeepPng(uint32_t width, uint32_t height) {
  constexpr uint64_t kBytesPerPixel = 6;
  // Adam7's passes: first column and row, then the steps between them.
  constexpr std::array<std::array<uint32_t, 4>, 7> kPasses = {
      {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
  uint64_t rawBytes = 0;
  for (const auto& pass : kPasses) {
    const uint64_t columns = width > pass[0] ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
    const uint64_t rows = height > pass[1] ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
    if (columns > 0) rawBytes += rows * (1 + columns * kBytesPerPixel);  // a filter byte per row
  }
  Bytes header;
  PutBe32(header, width);
  PutBe32(header, height);
  header.insert(header.end(), {16, 2, 0, 0, 1});  // 16 bits, RGB, deflate, filters, Adam7
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Append(file, PngChunk("IHDR", header));
  Append(file, PngChunk("IDAT", ZlibOfZeros(rawBytes)));
  Append(file, PngChunk("IEND", {}));
  return file;
}

Bytes MakeDeepTiff(uint32_t width, uint32_t height) {
  const Bytes strip = ZlibOfZeros(uint64_t{width} * height * 6);
  struct Entry {
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG
    uint32_t count;
    uint32_t value;
  };
  constexpr uint32_t kEntries = 10;
  constexpr uint32_t kIfdOffset = 8;
  constexpr uint32_t kBitsOffset = kIfdOffset + 2 + kEntries * 12 + 4;
  constexpr uint32_t kStripOffset = kBitsOffset + 6;
  const Entry entries[kEntries] = {
      {256, 4, 1, width},
      {257, 4, 1, height},
      {258, 3, 3, kBitsOffset},  // 16, 16, 16
      {259, 3, 1, 8},            // deflate
      {262, 3, 1, 2},            // RGB
      {273, 4, 1, kStripOffset},
      {277, 3, 1, 3},
      {278, 4, 1, height},
      {279, 4, 1, static_cast<uint32_t>(strip.size())},
      {284, 3, 1, 1},  // samples interleaved
  };
  Bytes file = {'I', 'I', 42, 0};
  PutLe32(file, kIfdOffset);
  PutLe16(file, kEntries);
  for (const Entry& entry : entries) {
    PutLe16(file, entry.tag);
    PutLe16(file, entry.type);
    PutLe32(file, entry.count);
    if (entry.type == 3 && entry.count == 1) {
      PutLe16(file, entry.value);
      PutLe16(file, 0);
    } else {
      PutLe32(file, entry.value);
    }
  }
  PutLe32(file, 0);  // no further directory
  for (int i = 0; i < 3; ++i) PutLe16(file, 16);
  Append(file, strip);
  return file;
}

Bytes MakeLargeScreenGif(uint32_t width, uint32_t height) {
  Bytes file = {'G', 'I', 'F', '8', '9', 'a'};
  PutLe16(file, width);
  PutLe16(file, height);
  file.insert(file.end(), {0x80, 0, 0});  // a global table of 2 colours
  file.insert(file.end(), {0, 0, 0, 255, 255, 255});
  file.push_back(0x2C);  // one image, at 0,0, 1x1
  PutLe16(file, 0);
  PutLe16(file, 0);
  PutLe16(file, 1);
  PutLe16(file, 1);
  file.push_back(0);
  LsbBits codes;  // 3-bit codes: clear, colour 0, end
  codes.Put(4, 3);
  codes.Put(0, 3);
  codes.Put(5, 3);
  file.push_back(2);  // minimum code size
  file.push_back(static_cast<uint8_t>(codes.Result().size()));
  Append(file, codes.Result());
  file.insert(file.end(), {0, 0x3B});
  return file;
}

Bytes MakeRleBmp(uint32_t width, uint32_t height) {
  constexpr uint32_t kPaletteBytes = 256 * 4;
  constexpr uint32_t kDataOffset = 14 + 40 + kPaletteBytes;
  const Bytes data = {0, 1};  // end of bitmap
  Bytes file = {'B', 'M'};
  PutLe32(file, kDataOffset + static_cast<uint32_t>(data.size()));
  PutLe32(file, 0);
  PutLe32(file, kDataOffset);
  PutLe32(file, 40);
  PutLe32(file, width);
  PutLe32(file, height);
  PutLe16(file, 1);  // planes
  PutLe16(file, 8);  // bits per pixel
  PutLe32(file, 1);  // RLE8
  PutLe32(file, static_cast<uint32_t>(data.size()));
  PutLe32(file, 2835);
  PutLe32(file, 2835);
  PutLe32(file, 256);
  PutLe32(file, 0);
  file.resize(file.size() + kPaletteBytes, 0);
  Append(file, data);
  return file;
}

H264Picture MakeFlatH264Picture(uint32_t widthInMacroblocks, uint32_t heightInMacroblocks) {
  MsbBits sps;
  sps.Put(66, 8);  // baseline
  sps.Put(0, 8);
  sps.Put(51, 8);  // level 5.1
  sps.Ue(0);       // seq_parameter_set_id
  sps.Ue(0);       // log2_max_frame_num_minus4
  sps.Ue(2);       // pic_order_cnt_type
  sps.Ue(1);       // max_num_ref_frames
  sps.Put(0, 1);   // gaps_in_frame_num_value_allowed_flag
  sps.Ue(widthInMacroblocks - 1);
  sps.Ue(heightInMacroblocks - 1);
  sps.Put(1, 1);  // frame_mbs_only_flag
  sps.Put(1, 1);  // direct_8x8_inference_flag
  sps.Put(0, 1);  // frame_cropping_flag
  sps.Put(0, 1);  // vui_parameters_present_flag

  MsbBits pps;
  pps.Ue(0);      // pic_parameter_set_id
  pps.Ue(0);      // seq_parameter_set_id
  pps.Put(0, 1);  // CAVLC
  pps.Put(0, 1);  // bottom_field_pic_order_in_frame_present_flag
  pps.Ue(0);      // num_slice_groups_minus1
  pps.Ue(0);      // num_ref_idx_l0_default_active_minus1
  pps.Ue(0);      // num_ref_idx_l1_default_active_minus1
  pps.Put(0, 1);  // weighted_pred_flag
  pps.Put(0, 2);  // weighted_bipred_idc
  pps.Se(0);      // pic_init_qp_minus26
  pps.Se(0);      // pic_init_qs_minus26
  pps.Se(0);      // chroma_qp_index_offset
  pps.Put(0, 1);  // deblocking_filter_control_present_flag
  pps.Put(0, 1);  // constrained_intra_pred_flag
  pps.Put(0, 1);  // redundant_pic_cnt_present_flag

  MsbBits slice;
  slice.Ue(0);      // first_mb_in_slice
  slice.Ue(7);      // I, all slices of the picture
  slice.Ue(0);      // pic_parameter_set_id
  slice.Put(0, 4);  // frame_num
  slice.Ue(0);      // idr_pic_id
  slice.Put(0, 1);  // no_output_of_prior_pics_flag
  slice.Put(0, 1);  // long_term_reference_flag
  slice.Se(0);      // slice_qp_delta
  // I_16x16, DC prediction, no coded blocks: mb_type 3, chroma DC
  // prediction, no qp change, a luma DC block of no coefficients.
  const uint64_t macroblocks = uint64_t{widthInMacroblocks} * heightInMacroblocks;
  for (uint64_t i = 0; i < macroblocks; ++i) slice.Put(0x27, 8);
  return {Escaped({0x67}, sps.Finish()), Escaped({0x68}, pps.Finish()), Escaped({0x65}, slice.Finish())};
}

namespace {

// The payload of a NAL unit without its emulation prevention bytes.
Bytes Unescaped(const Bytes& nal, size_t from) {
  Bytes payload;
  int zeros = 0;
  for (size_t i = from; i < nal.size(); ++i) {
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    payload.push_back(nal[i]);
    zeros = nal[i] == 0 ? zeros + 1 : 0;
  }
  return payload;
}

// The SPS payload with the two size fields replaced; the profile, tier and
// level of one layer take 96 bits.
Bytes ResizedHevcSps(const Bytes& payload, uint32_t width, uint32_t height) {
  MsbReader in(payload);
  MsbBits out;
  out.Put(in.Get(8), 8);                                // vps id, max_sub_layers_minus1 (0), nesting
  for (int i = 0; i < 3; ++i) out.Put(in.Get(32), 32);  // profile_tier_level
  out.Ue(in.Ue());                                      // sps id
  const uint32_t chroma = in.Ue();
  out.Ue(chroma);
  if (chroma == 3) out.Put(in.Get(1), 1);
  (void)in.Ue();
  (void)in.Ue();
  out.Ue(width);
  out.Ue(height);
  // The rest, bit by bit, up to and without the trailing bits.
  Bytes rest;
  while (!in.AtEnd()) rest.push_back(static_cast<uint8_t>(in.Get(1)));
  while (!rest.empty() && rest.back() == 0) rest.pop_back();
  if (!rest.empty()) rest.pop_back();  // the stop bit
  for (uint8_t bit : rest) out.Put(bit, 1);
  return out.Finish();
}

}  // namespace

Bytes WithHevcPictureSize(const Bytes& hevc, uint32_t width, uint32_t height) {
  // NAL units between start codes (00 00 01, a zero before it kept as is).
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= hevc.size(); ++i)
    if (hevc[i] == 0 && hevc[i + 1] == 0 && hevc[i + 2] == 1) starts.push_back(i + 3);
  Bytes out;
  size_t copied = 0;
  for (size_t n = 0; n < starts.size(); ++n) {
    const size_t begin = starts[n];
    size_t end = n + 1 < starts.size() ? starts[n + 1] - 3 : hevc.size();
    while (end > begin && hevc[end - 1] == 0) --end;            // a zero byte of the next start code
    if (begin + 2 > end || (hevc[begin] >> 1) != 33) continue;  // not an SPS
    out.insert(out.end(), hevc.begin() + copied, hevc.begin() + begin);
    const Bytes header(hevc.begin() + begin, hevc.begin() + begin + 2);
    const Bytes sps(hevc.begin() + begin, hevc.begin() + end);
    Append(out, Escaped(header, ResizedHevcSps(Unescaped(sps, 2), width, height)));
    copied = end;
  }
  out.insert(out.end(), hevc.begin() + copied, hevc.end());
  return out;
}

Bytes AnnexB(const H264Picture& picture) {
  const Bytes startCode = {0, 0, 0, 1};
  Bytes stream;
  for (const Bytes* nal : {&picture.sps, &picture.pps, &picture.slice}) {
    Append(stream, startCode);
    Append(stream, *nal);
  }
  return stream;
}

Bytes MakeAvcSampleDescriptions(const H264Picture& picture, uint16_t width, uint16_t height) {
  AtomBuilder avcC("avcC");
  avcC.U8(1).U8(picture.sps[1]).U8(picture.sps[2]).U8(picture.sps[3]);
  avcC.U8(0xFF);  // 4-byte lengths
  avcC.U8(0xE1).U16(static_cast<uint16_t>(picture.sps.size())).Append(picture.sps);
  avcC.U8(1).U16(static_cast<uint16_t>(picture.pps.size())).Append(picture.pps);
  AtomBuilder avc1("avc1");
  avc1.Zeros(6).U16(1).Zeros(16).U16(width).U16(height);
  avc1.U32(0x00480000).U32(0x00480000).U32(0).U16(1).Zeros(32).U16(0x18).U16(0xFFFF);
  avc1.Append(avcC.Build());
  AtomBuilder stsd("stsd");
  stsd.U32(0).U32(1).Append(avc1.Build());
  return stsd.Build();
}

}  // namespace testsupport
