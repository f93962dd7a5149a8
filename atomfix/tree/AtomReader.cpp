#include "atomfix/tree/AtomReader.h"

#include <algorithm>
#include <cstdio>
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

bool IsContainerType(uint32_t type) {
  static constexpr uint32_t kContainers[] = {MakeFourCC("moov"), MakeFourCC("trak"), MakeFourCC("udta"),
                                             MakeFourCC("mdia"), MakeFourCC("tref"), MakeFourCC("edts"),
                                             MakeFourCC("minf"), MakeFourCC("dinf"), MakeFourCC("stbl")};
  return std::find(std::begin(kContainers), std::end(kContainers), type) != std::end(kContainers);
}

// Padding, and the atoms the verdict and the rewrite read from the tree,
// which are held whatever their size.
bool IsPaddingType(uint32_t type) {
  return type == MakeFourCC("free") || type == MakeFourCC("skip") || type == MakeFourCC("wide");
}

bool IsReadLeafType(uint32_t type) {
  static constexpr uint32_t kReadLeaves[] = {
      MakeFourCC("ftyp"), MakeFourCC("uuid"), MakeFourCC("mvhd"), MakeFourCC("tkhd"),
      MakeFourCC("mdhd"), MakeFourCC("hdlr"), MakeFourCC("elst"), MakeFourCC("stsd"),
      MakeFourCC("stts"), MakeFourCC("ctts"), MakeFourCC("stsc"), MakeFourCC("stsz"),
      MakeFourCC("stz2"), MakeFourCC("stco"), MakeFourCC("co64"), MakeFourCC("stss")};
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

std::string IncorrectLengthLine(const std::string& length, int32_t range) {
  return "incorrect length: " + length + " / " + std::to_string(range);
}

std::string IgnoredBytesLine(int32_t count) {
  return "Ignored: " + std::to_string(count) + (count == 1 ? " byte" : " bytes") + " after the last atom";
}

// The bytes of one list of sibling atoms: a container's content, or the
// whole file. Sizes are judged against the whole list (range) and the bytes
// not yet read (left). A child may run past the bytes left of its parent
// while it fits the parent: it is read whole and noted as not read whole,
// so that the verdict still sees it and the rewrite refuses it.
class SiblingRange {
 public:
  SiblingRange(int32_t range, bool topLevel) : range_(range), left_(range), topLevel_(topLevel) {}
  int32_t Range() const { return range_; }
  int32_t Left() const { return left_; }
  bool TopLevel() const { return topLevel_; }
  // A size of 0 would read the same atom forever, and a negative one would
  // move the stream backwards: both are as impossible as a size beyond the
  // range.
  bool Fits(int64_t length) const { return length > 0 && length <= range_; }
  bool RunsPastEnd(int32_t length) const { return length > left_; }
  // Moves past an atom; false once no byte is left.
  bool Consume(int32_t length) {
    left_ -= length;
    return left_ >= 1;
  }

 private:
  int32_t range_;
  int32_t left_;
  bool topLevel_;
};

// One atom header as the source holds it.
struct AtomHeader {
  int32_t length = 0;  // the whole atom as declared, its header included
  uint32_t type = 0;
  int32_t headerBytes = kHeaderBytes;
  bool topLevelMediaData = false;
};

// What one header read ended in: an atom, the end of the list of siblings,
// or a refusal.
enum class HeaderEnd {
  Atom,         // header holds it
  ClosingZero,  // the 32-bit zero that ends a container's children
  StrayBytes,   // bytes behind the last top-level atom that form no atom
  Refused,      // a size or a type no atom can have; fault says which
};

struct HeaderRead {
  HRESULT result = S_OK;  // a stream failure; the rest means nothing then
  HeaderEnd end = HeaderEnd::Atom;
  AtomHeader header;
  ReadFault fault = ReadFault::None;
  std::string faultLine;
};

HeaderRead Refuse(ReadFault fault, std::string line) {
  HeaderRead read;
  read.end = HeaderEnd::Refused;
  read.fault = fault;
  read.faultLine = std::move(line);
  return read;
}

HeaderRead Ended(HeaderEnd end) {
  HeaderRead read;
  read.end = end;
  return read;
}

// Reads one header field of count bytes. A file that ends inside the field
// counts as ended: the stream would deliver fewer bytes and we must not read
// beyond them.
[[nodiscard]] HRESULT ReadHeaderField(ByteStream* stream, uint64_t count, const uint8_t** bytes) {
  const uint64_t available = stream->Remaining();
  RETURN_IF_FAILED(stream->Read(count, bytes));
  return available < count ? kEndOfFile : S_OK;
}

// Reads the next header of the list of siblings in range. completeMedia:
// the top level has read a movie and its media data, each whole, so that
// bytes which are no atom behind them are stray bytes, not a fault.
HeaderRead ReadAtomHeader(ByteStream* stream, const SiblingRange& range, bool completeMedia) {
  const bool top = range.TopLevel();
  // A few stray bytes behind the last atom (a line end a transfer added,
  // padding) hold no atom.
  if (top && range.Left() < kHeaderBytes) return Ended(HeaderEnd::StrayBytes);
  HeaderRead read;
  AtomHeader& header = read.header;
  const uint8_t* field = nullptr;
  read.result = ReadHeaderField(stream, 4, &field);
  if (FAILED(read.result)) return read;
  header.length = BigEndianSigned(field);
  // The last atom of a file may say it runs to the file's end; only the
  // top level knows where that is.
  if (header.length == kSizeToEndOfFile && top) header.length = range.Left();
  // QuickTime ends a list of children (user data) with a 32-bit zero in
  // its last four bytes.
  if (header.length == kSizeToEndOfFile && range.Left() == kClosingZeroBytes)
    return Ended(HeaderEnd::ClosingZero);
  // A top-level size is judged with its type, which says whether the bytes
  // are an atom at all.
  const bool large = header.length == kSizeIsLarge;
  if (!large && !top && !range.Fits(header.length)) {
    return Refuse(ReadFault::IncorrectLength,
                  IncorrectLengthLine(std::to_string(header.length), range.Range()));
  }
  read.result = ReadHeaderField(stream, 4, &field);
  if (FAILED(read.result)) return read;
  // Bytes a transfer appended behind a whole movie (an app's upload adds a
  // few) form no atom. A valid type is an atom, and its size must fit.
  if (top && !IsValidType(field) && completeMedia) return Ended(HeaderEnd::StrayBytes);
  header.type = FourCCFromBytes(field);
  header.topLevelMediaData = top && header.type == kMediaData;
  // The media data at the top level may be cut by the end of the file:
  // whether its samples are all there is for the rewrite and the verdict to
  // judge. Any other atom larger than the file is refused.
  const bool mayRunPastFile = header.length > range.Range() && header.topLevelMediaData;
  if (!large && top && !mayRunPastFile && !range.Fits(header.length)) {
    return Refuse(ReadFault::IncorrectLength,
                  IncorrectLengthLine(std::to_string(header.length), range.Range()));
  }
  if (!IsValidType(field)) {
    char line[32];
    std::snprintf(line, sizeof line, "incorrect fourcc: %08x", AtomTypeNumber(header.type));
    return Refuse(ReadFault::IncorrectType, line);
  }
  if (large) {
    read.result = ReadHeaderField(stream, 8, &field);
    if (FAILED(read.result)) return read;
    // A 64-bit size counts its 16 header bytes and, like any size, stays
    // within the range of the atoms being read.
    const uint64_t largeSize = BigEndian64(field);
    const int32_t largeRange = header.topLevelMediaData ? INT32_MAX : range.Range();
    if (largeSize < kLargeHeaderBytes || largeSize > static_cast<uint64_t>(largeRange)) {
      return Refuse(ReadFault::IncorrectLength, IncorrectLengthLine(std::to_string(largeSize), largeRange));
    }
    header.length = static_cast<int32_t>(largeSize);
    header.headerBytes = kLargeHeaderBytes;
  }
  return read;
}

// The size of the file at path through a handle that shares it with
// writers; 0 when it cannot be learned.
uint64_t SizeOfFileAt(const char* path) {
  File query;
  uint64_t size = 0;
  if (FAILED(query.Open(path, OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)) ||
      FAILED(query.GetSize(&size))) {
    size = 0;
  }
  return size;
}

// The atom's bytes into its buffer, read straight into it: a table of a
// long file holds hundreds of megabytes, which must not be held twice. A
// leaf that runs past the end of the file keeps the bytes that are there;
// the rest of its declared size reads as zero. Returns through delivered
// how many of its content bytes the file still had.
[[nodiscard]] HRESULT ReadLeafContent(Atom* atom, ByteStream* stream, uint64_t contentBytes,
                                      uint64_t* delivered) {
  uint8_t header[kHeaderBytes];
  std::copy_n(atom->Buffer->Data(), kHeaderBytes, header);
  if (FAILED(atom->Buffer->Resize(kHeaderBytes + contentBytes, ResizeFlags::kDiscard))) ThrowOutOfMemory();
  uint8_t* data = atom->Buffer->Data();
  std::copy_n(header, kHeaderBytes, data);
  RETURN_IF_FAILED(stream->ReadInto(contentBytes, data + kHeaderBytes, delivered));
  // Only the bytes the file no longer had are zeroed.
  std::fill(data + kHeaderBytes + *delivered, data + kHeaderBytes + contentBytes, uint8_t{0});
  return S_OK;
}

// The container keeps the zero that ended its children behind its header.
void KeepClosingZero(Atom* container) {
  const ResizeFlags keepZeroed = ResizeFlags::kKeep | ResizeFlags::kZeroFill;
  if (FAILED(container->Buffer->Resize(kHeaderBytes + kClosingZeroBytes, keepZeroed))) ThrowOutOfMemory();
  std::fill_n(container->Buffer->Data() + kHeaderBytes, kClosingZeroBytes, uint8_t{0});
  container->ClosingBytes = kClosingZeroBytes;
}

// Reads atoms into the tree and notes what it could not read whole.
class AtomReader {
 public:
  AtomReader(AtomTree& tree, ByteStream* stream, SourceRead& read)
      : tree_(tree), stream_(stream), read_(read), mostAtoms_(MostAtoms(read.fileBytes)) {}
  // Reads range bytes of sibling atoms as the children of parent (null: the
  // top level); depth is 1 for the top level.
  [[nodiscard]] HRESULT ReadSiblings(Atom* parent, int32_t range, int depth);

 private:
  // One atom, its header read: a container's children, or a leaf's bytes.
  [[nodiscard]] HRESULT ReadAtom(Atom* atom, const AtomHeader& header, int depth);
  [[nodiscard]] HRESULT ReadLeaf(Atom* atom, const AtomHeader& header);
  // Links a new atom behind previous, or as the first child of parent.
  Atom* AddAtom(Atom* parent, Atom* previous, const AtomHeader& header);
  // Keeps the first reason an atom was not read whole.
  void NoteIncompleteRead(HRESULT reason);
  void NoteFinding(std::string line) { read_.findings.push_back({atoms_, std::move(line)}); }
  // Stops the read: the result is the refusal.
  HRESULT Refuse(ReadFault fault, std::string line);
  // Notes the movie and the media data as the top level reads them.
  void NoteTopLevelAtom(uint32_t type);
  // A movie and its media data were read, each whole.
  bool HasCompleteMedia() const { return movieSeen_ && mediaDataSeen_ && SUCCEEDED(read_.incomplete); }

  AtomTree& tree_;
  ByteStream* stream_;
  SourceRead& read_;
  uint64_t mostAtoms_;
  uint64_t atoms_ = 0;
  bool movieSeen_ = false;
  bool mediaDataSeen_ = false;
};

}  // namespace

