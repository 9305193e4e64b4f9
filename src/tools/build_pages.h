#pragma once

#include "tools/build_manifest.h"

#include <optional>
#include <string>

#include "formats/page_resources.h"
#include "script/code_module.h"

namespace varrok::build {

// The BCOD form of compiled page code: strings laid out from offset 0 the way the resource
// addresses them, and every string reference in the code moved to match.
std::optional<PageCode> LinkPageCode(const bk::CodeModule& module, std::string* error = nullptr);

// One entry of "pages": a page's item list (BITL) and page code (BCOD) under the page id.
bool BuildPage(Entry& page, BuildContext& context);

// The "outline" object: the book's outline text, written to "file" relative to the folder of
// the archive being built.
bool BuildOutline(Entry& outline, BuildContext& context);

}  // namespace varrok::build
