#include "atomfix/tree/AtomReader.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "atomfix/tree/AtomLabel.h"
#include "atomfix/tree/AtomTree.h"
#include "common/File.h"
#include "common/FileStream.h"
#include "common/FourCC.h"
#include "common/ResultCodes.h"

namespace {

constexpr int32_t kHeaderBytes = 8;
// Size 1 announces a 64-bit size behind the type: 16 header bytes.
constexpr int32_t kLargeHeaderBytes = 16;
constexpr int32_t kSizeIsLarge = 1;
// Size 0: the atom runs to the end of the file (top level only).
constexpr int32_t kSizeToEndOfFile = 0;
// Real files nest a handful of levels; a limit keeps a crafted file from
// exhausting the stack.
constexpr int kMaxDepth = 64;
// The reader's sizes are signed 32-bit numbers.
constexpr uint64_t kMaxSourceBytes = 0x80000000u;
constexpr uint32_t kMediaData = MakeFourCC("mdat");
const HRESULT kEndOfFile = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

// The 32-bit zero that may end a list of children.
constexpr int32_t kClosingZeroBytes = 4;

// Each atom costs a record, a buffer object and its header bytes, a few
// hundred bytes in all, while a file can declare one in every 8 bytes: the
// count a file may hold grows with its size, at far fewer atoms per byte
// than that, so the tree stays small next to the file. Real files hold a
// few hundred atoms; a fragmented one, about ten a fragment.
constexpr uint64_t kAtomsAnyFile = 16384;
constexpr uint64_t kFileBytesPerAtom = 1024;

uint64_t MostAtoms(uint64_t fileBytes) { return kAtomsAnyFile + fileBytes / kFileBytesPerAtom; }

// Leaves up to this size are held whatever their type: small atoms cost
// nothing and some of them (track references, sample descriptions) are read.
constexpr uint64_t kHeldContentBytes = 1u << 20;

[[noreturn]] void ThrowMalformedInput() { throw kAtomfixMalformedInput; }

bool IsContainerType(uint32_t type) {
  static constexpr uint32_t kContainers[] = {
      MakeFourCC("moov"), MakeFourCC("trak"), MakeFourCC("udta"), MakeFourCC("mdia"), MakeFourCC("tref"),
      MakeFourCC("edts"), MakeFourCC("minf"), MakeFourCC("dinf"), MakeFourCC("stbl")};
  return std::find(std::begin(kContainers), std::end(kContainers), type) != std::end(kContainers);
}

// Padding, and the atoms the verdict and the rewrite read from the tree,
// which are held whatever their size.
bool IsPaddingType(uint32_t type) {
  return type == MakeFourCC("free") || type == MakeFourCC("skip") || type == MakeFourCC("wide");
}

bool IsReadLeafType(uint32_t type) {
  static constexpr uint32_t kReadLeaves[] = {
      MakeFourCC("ftyp"), MakeFourCC("uuid"), MakeFourCC("mvhd"), MakeFourCC("tkhd"), MakeFourCC("mdhd"),
      MakeFourCC("hdlr"), MakeFourCC("elst"), MakeFourCC("stsd"), MakeFourCC("stts"), MakeFourCC("ctts"),
      MakeFourCC("stsc"), MakeFourCC("stsz"), MakeFourCC("stz2"), MakeFourCC("stco"), MakeFourCC("co64"),
      MakeFourCC("stss")};
  return std::find(std::begin(kReadLeaves), std::end(kReadLeaves), type) != std::end(kReadLeaves);
}

// Whether a leaf's content stays in the source: the media data and padding
// always, any other leaf nothing reads when it is large. Memory then stays
// about the size of what is read, whatever the file holds.
bool KeepsContentInSource(uint32_t type, uint64_t contentBytes) {
  if (type == kMediaData || IsPaddingType(type)) return true;
  return contentBytes > kHeldContentBytes && !IsReadLeafType(type);
}

// ISO/IEC 14496-12 and QuickTime types are any four bytes; real files use
// printable ASCII and the copyright sign that starts QuickTime's user-data
// types. Anything else is taken for garbage.
bool IsTypeByte(uint8_t c) { return (c >= 0x20 && c <= 0x7E) || c == 0xA9; }

bool IsValidType(const uint8_t* bytes) { return std::all_of(bytes, bytes + 4, IsTypeByte); }

// Reads one header field of count bytes. A file that ends inside the field
// counts as ended: the stream would deliver fewer bytes and we must not read
// beyond them.
[[nodiscard]] HRESULT ReadHeaderField(ByteStream* stream, uint64_t count, const uint8_t** bytes) {
  const uint64_t available = stream->Remaining();
  RETURN_IF_FAILED(stream->Read(count, bytes));
  return available < count ? kEndOfFile : S_OK;
}

int32_t BigEndianSigned(const uint8_t* bytes) {
  uint32_t value = 0;
  ByteReader(bytes, 4).ReadU32(&value);
  return static_cast<int32_t>(value);
}

uint64_t BigEndian64(const uint8_t* bytes) {
  uint64_t value = 0;
  ByteReader(bytes, 8).ReadU64(&value);
  return value;
}

void PrintOutlineLine(std::ostream& out, int depth, uint32_t type, int32_t length) {
  WriteAtomLabel(out, depth, type);
  out << ": " << length << " bytes" << std::endl;
}

// The length as it was declared: a signed 32-bit size or an unsigned 64-bit
// one.
[[noreturn]] void RefuseLength(const std::string& length, int32_t range) {
  std::printf("incorrect length: %s / %d\n", length.c_str(), range);
  std::fflush(stdout);
  ThrowMalformedInput();
}

// A size of 0 would read the same atom forever, and a negative one would move
// the stream backwards: both are as impossible as a size beyond the range.
// Size 1 announces a 64-bit size after the type, checked once it is read.
void CheckLength(int32_t length, int32_t range) {
  if (length > 0 && length <= range) return;
  RefuseLength(std::to_string(length), range);
}

// A 64-bit size counts its 16 header bytes and, like any size, stays
// within the range of the atoms being read.
void CheckLargeSize(uint64_t largeSize, int32_t range) {
  if (largeSize >= kLargeHeaderBytes && largeSize <= static_cast<uint64_t>(range)) return;
  RefuseLength(std::to_string(largeSize), range);
}

void CheckType(const uint8_t* bytes) {
  if (IsValidType(bytes)) return;
  std::printf("incorrect fourcc: %08x\n", AtomTypeNumber(FourCCFromBytes(bytes)));
  std::fflush(stdout);
  ThrowMalformedInput();
}

// The atom's bytes into its buffer, read straight into it: a table of a
// long file holds hundreds of megabytes, which must not be held twice. A
// leaf that runs past the end of the file keeps the bytes that are there;
// the rest of its declared size reads as zero. Returns through delivered
// how many of its bytes the file still had.
[[nodiscard]] HRESULT ReadLeafBytes(Atom* atom, ByteStream* stream, int32_t length, uint64_t* delivered) {
  // A leaf shorter than its header holds that many of the header's bytes,
  // and reading goes on at its start plus its size.
  if (length < kHeaderBytes) {
    RETURN_IF_FAILED(stream->Seek(length - kHeaderBytes, FILE_CURRENT));
    *delivered = static_cast<uint64_t>(length);
    return S_OK;
  }
  uint8_t header[kHeaderBytes];
  std::copy_n(atom->Buffer->Data(), kHeaderBytes, header);
  if (FAILED(atom->Buffer->Resize(static_cast<uint64_t>(length), false, false))) throw E_OUTOFMEMORY;
  uint8_t* data = atom->Buffer->Data();
  std::copy_n(header, kHeaderBytes, data);
  const uint64_t content = static_cast<uint64_t>(length) - kHeaderBytes;
  uint64_t got = 0;
  RETURN_IF_FAILED(stream->ReadInto(content, data + kHeaderBytes, &got));
  *delivered = kHeaderBytes + got;
  // Only the bytes the file no longer had are zeroed.
  std::fill(data + *delivered, data + length, uint8_t{0});
  return S_OK;
}

// A leaf with a 64-bit size is held with an ordinary 8-byte header in front
// of its content (atom->Size already says so), the form every reader of the
// tree and the writer expect; the content is read behind the 16 bytes read.
[[nodiscard]] HRESULT ReadLargeLeafBytes(Atom* atom, ByteStream* stream, uint64_t contentBytes, uint64_t* delivered) {
  uint8_t header[kHeaderBytes];
  std::copy_n(atom->Buffer->Data(), kHeaderBytes, header);
  if (FAILED(atom->Buffer->Resize(kHeaderBytes + contentBytes, false, false))) throw E_OUTOFMEMORY;
  uint8_t* data = atom->Buffer->Data();
  std::copy_n(header, kHeaderBytes, data);
  RETURN_IF_FAILED(stream->ReadInto(contentBytes, data + kHeaderBytes, delivered));
  std::fill(data + kHeaderBytes + *delivered, data + kHeaderBytes + contentBytes, uint8_t{0});
  return S_OK;
}

void PrintIgnoredBytes(int32_t count) {
  std::cout << std::dec << "Ignored: " << count << (count == 1 ? " byte" : " bytes") << " after the last atom"
            << std::endl;
}

// The container keeps the zero that ended its children behind its header.
void KeepClosingZero(Atom* container) {
  if (FAILED(container->Buffer->Resize(kHeaderBytes + kClosingZeroBytes, true, true))) throw E_OUTOFMEMORY;
  std::fill_n(container->Buffer->Data() + kHeaderBytes, kClosingZeroBytes, uint8_t{0});
  container->ClosingBytes = kClosingZeroBytes;
}

// Reads atoms into the tree and notes what it could not read whole.
class AtomReader {
 public:
  AtomReader(AtomTree& tree, SourceRead& read)
      : tree_(tree), read_(read), mostAtoms_(MostAtoms(read.fileBytes)) {}
  // Reads range bytes of sibling atoms as the children of parent (null: the
  // top level); depth is 1 for the top level.
  [[nodiscard]] HRESULT ReadAtoms(Atom* parent, ByteStream* stream, int32_t range, int depth);