SourceRead ReadAtomTree(AtomTree& tree, File& source) {
  SourceRead read;
  tree.Clear();
  ByteStreamPtr stream = CreateReadStream(source);
  if (!stream) {
    read.findings.push_back({0, "Out of memory: the source cannot be read"});
    read.result = E_OUTOFMEMORY;
    return read;
  }
  // The size is learned through the source's own handle. A file that could
  // not be opened (another program holds it for writing) may still tell its
  // size to a query that shares it, and its read then fails where it would
  // have read atoms.
  if (FAILED(stream->GetSize(&read.fileBytes))) read.fileBytes = SizeOfFileAt(source.Path().GetText());
  read.result = stream->Prepare();
  if (FAILED(read.result)) return read;

  if (read.fileBytes >= kMaxSourceBytes) {
    read.fault = ReadFault::FileTooLarge;
    read.faultLine = "File too large: 2 GiB or more";
    read.result = kAtomfixMalformedInput;
    return read;
  }

  AtomReader reader(tree, stream.get(), read);
  read.result = reader.ReadSiblings(nullptr, static_cast<int32_t>(read.fileBytes), 1);
  tree.TopLevelAtoms = static_cast<Atom*>(tree.AllAtoms.FirstObject());
  return read;
}

HRESULT AtomReader::Refuse(ReadFault fault, std::string line) {
  read_.fault = fault;
  read_.faultLine = std::move(line);
  return kAtomfixMalformedInput;
}

