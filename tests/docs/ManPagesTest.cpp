// The manual pages and the programs' option tables name the same option
// words, so an option cannot be added undocumented or dropped and still be
// described. The words are read from the tables' source, where each entry is
// written as SomethingOption("word", ...).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>

namespace {

std::string ReadSource(const std::string& relativePath) {
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The runs of lower-case letters that follow each occurrence of marker in
// text.
std::set<std::string> WordsAfter(const std::string& text, const std::string& marker) {
  std::set<std::string> words;
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    size_t end = at + marker.size();
    while (end < text.size() && text[end] >= 'a' && text[end] <= 'z') ++end;
    if (end > at + marker.size()) words.insert(text.substr(at + marker.size(), end - at - marker.size()));
  }
  return words;
}

// The option words of the page's OPTIONS section: the tags of its .TP items
// (the line after each .TP), written \-word.
std::set<std::string> DocumentedOptions(const std::string& page) {
  const size_t start = page.find("\n.SH OPTIONS\n");
  if (start == std::string::npos) return {};
  const size_t end = page.find("\n.SH ", start + 1);
  const std::string section = page.substr(start, end == std::string::npos ? end : end - start);
  std::set<std::string> words;
  const std::string item = "\n.TP\n";
  for (size_t at = section.find(item); at != std::string::npos; at = section.find(item, at + 1)) {
    const size_t tagStart = at + item.size();
    const std::string tag = section.substr(tagStart, section.find('\n', tagStart) - tagStart);
    const std::set<std::string> inTag = WordsAfter(tag, "\\-");
    words.insert(inTag.begin(), inTag.end());
  }
  return words;
}

struct PageCase {
  const char* name;
  const char* page;
  const char* optionTable;
};

// Shown by gtest in place of the bytes of the case.
void PrintTo(const PageCase& row, std::ostream* out) { *out << row.name; }

const PageCase kPages[] = {
    {"Atomfix", "docs/man/atomfix.1", "atomfix/options/AtomfixCommandLine.cpp"},
    {"Thumbnailer", "docs/man/thumbnailer.1", "thumbnailer/ThumbnailerOptions.cpp"},
};

class ManPageTest : public testing::TestWithParam<PageCase> {};

TEST_P(ManPageTest, DescribesExactlyTheOptionsTheProgramTakes) {
  const PageCase& row = GetParam();
  const std::set<std::string> accepted =
      WordsAfter(ReadSource(row.optionTable), "Option(\"");
  ASSERT_FALSE(accepted.empty()) << "no option table found in " << row.optionTable;
  EXPECT_EQ(DocumentedOptions(ReadSource(row.page)), accepted);
}

INSTANTIATE_TEST_SUITE_P(Table, ManPageTest, testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
