/*
 * Holds a zero-terminated byte string in text_ and uses scratch_ for the converted or duplicated
 * text it hands out. Assign and Append enlarge text_ through GrowKeeping, which also re-aims a
 * source pointer lying inside the old block. The length is measured up to the first zero byte on
 * each request, not stored. ToWide and DuplicateText share scratch_, so a call to either
 * invalidates the pointer an earlier call returned.
 */
#include "common/TextString.h"

#include <cstring>

#include "common/Multibyte.h"

namespace {

constexpr uint64_t kTextGranularity = 256;
constexpr size_t kFileTitleLimit = 255;  // a 256-byte name buffer with its zero byte

}  // namespace

TextString::TextString() {
  text_.SetGranularity(kTextGranularity);
  scratch_.SetGranularity(kTextGranularity);
  OnConstruct();
}

// A constructor cannot pass on the null that Assign returns when memory runs out; a caller who
// must know asks IsAbsent afterwards.
TextString::TextString(const char* text, int64_t length) : TextString() { Assign(text, length); }

TextString::TextString(const TextString& other) : TextString() {
  // An absent source is skipped so that the copy stays absent; Assign with a null text would make
  // it empty instead.
  if (!other.IsAbsent()) Assign(other.GetText(), static_cast<int64_t>(other.Length()));
}

TextString& TextString::operator=(const TextString& other) {
  if (this == &other) return *this;
  if (other.IsAbsent()) {
    text_.Clear();
  } else {
    Assign(other.GetText(), static_cast<int64_t>(other.Length()));
  }
  return *this;
}

TextString::TextString(TextString&& other) noexcept : TextString() {
  text_.Swap(other.text_);
  scratch_.Swap(other.scratch_);
}

// The old buffers go to other and live until it is destroyed or changed; nothing is allocated or
// copied here.
TextString& TextString::operator=(TextString&& other) noexcept {
  text_.Swap(other.text_);
  scratch_.Swap(other.scratch_);
  return *this;
}

int TextString::OnConstruct() { return 0; }
int TextString::OnDestroy() { return 0; }

TextString::~TextString() { OnDestroy(); }

// Makes room for size bytes without losing the present text. On failure it returns false and
// leaves *text as it was.
bool TextString::GrowKeeping(uint64_t size, const char** text) {
  const uint8_t* oldData = text_.Data();
  const uint8_t* source = reinterpret_cast<const uint8_t*>(*text);
  // A source inside this very text would be freed by a reallocation; the
  // kept block holds the same bytes, so find it again by its offset.
  const bool ownText =
      source != nullptr && oldData != nullptr && source >= oldData && source < oldData + text_.Capacity();
  // Computed before the resize, because the old pointers mean nothing once the block has moved. A
  // source two bytes into the text has offset 2 and is read from byte 2 of the new block.
  const uint64_t ownOffset = ownText ? static_cast<uint64_t>(source - oldData) : 0;
  // The zero fill only touches bytes of a new block, so no byte of the text
  // is ever left uninitialised.
  if (FAILED(text_.Resize(size, ResizeFlags::kKeep | ResizeFlags::kZeroFill))) return false;
  if (ownText) *text = TextData() + ownOffset;
  return true;
}

char* TextString::Assign(const char* text, int64_t length) {
  // A negative length means up to the zero byte. With a null text it counts as 0, which makes the
  // string empty, not absent.
  if (length < 0) length = text != nullptr ? static_cast<int64_t>(std::strlen(text)) : 0;
  const uint64_t count = static_cast<uint64_t>(length);
  // The extra byte is for the terminator: "abc" has a count of 3, takes 4 bytes and gets its zero
  // at index 3.
  if (!GrowKeeping(count + 1, &text)) return nullptr;
  char* data = TextData();
  if (text != nullptr) MultibyteCopy(data, text, static_cast<size_t>(count));
  data[count] = '\0';
  return data;
}

TextString& TextString::AssignString(const TextString& other) {
  // Unlike operator=, this turns an absent other into an empty text: the -1 lets Assign handle the
  // null pointer.
  Assign(other.GetText(), other.IsAbsent() ? -1 : static_cast<int64_t>(other.Length()));
  return *this;
}

const char* TextString::GetText() const { return TextData(); }

size_t TextString::Length() const { return IsAbsent() ? 0 : std::strlen(TextData()); }

int TextString::WideLength() const {
  if (IsAbsent()) return 0;
  const int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, TextData(), -1, nullptr, 0);
  // With -1 as the source length the count includes the terminator, so "abc" reports 4 units and
  // gives 3.
  return units > 0 ? units - 1 : 0;
}

const WCHAR* TextString::ToWide() {
  if (IsAbsent()) return nullptr;
  const int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, TextData(), -1, nullptr, 0);
  if (units <= 0) return nullptr;
  // Two bytes for each UTF-16 unit, terminator included: "abc" needs 4 units, hence 8 bytes.
  if (FAILED(scratch_.Resize(2 * static_cast<uint64_t>(units), ResizeFlags::kDiscard))) return nullptr;
  WCHAR* wide = reinterpret_cast<WCHAR*>(scratch_.Data());
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, TextData(), -1, wide, units) <= 0) return nullptr;
  return wide;
}

