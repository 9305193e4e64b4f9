#pragma once

#include "tools/build_manifest.h"

namespace varrok::build {

// One entry of "pages": a page's item list (BITL) and page code (BCOD) under the page id.
[[nodiscard]] bool BuildPage(Entry& page, BuildContext& context);

// The "outline" object: the book's outline text, written to "file" relative to the folder of
// the archive being built.
[[nodiscard]] bool BuildOutline(Entry& outline, BuildContext& context);

}  // namespace varrok::build
