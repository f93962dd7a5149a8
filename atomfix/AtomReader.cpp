// MovieFile::Analyze and ReadAtoms: the file on disk into the atom tree.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "AtomLabel.h"
#include "File.h"
#include "FileStream.h"
#include "FourCC.h"
#include "MovieFile.h"
#include "ResultCodes.h"

namespace {

constexpr int32_t kHeaderBytes = 8;
// Real files nest a handful of levels; a limit keeps a crafted file from
// exhausting the stack.
constexpr int kMaxDepth = 64;
// The reader's sizes are signed 32-bit numbers.
constexpr uint64_t kMaxSourceBytes = 0x80000000u;
constexpr uint32_t kMediaData = MakeFourCC("mdat");

[[noreturn]] void ThrowMalformedInput() { throw kAtomfixMalformedInput; }

bool IsContainerType(uint32_t type) {
  static constexpr uint32_t kContainers[] = {
      MakeFourCC("moov"), MakeFourCC("trak"), MakeFourCC("udta"), MakeFourCC("mdia"), MakeFourCC("tref"),
      MakeFourCC("edts"), MakeFourCC("minf"), MakeFourCC("dinf"), MakeFourCC("stbl")};
  return std::find(std::begin(kContainers), std::end(kContainers), type) != std::end(kContainers);
}

// The letter test of the "C" locale, which the reader applies byte by byte.
bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsValidType(const uint8_t* bytes) {
  return std::all_of(bytes, bytes + 4, IsAsciiLetter);
}

// Reads one 4-byte header field. A file that ends inside the field counts as
// ended: the stream would deliver fewer bytes and we must not read beyond them.
HRESULT ReadHeaderField(ByteStream* stream, const uint8_t** bytes) {
  const uint64_t available = stream->Remaining();
  RETURN_IF_FAILED(stream->Read(4, bytes));
  return available < 4 ? HRESULT_FROM_WIN32(ERROR_HANDLE_EOF) : S_OK;
}

int32_t BigEndianSigned(const uint8_t* bytes) {
  uint32_t value = 0;
  ByteReader(bytes, 4).ReadU32(&value);
  return static_cast<int32_t>(value);
}

void PrintOutlineLine(int depth, uint32_t type, int32_t length) {
  WriteAtomLabel(std::cout, depth, type);
  std::cout << ": " << length << " bytes" << std::endl;
}

// A size of 0 would read the same atom forever, and a negative one would move
// the stream backwards: both are as impossible as a size beyond the range.
void CheckLength(int32_t length, int32_t range) {
  if (length > 0 && length <= range) return;
  std::printf("incorrect length: %d / %d\n", length, range);
  std::fflush(stdout);
  ThrowMalformedInput();
}

void CheckType(const uint8_t* bytes) {
  if (IsValidType(bytes)) return;
  std::printf("incorrect fourcc: %08x\n", AtomTypeNumber(FourCCFromBytes(bytes)));
  std::fflush(stdout);
  ThrowMalformedInput();
}

// The atom's bytes into its buffer. A leaf that runs past the end of the file
// keeps the bytes that are there; the rest of its declared size reads as zero.
HRESULT ReadLeafBytes(Atom* atom, ByteStream* stream, int32_t length) {
  RETURN_IF_FAILED(stream->Seek(-kHeaderBytes, FILE_CURRENT));
  const uint64_t available = stream->Remaining();
  const uint8_t* bytes = nullptr;
  RETURN_IF_FAILED(stream->Read(static_cast<uint64_t>(length), &bytes));
  const uint64_t delivered = std::min<uint64_t>(static_cast<uint64_t>(length), available);
  if (FAILED(atom->Buffer->Resize(static_cast<uint64_t>(length), true, false))) throw E_OUTOFMEMORY;
  return atom->Buffer->Copy(atom->Buffer->Data(), bytes, delivered);
}

}  // namespace

HRESULT MovieFile::Analyze(const char* path) {
  SourcePath.Assign(path);

  File sizeQuery;
  uint64_t fileBytes = 0;
  if (FAILED(sizeQuery.Open(path, OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)) ||
      FAILED(sizeQuery.GetSize(&fileBytes))) {
    fileBytes = 0;
  }

  ByteStreamPtr stream = CreateFileStream(path, true);
  if (!stream) return E_OUTOFMEMORY;
  RETURN_IF_FAILED(stream->Prepare());

  AllBuffers.Clear();
  AllAtoms.Clear();
  TopLevelAtoms = nullptr;

  if (fileBytes >= kMaxSourceBytes) {
    std::printf("File too large: 2 GiB or more\n");
    std::fflush(stdout);
    ThrowMalformedInput();
  }

  const HRESULT result = ReadAtoms(nullptr, stream.get(), static_cast<int32_t>(fileBytes), 1);
  TopLevelAtoms = static_cast<Atom*>(AllAtoms.FirstObject());
  return result;
}

HRESULT MovieFile::ReadAtoms(Atom* parent, ByteStream* stream, int32_t range, int depth) {
  if (range <= 0) return S_OK;
  if (depth > kMaxDepth) ThrowMalformedInput();

  int32_t left = range;
  Atom* previous = nullptr;
  HRESULT result = S_OK;
  for (;;) {
    const uint8_t* field = nullptr;
    RETURN_IF_FAILED(ReadHeaderField(stream, &field));
    const int32_t length = BigEndianSigned(field);
    CheckLength(length, range);

    RETURN_IF_FAILED(ReadHeaderField(stream, &field));
    CheckType(field);
    const uint32_t type = FourCCFromBytes(field);
    PrintOutlineLine(depth, type, length);

    Atom* atom = NewAtom(0, 0);
    if (atom == nullptr) throw E_OUTOFMEMORY;
    SetAtomSize(atom, static_cast<uint32_t>(length), type);
    if (previous != nullptr) {
      previous->Next = atom;
    } else if (parent != nullptr) {
      parent->FirstChild = atom;
    }
    previous = atom;

    if (IsContainerType(type)) {
      result = ReadAtoms(atom, stream, length - kHeaderBytes, depth + 1);
      RETURN_IF_FAILED(result);
    } else if (type == kMediaData && length >= kHeaderBytes) {
      // Nothing reads the media payload from the tree (the rewrite copies
      // samples from the source file), and holding it would cost as much
      // memory as the file: keep the header, move over the body.
      result = stream->Skip(static_cast<uint64_t>(length - kHeaderBytes));
      RETURN_IF_FAILED(result);
    } else {
      result = ReadLeafBytes(atom, stream, length);
      RETURN_IF_FAILED(result);
    }

    left -= length;
    if (left < 1) return result;
  }
}
