#include "book/kinds/proxy_item.h"

#include "book/engine.h"
#include "formats/page_resources.h"

namespace bk {

ProxyItem::ProxyItem(Engine& owner, Page* fromPage, Rect itemRect)
    : Item(owner, fromPage, itemRect, varrok::kItemProxy) {
}

void ProxyItem::Activate() {
  if (!loaded) {
    std::unique_ptr<Page> loadedPage = engine->Pages().LoadProxyPage(name, this);
    // The page's code may be running (its items can activate the proxy), so an older page is
    // deleted by the engine at the next tick, not here.
    engine->Pages().RetirePage(std::move(subPage));
    subPage = std::move(loadedPage);
  }
  Item::Activate();
}

void ProxyItem::Deactivate() {
  if (subPage) engine->Pages().LeavePage(*subPage);
  DropSubPage();
  Item::Deactivate();
}

std::vector<Item*> ProxyItem::Members() const {
  std::vector<Item*> members;
  if (!subPage) return members;
  for (Item* item : subPage->items) {
    if (!item->dead) members.push_back(item);
  }
  return members;
}

void ProxyItem::ReleaseMedia() {
  DropSubPage();
}

std::unique_ptr<Page> ProxyItem::TakeSubPage() {
  return std::move(subPage);
}

void ProxyItem::DropSubPage() {
  if (!subPage) return;
  for (Item* item : std::vector<Item*>(subPage->items)) {
    if (!item->dead) item->Destroy();
  }
  engine->Pages().RetirePage(std::move(subPage));
}

std::vector<Item*> ProxyItem::DrawOrderMembers() const {
  return Members();
}

}  // namespace bk