HRESULT AtomReader::ReadSiblings(Atom* parent, int32_t bytes, int depth) {
  if (bytes <= 0) return S_OK;
  if (depth > kMaxDepth) {
    return Refuse(ReadFault::TooDeep,
                  "Too deeply nested: more than " + std::to_string(kMaxDepth) + " levels of atoms");
  }
  SiblingRange range(bytes, parent == nullptr);
  Atom* previous = nullptr;
  HRESULT result = S_OK;
  for (;;) {
    HeaderRead next = ReadAtomHeader(stream_, range, HasCompleteMedia());
    RETURN_IF_FAILED(next.result);
    switch (next.end) {
      case HeaderEnd::Atom:
        break;
      case HeaderEnd::ClosingZero:
        KeepClosingZero(parent);
        return result;
      case HeaderEnd::StrayBytes:
        NoteFinding(IgnoredBytesLine(range.Left()));
        return result;
      case HeaderEnd::Refused:
        return Refuse(next.fault, std::move(next.faultLine));
    }
    const AtomHeader& header = next.header;
    if (range.TopLevel()) NoteTopLevelAtom(header.type);
    if (++atoms_ > mostAtoms_) {
      return Refuse(ReadFault::TooManyAtoms, "Too many atoms: more than " + std::to_string(mostAtoms_) +
                                                 " in a file of " + std::to_string(read_.fileBytes) +
                                                 " bytes");
    }
    // The atom runs past the end of its parent, or of the file.
    if (range.RunsPastEnd(header.length) && !header.topLevelMediaData) {
      NoteIncompleteRead(range.TopLevel() ? kEndOfFile : kAtomfixMalformedInput);
    }
    previous = AddAtom(parent, previous, header);
    result = ReadAtom(previous, header, depth);
    RETURN_IF_FAILED(result);
    if (!range.Consume(header.length)) return result;
  }
}