// The copy is writable without touching the text itself, but it belongs to this object and must
// not be freed by the caller.
char* TextString::DuplicateText() {
  if (IsAbsent()) return nullptr;
  const size_t length = Length();
  if (FAILED(scratch_.Resize(length + 1, ResizeFlags::kDiscard))) return nullptr;
  char* copy = reinterpret_cast<char*>(scratch_.Data());
  MultibyteCopy(copy, TextData(), length);
  copy[length] = '\0';
  return copy;
}

char* TextString::Append(const char* text, int64_t length) {
  if (text == nullptr) return TextData();
  if (IsAbsent() || Length() == 0) return Assign(text, length);
  if (length <= 0) length = static_cast<int64_t>(std::strlen(text));
  const size_t existing = Length();
  if (!GrowKeeping(existing + static_cast<uint64_t>(length) + 1, &text)) return TextData();
  char* data = TextData();
  // Appending "de" to "abc" takes 3 + 2 + 1 = 6 bytes, and the final zero goes to index 5. The old
  // zero at index 3 is still in place when MultibyteConcat runs.
  data[existing + static_cast<size_t>(length)] = '\0';
  MultibyteConcat(data, text, static_cast<size_t>(length));
  return data;
}

TextString& TextString::AppendString(const TextString& other) {
  Append(other.GetText(), -1);
  return *this;
}

TextString TextString::Concat(const TextString& other) const {
  TextString result(*this);
  result.AppendString(other);
  return result;
}

char* TextString::EnsureTrailingBackslash() {
  if (IsAbsent()) return nullptr;
  const size_t length = Length();
  // An empty text gets no separator: a lone backslash would turn a relative path into one from the
  // root.
  if (length == 0) return nullptr;
  // The whole text is passed, not just its last byte, because in some multibyte code pages the
  // second byte of a character can equal a backslash.
  if (IsTrailingBackslash(TextData(), length)) return TextData();
  return Append("\\", -1);
}

size_t TextString::CopyTo(char* buffer, uint32_t capacity) const {
  // A capacity of 0 has no room even for the zero byte.
  if (buffer == nullptr || capacity == 0) return 0;
  const size_t length = Length();
  if (length == 0) {
    buffer[0] = '\0';
    return 0;
  }
  // The largest capacity stands for no limit: the text is copied whole, along with its zero.
  if (capacity == 0xFFFFFFFFu) {
    std::memcpy(buffer, TextData(), length + 1);
    return length;
  }
  // Capacity is at least 1 here, so the subtraction cannot wrap. Copying "abcdef" with a capacity
  // of 4 leaves room for 3 bytes and puts the zero at index 3.
  const size_t room = length < capacity - 1 ? length : capacity - 1;
  const size_t copied = MultibyteCopy(buffer, TextData(), room);
  buffer[room] = '\0';
  return copied;
}

char* TextString::AssignGuid(const GUID& guid) {
  LPOLESTR wide = nullptr;
  if (FAILED(StringFromCLSID(guid, &wide)) || wide == nullptr) return TextData();
  char* result = TextData();
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // The count already includes the terminator, since the source length was -1. The old text may be
  // discarded because the GUID replaces all of it.
  if (bytes > 0 && SUCCEEDED(text_.Resize(static_cast<uint64_t>(bytes), ResizeFlags::kDiscard))) {
    result = TextData();
    WideCharToMultiByte(CP_ACP, 0, wide, -1, result, bytes, nullptr, nullptr);
  }
  // StringFromCLSID allocated this string, so it is freed whether or not the conversion worked.
  CoTaskMemFree(wide);
  return result;
}

int CompareNoCase(const char* a, const char* b) {
  // Null equals null and sorts before any text, so the comparison below gets two real strings.
  if (a == nullptr) return b == nullptr ? 0 : -1;
  if (b == nullptr) return 1;
  return CompareAsciiNoCase(a, b);
}

// Taking path by value gives the function its own scratch_, so the caller's earlier pointers stay
// valid.
TextString FileTitle(TextString path) {
  const char* copy = path.DuplicateText();
  if (copy == nullptr) return TextString();
  const char* name = copy;
  // Skips a drive prefix that no separator follows: "C:notes.txt" gives "notes".
  if (name[0] != '\0' && name[1] == ':') name += 2;
  for (const char* at = name; *at != '\0'; ++at) {
    if (*at == '\\' || *at == '/') name = at + 1;
  }
  // Searching from name ignores dots in folder names. Only the last extension goes: "a.tar.gz"
  // gives "a.tar", while ".profile" gives an empty title.
  const char* lastDot = std::strrchr(name, '.');
  const size_t nameLength = lastDot != nullptr ? static_cast<size_t>(lastDot - name) : std::strlen(name);
  // name points into path's scratch_, so the result must copy the bytes before path is destroyed.
  return TextString(name, static_cast<int64_t>(MultibyteSpan(
                              name, nameLength < kFileTitleLimit ? nameLength : kFileTitleLimit)));
}
