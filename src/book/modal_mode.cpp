/*
 * Switching either way records the registry's next handle and empties the whitelist.
 */
#include "book/modal_mode.h"

#include "book/item_registry.h"

namespace bk {

void ModalMode::Switch(bool on) {
  on_ = on;
  mark_ = registry_.NextHandle();
  whitelist_.clear();
}

}  // namespace bk
