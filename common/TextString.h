// The narrow text of the system: paths, command-line tokens, option values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/MemoryBuffer.h"
#include "platform/Win32.h"

// A text in the narrow code page, stored with its zero byte in a buffer of
// granularity 256, plus a scratch buffer for its UTF-16 form or a copy.
//
// A string that was never given text is absent (GetText() is null, Length()
// 0); assigning any text, the empty one included, makes it present, and it
// stays present until destroyed. Copies and appends never cut a multibyte
// character. Nothing throws: an allocation failure returns null (or leaves
// the text unchanged, as documented per operation).
//
// Copyable: a copy holds the same text, or is absent when the original is
// absent or the copy's memory cannot be obtained.
class TextString {
 public:
  TextString();
  // Default construction followed by Assign(text, length).
  explicit TextString(const char* text, int64_t length = -1);
  TextString(const TextString& other);
  TextString& operator=(const TextString& other);
  TextString(TextString&& other) noexcept;
  TextString& operator=(TextString&& other) noexcept;

  // Hooks run last in construction and first in destruction; they do nothing.
  virtual int OnConstruct();
  virtual int OnDestroy();
  virtual ~TextString();

  // Replaces the text with at most length bytes of text (negative: all of
  // it; null text with -1: the empty text). Stops early at a zero byte and
  // pads with zero bytes up to length, never cuts a character. Returns the
  // text, or null when memory runs out (the old text then stays).
  char* Assign(const char* text, int64_t length = -1);
  // Assign of other's text; the empty text when other is absent.
  TextString& AssignString(const TextString& other);

  const char* GetText() const;
  bool IsAbsent() const { return GetText() == nullptr; }
  size_t Length() const;
  // UTF-16 code units of the text without terminator; 0 when absent.
  int WideLength() const;
  // The UTF-16 form, terminator included, in the scratch buffer (valid until
  // the next ToWide or DuplicateText); null when absent or out of memory.
  const WCHAR* ToWide();
  // A modifiable copy of the text in the scratch buffer; null when absent
  // or out of memory.
  char* DuplicateText();
  // Capacity of the text buffer, alignment slack included.
  uint64_t TextCapacity() const { return text_.Capacity(); }

  // Path text operations.
  // Appends at most length bytes of text (length <= 0: all of it). A null
  // text appends nothing; on an absent or empty string this is Assign.
  // Returns the text; on failure the text is unchanged.
  char* Append(const char* text, int64_t length = -1);
  // Append of other's whole text; an absent other appends nothing.
  TextString& AppendString(const TextString& other);
  // A new string: this text followed by other's; neither changes.
  TextString Concat(const TextString& other) const;
  // Makes a folder path end in a backslash. Null when absent or empty.
  char* EnsureTrailingBackslash();
  // Copies the text into buffer of capacity bytes (terminator included) and
  // returns the text bytes written: at most capacity - 1, never cutting a
  // character; capacity 0xFFFFFFFF copies it whole. A null buffer or a
  // capacity of 0 writes nothing and returns 0; an absent or empty string
  // writes an empty text.
  size_t CopyTo(char* buffer, uint32_t capacity) const;
  // Replaces the text with the registry form of guid, braces included
  // ("{C3012D00-38FA-4782-850B-8F6EECFAC2E5}"). Returns the text; on
  // failure the text is unchanged and the current text (maybe null) returned.
  char* AssignGuid(const GUID& guid);

 private:
  char* TextData() const { return reinterpret_cast<char*>(text_.Data()); }
  // Grows the text buffer keeping its bytes; re-points *text when it
  // pointed into them.
  bool GrowKeeping(uint64_t size, const char** text);

  MemoryBuffer text_;     // the text and its zero byte; no block while absent
  MemoryBuffer scratch_;  // ToWide's UTF-16 form or DuplicateText's copy
};

// Compares two texts ignoring the case of ASCII letters: 0 when equal or
// both null; -1 when only a is null; 1 when only b is null; otherwise -1 or
// 1 by the first differing character.
int CompareNoCase(const char* a, const char* b);

// The file name of a path without folders, drive or extension: folders end
// at the last '\' or '/', the extension starts at the last dot after that.
// At most 255 bytes of the name are kept. Absent when path is absent.
TextString FileTitle(TextString path);