 private:
  // Keeps the first reason an atom was not read whole.
  void NoteIncompleteRead(HRESULT reason);
  // Counts one more atom; refuses the file past the most it may hold.
  void CountAtom();
  // Notes the movie and the media data as the top level reads them.
  void NoteTopLevelAtom(uint32_t type);
  // A movie and its media data were read, each whole.
  bool HasCompleteMedia() const { return movieSeen_ && mediaDataSeen_ && SUCCEEDED(read_.incomplete); }

  AtomTree& tree_;
  SourceRead& read_;
  uint64_t mostAtoms_;
  uint64_t atoms_ = 0;
  bool movieSeen_ = false;
  bool mediaDataSeen_ = false;
};

}  // namespace

SourceRead ReadAtomTree(AtomTree& tree, const char* path) {
  SourceRead read;
  File sizeQuery;
  if (FAILED(sizeQuery.Open(path, OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)) ||
      FAILED(sizeQuery.GetSize(&read.fileBytes))) {
    read.fileBytes = 0;
  }
  (void)sizeQuery.Close();  // opened only to learn the size

  ByteStreamPtr stream = CreateFileStream(path, true);
  if (!stream) {
    std::cout << "Out of memory: the source cannot be read" << std::endl;
    read.result = E_OUTOFMEMORY;
    return read;
  }
  read.result = stream->Prepare();
  if (FAILED(read.result)) return read;

  tree.Clear();
  if (read.fileBytes >= kMaxSourceBytes) {
    std::printf("File too large: 2 GiB or more\n");
    std::fflush(stdout);
    ThrowMalformedInput();
  }

  AtomReader reader(tree, read);
  read.result = reader.ReadAtoms(nullptr, stream.get(), static_cast<int32_t>(read.fileBytes), 1);
  tree.TopLevelAtoms = static_cast<Atom*>(tree.AllAtoms.FirstObject());
  return read;
}

