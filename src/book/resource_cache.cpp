/*
 * Finds resources across the page archives and caches decoded tBMP bitmaps, keyed by archive
 * address and id. BitmapFor keys on the archive that Find chose, so one id held by two archives is
 * decoded once for each.
 */
#include "book/resource_cache.h"

#include "formats/archive.h"

namespace bk {

ResourceCache::Found ResourceCache::Find(varrok::Archive* preferred, uint32_t tag,
                                         uint16_t id) const {
  if (preferred) {
    if (const varrok::ResourceEntry* entry = preferred->Find(tag, id)) return {preferred, entry};
  }
  // Reverse order lets the newest archive win when several hold the id.
  for (auto it = archives_.rbegin(); it != archives_.rend(); ++it) {
    if (const varrok::ResourceEntry* entry = (*it)->Find(tag, id)) return {*it, entry};
  }
  return {};
}

const varrok::Bitmap* ResourceCache::BitmapFor(varrok::Archive* archive, uint16_t bitmapId) {
  const Found found = Find(archive, varrok::kTagBitmap, bitmapId);
  if (!found.archive) return nullptr;
  const std::pair<uintptr_t, uint16_t> key{reinterpret_cast<uintptr_t>(found.archive), bitmapId};
  auto it = bitmaps_.find(key);
  if (it == bitmaps_.end()) {
    // Entered empty first, so a bitmap that fails to decode is not tried again.
    it = bitmaps_.emplace(key, varrok::Bitmap{}).first;
    varrok::Bitmap decoded = varrok::DecodeBitmap(found.archive->ReadResource(*found.entry));
    if (decoded.valid) it->second = std::move(decoded);
  }
  // An entry left empty by a failed decode has width 0 and yields null.
  return it->second.width != 0 ? &it->second : nullptr;
}

}  // namespace bk
