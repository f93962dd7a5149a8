// Parsing of the .reg-style registry file.
#include "platform/posix/RegistryFile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <cstdlib>
#include <cstring>

#include "platform/posix/ExecutablePath.h"
#include "platform/posix/InstallLayout.h"

namespace platform {

const char* const RegistryFile::kEnvironmentVariable = "TORVANE_REGISTRY";

namespace {

// The sizes must match first, because comparing a.size() characters alone would let "ab" equal
// "abc".
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string Trim(const std::string& line) {
  const char* kBlanks = " \t\r\n";
  const size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string::npos) return std::string();
  const size_t last = line.find_last_not_of(kBlanks);
  return line.substr(first, last - first + 1);
}

// Applied both to section names when parsing and to paths being looked up, so a key matches with
// or without a closing backslash.
std::string TrimTrailingBackslashes(std::string keyPath) {
  while (!keyPath.empty() && keyPath.back() == '\\') keyPath.pop_back();
  return keyPath;
}

// Reads a quoted string starting at line[*position] == '"'; leaves *position
// after the closing quote. False when the quote is not closed.
bool ReadQuoted(const std::string& line, size_t* position, std::string* text) {
  size_t at = *position + 1;
  text->clear();
  while (at < line.size()) {
    const char c = line[at];
    if (c == '"') {
      *position = at + 1;
      return true;
    }
    // Only a doubled backslash and an escaped quote are shortened. Before any other character the
    // backslash stays in the text, so C:\new and C:\\new both read as C:\new.
    if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '\\' || line[at + 1] == '"')) {
      text->push_back(line[at + 1]);
      at += 2;
      continue;
    }
    text->push_back(c);
    ++at;
  }
  return false;
}

void SkipBlanks(const std::string& line, size_t* position) {
  while (*position < line.size() && (line[*position] == ' ' || line[*position] == '\t')) {
    ++*position;
  }
}

// One value line: @="text" or "name"="text"; false for anything else.
bool ParseValueLine(const std::string& line, RegistryValue* value) {
  // The caller passes a trimmed line that is not empty, so line[0] exists, and 0 is where
  // ReadQuoted expects the opening quote.
  size_t at = 0;
  if (line[0] == '@') {
    value->name.clear();
    at = 1;
  } else if (!ReadQuoted(line, &at, &value->name)) {
    return false;
  }
  SkipBlanks(line, &at);
  if (at >= line.size() || line[at] != '=') return false;
  ++at;
  SkipBlanks(line, &at);
  if (at >= line.size() || line[at] != '"') return false;
  if (!ReadQuoted(line, &at, &value->data)) return false;
  SkipBlanks(line, &at);
  // Only a comment may follow the closing quote: "a"="b" ; note is accepted, "a"="b" x is not.
  return at == line.size() || line[at] == ';';
}

// The last assignment wins, but the entry keeps its first position and the first spelling of its
// name.
void SetValue(std::vector<RegistryValue>* values, const RegistryValue& value) {
  for (RegistryValue& existing : *values) {
    if (EqualNoCase(existing.name, value.name)) {
      existing.data = value.data;
      return;
    }
  }
  values->push_back(value);
}

}  // namespace

// Goes line by line and never fails: a line that is neither a header nor a well-formed value is
// skipped, and the rest still counts.
RegistryFile RegistryFile::Parse(const std::string& text) {
  RegistryFile file;
  std::istringstream lines(text);
  std::string rawLine;
  Section* current = nullptr;  // points into file.sections_; null after "[-...]"
  while (std::getline(lines, rawLine)) {
    const std::string line = Trim(rawLine);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // Cleared before the header is checked, so values below a malformed or "[-...]" header are
      // dropped instead of landing in the section before it.
      current = nullptr;
      if (line.back() != ']' || line.size() < 3 || line[1] == '-') continue;
      file.sections_.push_back({TrimTrailingBackslashes(line.substr(1, line.size() - 2)), {}});
      // Taken anew after each push_back, since growing the vector may move the sections and leave
      // the old pointer dangling.
      current = &file.sections_.back();
      continue;
    }
    RegistryValue value;
    if (current != nullptr && (line[0] == '@' || line[0] == '"') && ParseValueLine(line, &value)) {
      SetValue(&current->values, value);
    }
  }
  return file;
}

std::string RegistryFile::DefaultPath() {
  // A variable set to empty text counts as unset, and the path then comes from the installation
  // layout.
  const char* named = getenv(kEnvironmentVariable);
  if (named != nullptr && named[0] != '\0') return named;
  return RegistryPathFor(ExecutableFolder());
}

LONG RegistryFile::LoadDefault(RegistryFile* file) {
  *file = RegistryFile();
  const std::string path = DefaultPath();
  if (path.empty()) return ERROR_SUCCESS;
  // Not blocking: a FIFO without a writer would hold the open for ever.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A file that cannot be opened, for whatever reason, reads as an empty registry, not as an
  // error.
  if (descriptor < 0) return ERROR_SUCCESS;
  struct stat status;
  std::string text;
  bool whole = false;
  if (fstat(descriptor, &status) == 0 && !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode)) {
    char block[16384];
    // Reading goes on until the text is past the limit, so a file of exactly kMaxBytes still
    // reaches its end and is accepted, while a longer one is told apart below.
    while (text.size() <= kMaxBytes) {
      const ssize_t count = read(descriptor, block, sizeof block);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        // Only a real end of file marks the text as whole. After a read error the part already
        // read is discarded and the registry stays empty.
        whole = count == 0;
        break;
      }
      text.append(block, static_cast<size_t>(count));
    }
  }
  close(descriptor);
  if (text.size() > kMaxBytes) return ERROR_FILE_TOO_LARGE;
  if (whole) *file = Parse(text);
  return ERROR_SUCCESS;
}

bool RegistryFile::HasKey(const std::string& keyPath) const {
  const std::string wanted = TrimTrailingBackslashes(keyPath);
  for (const Section& section : sections_) {
    if (EqualNoCase(section.keyPath, wanted)) return true;
    // A key also exists when only something below it is listed: a section A\B makes A exist.
    // Requiring the backslash at that position keeps a section AB from doing so.
    if (section.keyPath.size() > wanted.size() && section.keyPath[wanted.size()] == '\\' &&
        EqualNoCase(section.keyPath.substr(0, wanted.size()), wanted)) {
      return true;
    }
  }
  return false;
}

std::vector<RegistryValue> RegistryFile::ValuesOf(const std::string& keyPath) const {
  const std::string wanted = TrimTrailingBackslashes(keyPath);
  std::vector<RegistryValue> values;
  for (const Section& section : sections_) {
    if (!EqualNoCase(section.keyPath, wanted)) continue;
    // Sections repeating the same key are merged in file order, so a later one overrides equal
    // names from an earlier one.
    for (const RegistryValue& value : section.values) SetValue(&values, value);
  }
  return values;
}

const RegistryValue* FindRegistryValue(const std::vector<RegistryValue>& values, const std::string& name) {
  for (const RegistryValue& value : values) {
    if (EqualNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

}  // namespace platform