HRESULT AtomReader::ReadAtoms(Atom* parent, ByteStream* stream, int32_t range, int depth) {
  if (range <= 0) return S_OK;
  if (depth > kMaxDepth) {
    std::printf("Too deeply nested: more than %d levels of atoms\n", kMaxDepth);
    std::fflush(stdout);
    ThrowMalformedInput();
  }

  int32_t left = range;
  Atom* previous = nullptr;
  HRESULT result = S_OK;
  for (;;) {
    // A few stray bytes behind the last atom (a line end a transfer added,
    // padding) hold no atom: they are noted and left out.
    if (parent == nullptr && left < kHeaderBytes) {
      PrintIgnoredBytes(left);
      return result;
    }
    const uint8_t* field = nullptr;
    RETURN_IF_FAILED(ReadHeaderField(stream, 4, &field));
    int32_t length = BigEndianSigned(field);
    // The last atom of a file may say it runs to the file's end; only the
    // top level knows where that is.
    if (length == kSizeToEndOfFile && parent == nullptr) length = left;
    // QuickTime ends a list of children (user data) with a 32-bit zero in
    // its last four bytes; the container keeps it.
    if (length == kSizeToEndOfFile && left == kClosingZeroBytes) {
      KeepClosingZero(parent);
      return result;
    }
    // A top-level size is judged with its type, which says whether the
    // bytes are an atom at all.
    if (length != kSizeIsLarge && parent != nullptr) CheckLength(length, range);

    RETURN_IF_FAILED(ReadHeaderField(stream, 4, &field));
    if (parent == nullptr && !IsValidType(field) && HasCompleteMedia()) {
      // Bytes a transfer appended behind a whole movie (an app's upload
      // adds a few) form no atom: noted and left out, like a few stray
      // bytes. A valid type is an atom, and its size must fit.
      PrintIgnoredBytes(left);
      return result;
    }
    const bool isMediaData = parent == nullptr && FourCCFromBytes(field) == kMediaData;
    // The media data at the top level may be cut by the end of the file:
    // whether its samples are all there is for the rewrite and the verdict
    // to judge. Any other atom larger than the file is refused.
    if (length != kSizeIsLarge && parent == nullptr && !(length > range && isMediaData)) CheckLength(length, range);
    CheckType(field);
    const uint32_t type = FourCCFromBytes(field);
    if (parent == nullptr) NoteTopLevelAtom(type);
    int32_t headerBytes = kHeaderBytes;
    if (length == kSizeIsLarge) {
      RETURN_IF_FAILED(ReadHeaderField(stream, 8, &field));
      const uint64_t largeSize = BigEndian64(field);
      CheckLargeSize(largeSize, isMediaData ? INT32_MAX : range);
      length = static_cast<int32_t>(largeSize);
      headerBytes = kLargeHeaderBytes;
    }
    CountAtom();
    PrintOutlineLine(tree_.Outline(), depth, type, length);
    // The atom runs past the end of its parent, or of the file.
    if (length > left && !isMediaData) NoteIncompleteRead(parent != nullptr ? kAtomfixMalformedInput : kEndOfFile);

    // The tree holds every atom with an 8-byte header: one read with a
    // 64-bit size is 8 bytes shorter there, as it will be written.
    const int32_t treeLength = length - (headerBytes - kHeaderBytes);
    Atom* atom = tree_.NewAtom(0, 0);
    if (atom == nullptr) throw E_OUTOFMEMORY;
    (void)tree_.SetAtomSize(atom, static_cast<uint32_t>(treeLength), type);  // fails only for no atom
    if (previous != nullptr) {
      previous->Next = atom;
    } else if (parent != nullptr) {
      parent->FirstChild = atom;
    }
    previous = atom;

    const uint64_t contentBytes = length >= headerBytes ? static_cast<uint64_t>(length - headerBytes) : 0;
    if (IsContainerType(type)) {
      result = ReadAtoms(atom, stream, length - headerBytes, depth + 1);
      RETURN_IF_FAILED(result);
    } else if (length >= headerBytes && KeepsContentInSource(type, contentBytes)) {
      // Nothing reads this content from the tree (the rewrite copies the
      // samples, and the writer any other such content, from the source
      // file), and holding it could cost as much memory as the file: keep
      // the header and where the content lies, move over it.
      RETURN_IF_FAILED(stream->Tell(&atom->SourceOffset));
      if (stream->Remaining() < contentBytes && !isMediaData) NoteIncompleteRead(kEndOfFile);
      result = stream->Skip(contentBytes);
      RETURN_IF_FAILED(result);
    } else {
      uint64_t delivered = 0;
      if (headerBytes == kLargeHeaderBytes) {
        result = ReadLargeLeafBytes(atom, stream, contentBytes, &delivered);
        RETURN_IF_FAILED(result);
        if (delivered < contentBytes) NoteIncompleteRead(kEndOfFile);
      } else {
        result = ReadLeafBytes(atom, stream, length, &delivered);
        RETURN_IF_FAILED(result);
        if (delivered < static_cast<uint64_t>(length)) NoteIncompleteRead(kEndOfFile);
      }
    }

    left -= length;
    if (left < 1) return result;
  }
}

void AtomReader::NoteIncompleteRead(HRESULT reason) {
  if (SUCCEEDED(read_.incomplete)) read_.incomplete = reason;
}

void AtomReader::CountAtom() {
  if (++atoms_ <= mostAtoms_) return;
  std::cout << std::dec << "Too many atoms: more than " << mostAtoms_ << " in a file of " << read_.fileBytes
            << " bytes" << std::endl;
  ThrowMalformedInput();
}

void AtomReader::NoteTopLevelAtom(uint32_t type) {
  movieSeen_ |= type == MakeFourCC("moov");
  mediaDataSeen_ |= type == kMediaData;
}
