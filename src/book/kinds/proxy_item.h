#pragma once

#include <memory>
#include <vector>

#include "book/item.h"
#include "book/page.h"

namespace bk {

// A sub-page holder (type 70): when activated it loads the outline's proxy page of its name,
// whose items then sit just above it in the draw list; when deactivated it lets that page go.
class ProxyItem : public Item {
 public:
  ProxyItem(Engine& owner, Page* fromPage, Rect itemRect);

  void Activate() override;
  // Tells the sub-page's items that their page is left, destroys them and hands the page to
  // the engine to delete at the next tick.
  void Deactivate() override;
  // The live items of the sub-page; none without one.
  std::vector<Item*> Members() const override;
  // The sub-page's items keep their place just above the proxy.
  std::vector<Item*> DrawOrderMembers() const override;
  // A destroyed proxy destroys its sub-page's items and hands the page to the engine, so no
  // item outlives the page it points to.
  void ReleaseMedia() override;
  std::unique_ptr<Page> TakeSubPage() override;

  std::unique_ptr<Page> subPage;

 private:
  // Destroys the sub-page's live items and retires the page.
  void DropSubPage();
};

}  // namespace bk
