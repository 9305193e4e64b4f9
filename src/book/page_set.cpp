/*
 * Loads and deletes the engine's pages. LoadItems fills a page in a fixed order: it reads the BCOD
 * into the page's module, creates and registers an item per BITL record, and places those items in
 * the draw list. It then runs their load scripts, loads media and enters the page-loaded phase.
 * Proxy pages come from the outline table, are refused when they would hold themselves, and catch
 * up with the phases already run. Pages handed to RetirePage wait in a list until DeleteRetired
 * frees them.
 */
#include "book/page_set.h"

#include <set>
#include <utility>

#include "base/text.h"
#include "book/draw_list.h"
#include "book/engine.h"
#include "book/item.h"
#include "book/item_factory.h"
#include "book/page.h"
#include "formats/archive.h"
#include "formats/page_resources.h"

namespace bk {
namespace {

// Phases a proxy page catches up with, by the phase step the book page has reached.
constexpr int16_t kCatchUpPhases[] = {-1, 0, 1, 2};

}  // namespace

PageSet::PageSet(Engine& engine) : engine_(engine) {
}

PageSet::~PageSet() = default;

bool PageSet::LoadCurrent(varrok::Archive* archive, uint16_t pageId) {
  current_ = std::make_unique<Page>(engine_, archive, pageId, nullptr);
  return LoadItems(*current_);
}

bool PageSet::LoadItems(Page& page) {
  varrok::Archive* archive = page.archive;
  // The module is reset before reading, so a page without a BCOD keeps an empty module bound to
  // the script engine.
  page.code = CodeModule{};
  page.code.engine = &engine_.Script();
  if (archive) {
    if (const varrok::ResourceEntry* entry = archive->Find(varrok::kTagPageCode, page.pageId)) {
      varrok::PageCode code = varrok::ReadPageCode(archive->ReadResource(*entry));
      page.code.Load(code.code, code.strings);
    }
  }
  const varrok::ResourceEntry* list =
      archive ? archive->Find(varrok::kTagItemList, page.pageId) : nullptr;
  // Without a BITL the load is logged and returns false. Code read above stays on the page, and no
  // items are created.
  if (!list) {
    engine_.Channel().Log("page " + (archive ? archive->Path() : std::string()) + ": no BITL " +
                          std::to_string(page.pageId));
    return false;
  }
  for (const varrok::ItemRecord& record : varrok::ReadItemList(archive->ReadResource(*list))) {
    page.items.push_back(engine_.Registry().Register(CreateItemFromRecord(engine_, &page, record)));
  }

  DrawList& layers = engine_.Layers();
  // This fixed list of the records' items drives layering and load scripts. The media and phase
  // loops below copy page.items afresh instead.
  const std::vector<Item*> created = page.items;
  // On a proxy page that is in the draw list, each item goes just in front of the previous one,
  // starting at the proxy. Records A, B, C then read C, B, A, proxy from the front. Otherwise each
  // item goes to the very front, which gives the same last-record-topmost order.
  if (page.proxy && layers.Contains(*page.proxy)) {
    // Just above the proxy, the last record topmost.
    const Item* above = page.proxy;
    for (Item* item : created) {
      layers.InsertInFrontOf(*item, *above);
      above = item;
    }
  } else {
    for (Item* item : created)
      layers.InsertFront(*item);
  }

  for (Item* item : created) {
    const std::vector<int32_t> offsets = item->loadScripts;
    for (int32_t codeOffset : offsets) {
      // An item that dies during one of its load scripts runs no more of them. Negative offsets
      // are skipped.
      if (item->dead) break;
      if (codeOffset >= 0) {
        engine_.Script().RunModule(page.code, item, static_cast<size_t>(codeOffset));
      }
    }
  }
  // Every live item gets its media before any item enters phase -2.
  for (Item* item : std::vector<Item*>(page.items)) {
    if (!item->dead) item->LoadMedia();
  }
  for (Item* item : std::vector<Item*>(page.items)) {
    if (!item->dead) item->EnterPhase(kPhasePageLoaded);
  }
  return true;
}

std::unique_ptr<Page> PageSet::LoadProxyPage(std::string_view name, Item* proxyItem) {
  const varrok::ProxyEntry* entry = nullptr;
  // The exact name is tried first. Otherwise the table is scanned case-insensitively, and the
  // first match in key order wins.
  if (proxies_) {
    auto it = proxies_->find(name);
    if (it != proxies_->end()) {
      entry = &it->second;
    } else {
      for (const auto& [key, candidate] : *proxies_) {
        if (port::EqualsNoCase(key, name)) {
          entry = &candidate;
          break;
        }
      }
    }
  }
  const HostChannel& channel = engine_.Channel();
  if (!entry) {
    channel.Log("proxy '" + std::string(name) + "' not in OUTLINE");
    return nullptr;
  }
  const BookHost& host = channel.Services();
  varrok::Archive* archive = host.openArchive ? host.openArchive(entry->file) : nullptr;
  if (!archive) {
    channel.Log("proxy '" + std::string(name) + "': can't open " + entry->file);
    return nullptr;
  }
  // A page that holds, through proxies, a proxy of itself would load itself without end.
  for (const Item* holder = proxyItem; holder && holder->page; holder = holder->page->proxy) {
    if (holder->page->archive == archive && holder->page->pageId == entry->number) {
      channel.Log("proxy '" + std::string(name) + "': page " + std::to_string(entry->number) +
                  " of " + entry->file + " holds the proxy itself");
      return nullptr;
    }
  }
  // The archive is added to the resources only after both checks pass.
  engine_.Resources().AddArchive(archive);
  auto page = std::make_unique<Page>(engine_, archive, entry->number, proxyItem);
  // Items catch up only when the BITL loaded. A page without one is still returned, with no items.
  if (LoadItems(*page)) {
    // Items enter phases -1, 0, 1, 2 in turn, as many as the engine's phase step, capped at four.
    // At phase step 2, for example, the items enter -1 and then 0.
    for (int i = 0; i < engine_.PhaseStep() && i < 4; ++i) {
      for (Item* item : std::vector<Item*>(page->items)) {
        if (!item->dead) item->EnterPhase(kCatchUpPhases[i]);
      }
    }
  }
  return page;
}

void PageSet::RetirePage(std::unique_ptr<Page> page) {
  if (page) retired_.push_back(std::move(page));
}

void PageSet::LeavePage(Page& page) {
  std::vector<Item*> leaving;
  std::set<const Item*> seen;
  // Everyone to tell is collected before any message goes out. The set keeps each item once.
  for (Item* item : std::vector<Item*>(page.items))
    CollectMovingWith(*item, leaving, seen);
  for (Item* item : leaving) {
    // Death is checked at send time, not at collection time.
    if (!item->dead) item->ReceiveMessage(kMessagePageLeft, kSenderHost);
  }
}

void PageSet::DeleteRetired() {
  // The list is swapped out first, so a page retired while these are deleted waits for the next
  // call.
  std::vector<std::unique_ptr<Page>> retired;
  retired.swap(retired_);
  for (auto& page : retired)
    DeletePage(std::move(page));
}

void PageSet::DeleteAll() {
  DeleteRetired();
  // The current page goes last, after the retired ones, and current_ ends up null.
  DeletePage(std::move(current_));
}

void PageSet::DeletePage(std::unique_ptr<Page> page) {
  if (!page) return;
  const Page* gone = page.get();
  const std::vector<Item*> owned = engine_.Registry().Owned(true);
  // Ending a hover runs scripts, which may create items: the tables are walked as they were.
  for (Item* item : owned) {
    // Only this page's items are handled. Each is destroyed through the engine and loses its page
    // pointer before the Page itself is freed.
    if (item->page != gone) continue;
    engine_.Destroy(*item);
    item->page = nullptr;
  }
  page.reset();
}

}  // namespace bk
