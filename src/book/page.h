#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/page_resources.h"
#include "script/code_module.h"

namespace varrok {
class Archive;
}

namespace bk {

class Engine;
class Item;

// One loaded page: the items of its BITL and the code of its BCOD. The engine's PageSet creates
// and deletes pages (deleting one marks its remaining items dead); a page never owns its
// items, the engine does.
class Page {
 public:
  Page(Engine& owner, varrok::Archive* pageArchive, uint16_t id, Item* proxyItem);
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  Engine* engine;
  varrok::Archive* archive;  // not owned; lives as long as the book's data
  uint16_t pageId;
  Item* proxy;               // the proxy item that loaded the page, or null for a book page
  CodeModule code;           // the page's compiled BCOD; empty when it has none
  std::vector<Item*> items;  // in BITL order; dead items leave it when the engine deletes them
};

// The module as the content of a BCOD: its strings laid out one after another in the order of
// their offsets (the offsets the BCOD table gives them), and every identifier and string token
// moved to its string's new offset. Compiled text takes string offsets from 0xF000 one by one,
// which a BCOD table cannot express, so tools and tests pack a compiled module before writing
// it. Nothing when the strings need offsets above 0xFFFF, a token names a string the module
// lacks, or a token's operands run past the end of the code.
[[nodiscard]] std::optional<varrok::PageCode> PackPageCode(const CodeModule& module);

}  // namespace bk
