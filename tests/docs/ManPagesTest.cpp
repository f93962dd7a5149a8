// The manual pages and the programs' option tables name the same option
// words, so an option cannot be added undocumented or dropped and still be
// described; the README's usage of each tool lists them too. The words are
// read from the tables' source, where each entry is written as
// SomethingOption("word", ...). The tables hold the questions (-help, -h,
// -?, -version) and atomfix's -brief like any other option.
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

bool IsWordCharacter(char c) { return (c >= 'a' && c <= 'z') || c == '?'; }

// The runs of lower-case letters (and "?", the word of -?) that follow each
// occurrence of marker in text.
std::set<std::string> WordsAfter(const std::string& text, const std::string& marker) {
  std::set<std::string> words;
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    size_t end = at + marker.size();
    while (end < text.size() && IsWordCharacter(text[end])) ++end;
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

// The option words the README's section on a tool names, written `-word`
// (its option table and synopsis): from the line "## tool" to the next
// section of that level.
std::set<std::string> ReadmeOptions(const std::string& readme, const std::string& tool) {
  const size_t start = readme.find("\n## " + tool + "\n");
  if (start == std::string::npos) return {};
  const size_t end = readme.find("\n## ", start + 1);
  return WordsAfter(readme.substr(start, end == std::string::npos ? end : end - start), "`-");
}

struct PageCase {
  const char* name;
  const char* page;
  const char* optionTable;
  const char* tool;
};

// Shown by gtest in place of the bytes of the case.
void PrintTo(const PageCase& row, std::ostream* out) { *out << row.name; }

const PageCase kPages[] = {
    {"Atomfix", "docs/man/atomfix.1", "atomfix/options/AtomfixCommandLine.cpp", "atomfix"},
    {"Thumbnailer", "docs/man/thumbnailer.1", "thumbnailer/ThumbnailerOptions.cpp", "thumbnailer"},
};

class ManPageTest : public testing::TestWithParam<PageCase> {};

TEST_P(ManPageTest, DescribesExactlyTheOptionsTheProgramTakes) {
  const PageCase& row = GetParam();
  const std::set<std::string> accepted = WordsAfter(ReadSource(row.optionTable), "Option(\"");
  ASSERT_FALSE(accepted.empty()) << "no option table found in " << row.optionTable;
  EXPECT_EQ(DocumentedOptions(ReadSource(row.page)), accepted);
  for (const char* question : {"help", "h", "?", "version"}) {
    EXPECT_EQ(accepted.count(question), 1u) << "-" << question << " is not in " << row.optionTable;
  }
}

TEST_P(ManPageTest, TheReadmeListsEveryOption) {
  const PageCase& row = GetParam();
  const std::set<std::string> accepted = WordsAfter(ReadSource(row.optionTable), "Option(\"");
  const std::set<std::string> listed = ReadmeOptions(ReadSource("README.md"), row.tool);
  for (const std::string& word : accepted)
    EXPECT_EQ(listed.count(word), 1u) << "-" << word << " is not in the README";
}

INSTANTIATE_TEST_SUITE_P(Table, ManPageTest, testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
