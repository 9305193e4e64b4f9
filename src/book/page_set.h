#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/outline.h"

namespace varrok {
class Archive;
}  // namespace varrok

namespace bk {

class Engine;
class Item;
class Page;

// The pages of the engine: the current book page, the proxy pages loaded from the outline, and
// the pages waiting to be deleted. Loading a page creates its items and runs their load scripts;
// deleting one marks its remaining items dead.
class PageSet {
 public:
  explicit PageSet(Engine& engine);
  ~PageSet();
  PageSet(const PageSet&) = delete;
  PageSet& operator=(const PageSet&) = delete;

  // The outline's proxy table (not owned; it must outlive the engine's use of proxies).
  using ProxyTable = std::map<std::string, varrok::ProxyEntry, std::less<>>;
  void SetProxyTable(const ProxyTable* proxies) { proxies_ = proxies; }

  Page* Current() const { return current_.get(); }
  // Makes the page of the archive (not owned; it must outlive the page) current and loads its
  // code and items. False when the archive has no BITL of the id; the page then stays current
  // without items.
  [[nodiscard]] bool LoadCurrent(varrok::Archive* archive, uint16_t pageId);
  // Loads the outline proxy page of the name for the proxy item and catches its items up with
  // the phases run so far. Null when the name or its archive is missing (logged).
  std::unique_ptr<Page> LoadProxyPage(std::string_view name, Item* proxyItem);
  // A page to delete at the next tick (a proxy's page the proxy no longer shows).
  void RetirePage(std::unique_ptr<Page> page);
  // Tells the page's items, and the items of the proxies among them, that their page is left
  // (message 0xFFF7 from 0xFFFF).
  void LeavePage(Page& page);

  // Deletes the retired pages (at the start of a tick, when no page code runs).
  void DeleteRetired();
  // Deletes the retired pages and the current one.
  void DeleteAll();

 private:
  // Reads the page's code and items and runs their load scripts, media and phase -2.
  [[nodiscard]] bool LoadItems(Page& page);
  // Marks the page's remaining items dead, queues them for destruction, clears their page and
  // frees the page. Not while the page's code runs: kinds hand pages they drop to RetirePage.
  void DeletePage(std::unique_ptr<Page> page);

  Engine& engine_;
  const ProxyTable* proxies_ = nullptr;
  std::unique_ptr<Page> current_;
  std::vector<std::unique_ptr<Page>> retired_;
};

}  // namespace bk
