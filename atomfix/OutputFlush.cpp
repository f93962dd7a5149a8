// Writes the rewritten tree around the samples that InterleaveMedia placed.
#include <iostream>

#include "atomfix/MovieFile.h"
#include "atomfix/SourceContentCopier.h"
#include "common/ByteStream.h"
#include "common/FileStream.h"
#include "common/FourCC.h"
#include "common/MemoryBuffer.h"
#include "common/ResultCodes.h"

HRESULT MovieFile::Flush(const char* targetPath) {
  TargetPath.Assign(targetPath);
  Atom* first = TopLevelAtoms;
  // Without its samples the tree would describe bytes that are not there:
  // a failed copy ends the run here, with its own message already printed.
  RETURN_IF_FAILED(InterleaveMedia(first));

  RETURN_IF_FAILED(ListAtomSizes(TopLevelAtoms));
  std::cout << "----------<dump>" << std::endl;
  DumpAtoms(TopLevelAtoms, 0);
  std::cout << "----------</dump>" << std::endl;

  ByteStreamPtr stream = CreateFileStream(TargetPath.GetText(), false);
  if (stream == nullptr) {
    std::cout << "Out of memory: the output file cannot be written" << std::endl;
    return E_OUTOFMEMORY;
  }
  SourceContentCopier contents(SourcePath.GetText());
  HRESULT result = WriteAtoms(first, stream.get(), &contents);
  // With the 10 MiB window the atoms after 'mdat' usually reach the file
  // only now, so a full disk shows here. A file that never opened answers
  // S_FALSE, having written nothing.
  const HRESULT flushed = stream->Flush();
  const HRESULT closed = stream->Close();
  if (SUCCEEDED(result) && FAILED(flushed)) result = flushed;
  if (SUCCEEDED(result) && FAILED(closed)) result = closed;
  if (SUCCEEDED(result) && flushed == S_FALSE) result = E_ACCESSDENIED;
  if (FAILED(result)) {
    std::cout << (contents.SourceFailed() ? "Can't read the source file" : "Can't write to output file") << std::endl;
  }
  return result;
}

HRESULT MovieFile::WriteAtoms(Atom* first, ByteStream* stream, SourceContentCopier* contents) {
  static constexpr uint32_t kMediaData = MakeFourCC("mdat");
  HRESULT result = S_OK;
  for (Atom* atom = first; atom != nullptr; atom = atom->Next) {
    if (atom->Buffer == nullptr) continue;
    if (atom->FirstChild != nullptr) {
      result = stream->Write(8, atom->Buffer->Data());
      if (SUCCEEDED(result)) result = WriteAtoms(atom->FirstChild, stream, contents);
      if (SUCCEEDED(result) && atom->ClosingBytes != 0) result = stream->Write(atom->ClosingBytes, atom->Buffer->Data() + 8);
    } else if (atom->Type == kMediaData) {
      // The samples are already in the file behind the header.
      result = stream->Write(8, atom->Buffer->Data());
      if (SUCCEEDED(result)) result = stream->Skip(atom->Size - 8);
    } else if (HasContentInSource(*atom)) {
      if (contents == nullptr) return kAtomfixMalformedInput;
      result = stream->Write(8, atom->Buffer->Data());
      if (SUCCEEDED(result)) result = contents->Copy(*atom, stream);
    } else if (atom->Buffer->Capacity() < atom->Size) {
      // A leaf whose bytes are not all in memory cannot be written whole.
      return kAtomfixMalformedInput;
    } else {
      result = stream->Write(atom->Size, atom->Buffer->Data());
    }
    if (FAILED(result)) return result;
  }
  return result;
}
