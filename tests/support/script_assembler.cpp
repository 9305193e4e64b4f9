#include "support/script_assembler.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/compile.h"

namespace testing_support {
namespace {

void CompileSegment(bk::CodeModule& module, std::string& segment) {
  bk::Compile(module, segment);
  module.code.pop_back();  // the end token; the whole text gets one at the end
  segment.clear();
}

// The position of the parenthesis that closes the one at `open`, and the number of arguments
// inside (commas at the top level, plus one unless the list is empty).
size_t MatchParen(std::string_view text, size_t open, int& count) {
  int depth = 0;
  count = 0;
  bool any = false;
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      size_t close = text.find(c, i + 1);
      i = close == std::string_view::npos ? text.size() : close;
      any = true;
    } else if (c == '(' || c == '[') {
      if (depth++ > 0) any = true;
    } else if (c == ')' || c == ']') {
      if (--depth == 0) {
        if (any) ++count;
        return i;
      }
    } else if (c == ',' && depth == 1) {
      ++count;
    } else if (c != ' ') {
      any = true;
    }
  }
  std::abort();  // test texts are well formed
}

void AssembleInto(bk::CodeModule& module, std::string_view text) {
  std::string segment;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      size_t close = text.find(c, i + 1);
      size_t end = close == std::string_view::npos ? text.size() : close + 1;
      segment.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (c != '#' || i + 2 >= text.size()) {
      segment += c;
      ++i;
      continue;
    }
    CompileSegment(module, segment);
    char kind = text[i + 1];
    char* end = nullptr;
    long number = std::strtol(text.data() + i + 2, &end, kind == 'b' ? 16 : 10);
    i = static_cast<size_t>(end - text.data());
    if (kind == 'b') {
      module.code.push_back(static_cast<uint8_t>(number));
      continue;
    }
    int count = 0;
    size_t close = MatchParen(text, i, count);
    module.code.push_back(kind == 'g' ? 0x4D : kind == 'i' ? 0x4E : 0x4F);
    module.code.push_back(static_cast<uint8_t>(number));
    module.code.push_back(static_cast<uint8_t>(count));
    module.code.push_back(0x0F);
    AssembleInto(module, text.substr(i + 1, close - i - 1));
    module.code.push_back(0x10);
    i = close + 1;
  }
  CompileSegment(module, segment);
}

}  // namespace

size_t Assemble(bk::CodeModule& module, std::string_view text) {
  size_t start = module.code.size();
  AssembleInto(module, text);
  module.code.push_back(0x08);
  return start;
}

}  // namespace testing_support
