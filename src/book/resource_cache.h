#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "formats/bitmap.h"

namespace varrok {
class Archive;
struct ResourceEntry;
}  // namespace varrok

namespace bk {

// The archives the loaded pages came from and the bitmaps decoded from them. Archives are not
// owned; each must outlive its use here (the host keeps them open for the book's life).
class ResourceCache {
 public:
  // Where a resource is found: the archive and its entry, both null when none holds it.
  struct Found {
    varrok::Archive* archive = nullptr;
    const varrok::ResourceEntry* entry = nullptr;
  };

  // An archive a page was loaded from; later ones are searched first.
  void AddArchive(varrok::Archive* archive) { archives_.push_back(archive); }
  // Forgets the archives (the page is unloaded); decoded bitmaps stay cached.
  void ClearArchives() { archives_.clear(); }
  const std::vector<varrok::Archive*>& Archives() const { return archives_; }

  // In `preferred` (a page's archive) when it holds the resource, else in the archives, newest
  // first.
  Found Find(varrok::Archive* preferred, uint32_t tag, uint16_t id) const;

  // The decoded tBMP of the id, found as Find does; null when missing or undecodable. Decodes
  // each (archive, id) at most once, a failure included.
  const varrok::Bitmap* BitmapFor(varrok::Archive* archive, uint16_t bitmapId);

 private:
  std::vector<varrok::Archive*> archives_;
  std::map<std::pair<uintptr_t, uint16_t>, varrok::Bitmap> bitmaps_;
};

}  // namespace bk
