/*
 * Walks a buffer's atoms depth first and rebuilds it from what an edit returns for each one.
 * PatchRange recurses into containers, so an edit sees an atom with its children's replacements
 * already in it. TrackHasHandler uses the same walk only to look, and InTracks starts a second
 * walk inside the first for each matching track.
 */
#include "tests/support/AtomPatch.h"

#include <set>

#include "tests/support/AtomLayout.h"

namespace testsupport {

namespace {

bool IsContainer(const std::string& type) {
  static const std::set<std::string> types = {"moov", "trak", "udta", "mdia", "tref",
                                              "edts", "minf", "dinf", "stbl"};
  return types.count(type) != 0;
}

Bytes PatchRange(const Bytes& file, size_t offset, size_t end, const std::string& parent,
                 const AtomEdit& edit) {
  Bytes out;
  while (offset + 8 <= end) {
    const uint32_t size = ReadBigEndian32(file, offset);
    const std::string type(file.begin() + offset + 4, file.begin() + offset + 8);
    // A size below 8 or past the range ends the walk; the bytes from there on are not in the
    // result.
    if (size < 8 || size > end - offset) break;
    const std::string path = parent.empty() ? type : parent + "/" + type;
    Bytes atom(file.begin() + offset, file.begin() + offset + size);
    if (IsContainer(type)) atom = MakeAtom(type, PatchRange(file, offset + 8, offset + size, path, edit));
    const Bytes replaced = edit(path, atom);
    out.insert(out.end(), replaced.begin(), replaced.end());
    offset += size;
  }
  return out;
}

}  // namespace

Bytes PatchAtoms(const Bytes& file, const AtomEdit& edit) {
  return PatchRange(file, 0, file.size(), "", edit);
}

bool TrackHasHandler(const Bytes& trak, const std::string& handler) {
  bool found = false;
  (void)PatchAtoms(trak, [&](const std::string& path, const Bytes& atom) {
    // The handler type follows 8 bytes of header, 4 of version and flags and 4 more, so it fills
    // bytes 16 to 19.
    if (path == "trak/mdia/hdlr" && atom.size() >= 20 &&
        std::string(atom.begin() + 16, atom.begin() + 20) == handler) {
      found = true;
    }
    return atom;
  });
  return found;
}

AtomEdit InTracks(const std::string& handler, AtomEdit edit) {
  // Copies handler and edit, because the returned function outlives this call.
  return [=](const std::string& path, const Bytes& atom) {
    if (path != "moov/trak" || !TrackHasHandler(atom, handler)) return atom;
    return PatchAtoms(atom, edit);
  };
}

// Overwrites four bytes in place and never grows the buffer, so offset + 4 must not exceed its
// size.
void PutU32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace testsupport