Atom* AtomReader::AddAtom(Atom* parent, Atom* previous, const AtomHeader& header) {
  // The tree holds every atom with an 8-byte header: one read with a 64-bit
  // size is 8 bytes shorter there, as it will be written.
  const int32_t treeLength = header.length - (header.headerBytes - kHeaderBytes);
  Atom* atom = tree_.NewAtom(0, 0);
  (void)tree_.SetAtomSize(atom, static_cast<uint32_t>(treeLength), header.type);  // fails only for no atom
  atom->ReadWithLargeSize = header.headerBytes == kLargeHeaderBytes;
  if (previous != nullptr) {
    previous->Next = atom;
  } else if (parent != nullptr) {
    parent->FirstChild = atom;
  }
  return atom;
}

HRESULT AtomReader::ReadAtom(Atom* atom, const AtomHeader& header, int depth) {
  if (IsContainerType(header.type)) return ReadSiblings(atom, header.length - header.headerBytes, depth + 1);
  // A leaf shorter than its header holds that many of the header's bytes,
  // and reading goes on at its start plus its size (a 64-bit size counts
  // at least its header).
  if (header.length < header.headerBytes) return stream_->Seek(header.length - kHeaderBytes, FILE_CURRENT);
  return ReadLeaf(atom, header);
}

HRESULT AtomReader::ReadLeaf(Atom* atom, const AtomHeader& header) {
  const uint64_t contentBytes = static_cast<uint64_t>(header.length - header.headerBytes);
  if (KeepsContentInSource(header.type, contentBytes)) {
    // Nothing reads this content from the tree (the rewrite copies the
    // samples, and the writer any other such content, from the source
    // file), and holding it could cost as much memory as the file: keep the
    // header and where the content lies, move over it.
    RETURN_IF_FAILED(stream_->Tell(&atom->SourceOffset));
    if (stream_->Remaining() < contentBytes && !header.topLevelMediaData) NoteIncompleteRead(kEndOfFile);
    return stream_->Skip(contentBytes);
  }
  // A leaf with a 64-bit size is held with an ordinary 8-byte header in
  // front of its content (atom->Size already says so), the form every
  // reader of the tree and the writer expect.
  uint64_t delivered = 0;
  RETURN_IF_FAILED(ReadLeafContent(atom, stream_, contentBytes, &delivered));
  if (delivered < contentBytes) NoteIncompleteRead(kEndOfFile);
  return S_OK;
}

void AtomReader::NoteIncompleteRead(HRESULT reason) {
  if (SUCCEEDED(read_.incomplete)) read_.incomplete = reason;
}

void AtomReader::NoteTopLevelAtom(uint32_t type) {
  movieSeen_ |= type == MakeFourCC("moov");
  mediaDataSeen_ |= type == kMediaData;
}
